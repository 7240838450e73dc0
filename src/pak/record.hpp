// The 441-byte PAK record: the 15-byte reference, then six fields of a "\"
// separator and a 70-byte line. Read by position, never by separator, so a
// "\" inside a line is text like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pak/card.hpp"
#include "storage/record_file.hpp"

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

// The one check of what a PAK is, for every command: why the bytes of a
// file (or of its records from record `first`, counted from 1) cannot be a
// PAK's, or nothing. Every record the program writes has a "\" before each
// line (or is all blanks, where it filled a gap); one that lacks any, of
// those its bytes reach, is no record of a PAK. A short last record is still
// read (the program reads damaged PAKs).
std::optional<std::string> WhyNoPak(std::string_view bytes, std::uint64_t first = 1);

// The most records a file read as a PAK may have: a larger one (a sparse
// file of a terabyte, say) is refused before it is read.
inline constexpr std::uint64_t MostRecords = 1000000;

// Why a file of `size` bytes is too large to be a PAK, or nothing.
std::optional<std::string> WhyTooLargeForAPak(std::uint64_t size);

// A text cut or padded with blanks to exactly `length` bytes.
std::string Fit(std::string_view text, std::size_t length);

}  // namespace kestrane::pak
