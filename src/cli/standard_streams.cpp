/*
 * Joins C++ streams to C's stdout and stderr through a buffer class that keeps no characters
 * itself. Each stream is a function's static, built on the first call.
 */
#include "cli/standard_streams.hpp"

#include <cstdio>
#include <streambuf>

namespace kestrane::cli {

namespace {

// A stream buffer that holds nothing: every character goes straight to the
// C stream (which buffers as C does).
class StdioBuffer : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  // No put area is ever set, so single characters all arrive here. An eof argument carries nothing
  // to write and must still return a value other than eof, which would mean failure.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

}  // namespace

std::ostream& StandardOutput() {
  static StdioBuffer buffer(stdout);
  static std::ostream out(&buffer);
  return out;
}

std::ostream& StandardError() {
  static StdioBuffer buffer(stderr);
  static std::ostream& err = [&]() -> std::ostream& {
    static std::ostream stream(&buffer);
    stream.setf(std::ios::unitbuf);
    // The tie flushes waiting output before each error text.
    stream.tie(&StandardOutput());
    return stream;
  }();
  return err;
}

}  // namespace kestrane::cli
