// Delimited records read from a file a piece at a time: fields split at a
// separator, a field in double quotes holding separators, line ends and
// doubled quotes as text (Anki's and the spreadsheets' rule). What has been
// read and not yet used is kept, no more, and no line or quoted field is
// followed past a bound, so memory does not grow with the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/delimited.hpp"

namespace kestrane::cli::cards {

// Fills the buffer and gives the bytes it put there, 0 at the end.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// The file a piece at a time.
class FieldReader {
 public:
  explicit FieldReader(ByteSource read) : read_(std::move(read)) {}

  bool AtEnd() {
    Need(1);
    return pos_ >= buf_.size();
  }
  int Line() const { return line_; }
  // The rest of the current line, without moving; valid until the next call.
  std::string_view PeekLine() {
    std::size_t end = LineEnd(pos_);
    std::string_view l(buf_.data() + pos_, end - pos_);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }
  void SkipBytes(std::size_t n) {
    Need(n);
    pos_ = std::min(buf_.size(), pos_ + n);
  }
  void SkipLine() {
    std::size_t end = LineEnd(pos_);
    pos_ = end < buf_.size() ? end + 1 : end;
    ++line_;
  }

  // The fields of one record. A field that starts with a quote is quoted
  // (Anki's and the spreadsheets' rule: "" is a quote, separators and line
  // ends inside are text) when its closing quote ends the field; otherwise
  // the quote is just the first character of the text.
  // `fields` is refilled (its strings keep their room from record to record).
  void ReadRecord(char sep, std::vector<std::string>& fields) {
    std::size_t count = 0;
    while (true) {
      if (count == fields.size()) fields.emplace_back();
      std::string& field = fields[count++];
      if (!QuotedField(sep, field)) {
        const std::size_t end = LineEnd(pos_);
        const void* at = std::memchr(buf_.data() + pos_, sep, end - pos_);
        const std::size_t stop =
            at ? static_cast<std::size_t>(static_cast<const char*>(at) - buf_.data()) : end;
        field.assign(buf_, pos_, stop - pos_);
        pos_ = stop;
        if (!field.empty() && field.back() == '\r') field.pop_back();
      }
      if (pos_ < buf_.size() && buf_[pos_] == sep) {
        ++pos_;
        continue;
      }
      if (pos_ < buf_.size()) {
        ++pos_;  // the line feed
        ++line_;
      }
      fields.resize(count);
      return;
    }
  }

 private:
  // A quoted field longer than this is no card: its quote is text.
  static constexpr std::size_t kLongestQuoted = 1 << 20;
  // A line longer than this is cut there.
  static constexpr std::size_t kLongestLine = 1 << 20;
  // Past this, a line is taken for a file that never ends.
  static constexpr std::size_t kLongestDropped = std::size_t{64} << 20;

  // Makes at least `n` bytes from pos_ available, if the file has them.
  void Need(std::size_t n) {
    while (!eof_ && buf_.size() - pos_ < n) Fill();
  }
  void Fill() {
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
      buf_.erase(0, pos_);
      lineEnd_ =
          lineEnd_ != std::string::npos && lineEnd_ >= pos_ ? lineEnd_ - pos_ : std::string::npos;
      pos_ = 0;
    }
    char chunk[65536];
    std::size_t n = read_(chunk, sizeof chunk);
    if (n == 0)
      eof_ = true;
    else
      buf_.append(chunk, n);
  }
  // The index of the '\n' that ends the line at `from` (or the end). The
  // line is looked through once however many of its fields ask.
  std::size_t LineEnd(std::size_t from) {
    if (lineEnd_ == std::string::npos || from < pos_ || from > lineEnd_)
      lineEnd_ = FindLineEnd(from);
    return lineEnd_;
  }
  std::size_t FindLineEnd(std::size_t from) {
    std::size_t rel = from - pos_;
    std::size_t scanned = rel;
    while (true) {
      std::size_t at = buf_.find('\n', pos_ + scanned);
      if (at != std::string::npos) return at;
      scanned = buf_.size() - pos_;
      if (eof_) return buf_.size();
      if (scanned > kLongestLine) {
        // No card is this long: the rest of the line is read and dropped.
        buf_.resize(pos_ + kLongestLine);
        scanned = kLongestLine;
        DropToLineEnd();
        continue;
      }
      Fill();
    }
  }
  void DropToLineEnd() {
    char chunk[65536];
    // A source with no line end at all (a device of zeros, say) is no
    // file of cards: it is not read for ever.
    for (std::size_t dropped = 0;; dropped += sizeof chunk) {
      if (dropped > kLongestDropped)
        throw std::runtime_error("line " + std::to_string(line_) + " runs on for more than " +
                                 std::to_string(kLongestDropped >> 20) +
                                 " MiB with no line end: this is no file of cards");
      std::size_t n = read_(chunk, sizeof chunk);
      if (n == 0) {
        eof_ = true;
        return;
      }
      if (const void* end = std::memchr(chunk, '\n', n)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(end) - chunk);
        buf_.append(chunk + at, n - at);
        return;
      }
    }
  }

  bool QuotedField(char sep, std::string& field) {
    Need(1);
    if (pos_ >= buf_.size() || buf_[pos_] != '"') return false;
    for (;;) {
      const std::size_t have = buf_.size() - pos_;
      // Up to the longest field and the character after it, which tells a
      // closing quote from a doubled one.
      std::string_view text(buf_.data() + pos_, std::min(have, kLongestQuoted + 2));
      std::size_t at = 0;
      auto quoted = console::ReadQuoted(text, at);
      if (quoted && at - 1 > kLongestQuoted) return false;
      // What follows the closing quote (a CR and its LF) must be read too.
      if (!eof_ && (quoted ? have < at + 2 : have < kLongestQuoted + 2)) {
        Fill();
        continue;
      }
      if (!quoted) return false;  // never closed, or too long
      std::size_t after = pos_ + at;
      bool ends = after >= buf_.size() || buf_[after] == sep || buf_[after] == '\n' ||
                  (buf_[after] == '\r' && (after + 1 >= buf_.size() || buf_[after + 1] == '\n'));
      if (!ends) return false;
      if (after < buf_.size() && buf_[after] == '\r') ++after;
      line_ += static_cast<int>(std::count(quoted->text.begin(), quoted->text.end(), '\n'));
      field = quoted->doubledQuotes ? console::Undoubled(quoted->text) : std::string(quoted->text);
      pos_ = after;
      return true;
    }
  }

  ByteSource read_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t lineEnd_ = std::string::npos;  // the last line end found, if still ahead
  bool eof_ = false;
  int line_ = 1;
};

}  // namespace kestrane::cli::cards
