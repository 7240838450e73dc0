// The 441-byte PAK record: the 15-byte reference, then six fields of a "\"
// separator and a 70-byte line. Read by position, never by separator, so a
// "\" inside a line is text like any other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/record_file.hpp"
#include "state/card.hpp"

namespace kestrane::pak {

// Offset (from 0) of the separator before verse line k (1-6); the line's
// 70 bytes follow it. Line 1's separator is byte 16 counted from 1.
constexpr int LineOffset(int k) {
  return 15 + 71 * (k - 1);
}

// The record text of a card: reference, then "\" and each line, each padded
// or cut to its length. Always 441 bytes.
std::string EncodeRecord(const ScriptureCard& card);

// The card in a record. Missing bytes (a short last record) are blanks; the
// separator bytes are not checked.
ScriptureCard DecodeRecord(std::string_view record);

// The number of records in a file of `length` bytes: the length over 441
// rounded to the nearest whole number, so a damaged file's short last record
// still counts when more than half of it is there.
constexpr std::uint64_t RecordCountForLength(std::uint64_t length) {
  return console::RecordsInLength(length, RecordLength);
}

// A text cut or padded with blanks to exactly `length` bytes.
std::string Fit(std::string_view text, std::size_t length);

}  // namespace kestrane::pak
