/*
 * Throws numbered failures and finds the text for a number by searching a short table from the
 * top, with a made-up text for numbers not in it.
 */
#include "base/failure.hpp"

#include <array>
#include <utility>

namespace kestrane::console {

namespace {
// The size must equal the number of rows: a spare entry would be number 0 with a null text, which
// FailureText(0) would try to make a string of.
constexpr std::array<std::pair<int, const char*>, 18> kTexts{{
    {5, "Illegal function call"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};
}  // namespace

std::string FailureText(int number) {
  for (const auto& [n, text] : kTexts)
    if (n == number) return text;
  return "Unprintable error " + std::to_string(number);
}

void RaiseError(int number, std::string detail) {
  throw Failure(number, FailureSite::Unnamed, std::move(detail));
}

}  // namespace kestrane::console
