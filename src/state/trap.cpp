/*
 * Decides how to recover from a failure, given its number and the site where it happened, by
 * searching a fixed table of rules in order. It only names the recovery; carrying it out is left
 * to the caller. A pair that no rule covers ends the program.
 */
#include "state/trap.hpp"

#include <array>
#include <initializer_list>

namespace kestrane {

namespace {
using console::FailureSite;
// The failure numbers by name.
using namespace console::failure;

// With `anySite` set, `site` is ignored.
struct Rule {
  bool anySite;
  FailureSite site;
  std::initializer_list<int> numbers;
  Recovery recovery;
};

// In order; the first rule that names the site and the number applies.
const std::array<Rule, 8> kRules{{
    {false,
     FailureSite::PrintoutFirstLine,
     {DeviceTimeout, DeviceFault, DeviceIOError, OutOfPaper, DeviceUnavailable},
     Recovery::ShowMainMenu},
    {false, FailureSite::OpenEntryPak, {BadFileNameOrNumber, FileNotFound}, Recovery::EditMenu},
    {false, FailureSite::OpenBrowsePak, {BadFileNameOrNumber, FileNotFound}, Recovery::EditMenu},
    {false, FailureSite::OpenChosenPak, {BadFileNameOrNumber}, Recovery::ShowMainMenu},
    {false, FailureSite::OpenChosenPak, {FileNotFound}, Recovery::RestartSelection},
    {false, FailureSite::OpenChosenPak, {BadFileName}, Recovery::ShowMainMenu},
    {false, FailureSite::RemoveEmptyPak, {FileNotFound, BadFileName}, Recovery::RestartSelection},
    {true, FailureSite::Unnamed, {FileAlreadyOpen, InputPastEndOfFile}, Recovery::DamagedPak},
}};
}  // namespace

Recovery TrapRule(int number, FailureSite site) {
  for (const Rule& r : kRules) {
    // A rule whose site fits but whose numbers do not is passed over: FileAlreadyOpen at
    // OpenEntryPak falls through to the last rule and gives DamagedPak.
    if (!r.anySite && r.site != site) continue;
    for (int n : r.numbers)
      if (n == number) return r.recovery;
  }
  return Recovery::EndProgram;
}

}  // namespace kestrane
