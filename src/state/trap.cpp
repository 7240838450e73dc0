#include "state/trap.hpp"

#include <array>
#include <initializer_list>

namespace kestrane {

namespace {
using console::FailureSite;

struct Rule {
  bool anySite;
  FailureSite site;
  std::initializer_list<int> numbers;
  Recovery recovery;
};

// In order; the first rule that names the site and the number applies.
const std::array<Rule, 8> kRules{{
    {false, FailureSite::PrintoutFirstLine, {24, 25, 57, 27, 68}, Recovery::ShowMainMenu},
    {false, FailureSite::OpenEntryPak, {52, 53}, Recovery::EditMenu},
    {false, FailureSite::OpenBrowsePak, {52, 53}, Recovery::EditMenu},
    {false, FailureSite::OpenChosenPak, {52}, Recovery::ShowMainMenu},
    {false, FailureSite::OpenChosenPak, {53}, Recovery::RestartSelection},
    {false, FailureSite::OpenChosenPak, {64}, Recovery::ShowMainMenu},
    {false, FailureSite::RemoveEmptyPak, {53, 64}, Recovery::RestartSelection},
    {true, FailureSite::Unnamed, {55, 62}, Recovery::DamagedPak},
}};
}  // namespace

Recovery TrapRule(int number, FailureSite site) {
  for (const Rule& r : kRules) {
    if (!r.anySite && r.site != site) continue;
    for (int n : r.numbers)
      if (n == number) return r.recovery;
  }
  return Recovery::EndProgram;
}

}  // namespace kestrane
