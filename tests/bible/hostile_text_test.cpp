// Fields and references no one would type, made to take the program's time,
// memory or stack: refused or read in bounded time, and the fields people
// do write read as they look.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "bible/text_engine.hpp"
#include "cli/cli_run.hpp"
#include "testkit.hpp"
#include "text/engine.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;
using testkit::TextEngine;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Peak memory of this process so far, in MiB.
long PeakMiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so only the growth
  // between two calls says anything.
  return u.ru_maxrss / 1024;
}

TEST(HostileHtml, BombsAreReadWithinASecondAndAFewMiB) {
  struct Case {
    const char* what;
    std::string html;
    std::string starts;  // what the text begins with
  };
  const Case cases[] = {
      {"40,000 unclosed <b>", Repeat("<b>", 40000) + "x", "x"},
      {"150,000 unclosed <span>", Repeat("<span>", 150000) + "y", "y"},
      {"40,000 nested closed <div>", Repeat("<div>", 40000) + "z" + Repeat("</div>", 40000), "z"},
      {"200 nested <div>, under the bound", Repeat("<div>", 200) + "w" + Repeat("</div>", 200),
       "w"},
      {"a field of 2 MiB", "<i>" + std::string(2 << 20, 'a') + "</i>", "aaaa"},
  };
  // Taken after the cases are built, so that the memory of the inputs themselves is not counted as
  // the converter's.
  const long before = PeakMiB();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    std::string text = TextEngine().htmlToText(c.html);
    // The clock starts once the input exists, so the second covers the conversion alone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(text.substr(0, c.starts.size()), c.starts);
  }
  // One bound for all the cases together, because the peak carries over from one to the next.
  EXPECT_LT(PeakMiB() - before, 64);
}

TEST(HostileHtml, ALineAfterABlockOrABreakStartsAtItsFirstLetter) {
  struct Case {
    const char* html;
    const char* text;
  };
  // A line break in the source between two blocks adds no empty line and no leading blank. A block
  // ends its own line, so the text ends in a newline after a last block but not after loose text
  // such as "two".
  const Case cases[] = {
      {"<div>For God so loved</div>\n<div>the world</div>", "For God so loved\nthe world\n"},
      {"<div>one</div>\ntwo", "one\ntwo"},
      {"a<br>\n b", "a\nb"},
      {"<p>In the beginning</p>\r\n<p>was the Word</p>", "In the beginning\nwas the Word\n"},
      {"word <b>bold</b> word", "word bold word"},
      {"<p>one<p>two<p>three", "one\ntwo\nthree\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextEngine().htmlToText(c.html), c.text) << c.html;
}

TEST(HostileReference, TooLongOrTooLargeIsRefusedBeforeTheBibleIsRead) {
  // Without the Bible the command would fail for another reason and the messages below would not
  // be reached.
  ASSERT_TRUE(TextEngine().findBible("KJV"))
      << "the KJV (Debian package sword-text-kjv) is missing";
  TempDir dir;
  struct Case {
    const char* what;
    std::string references;
    const char* says;
  };
  // The last number is ten times 2^64 plus 1: cut to 64 bits it would be 1 and pass for John 3:1,
  // so it has to be refused rather than wrapped.
  const Case cases[] = {
      {"5,000 characters", Repeat("John 3:16;", 500), "longer than 1000 characters"},
      {"100,000 characters", Repeat("Ps 23:1, ", 11112), "longer than 1000 characters"},
      {"a chapter past any number", "Ps 99999999999999999999:1", "too large"},
      {"a verse past any number", "John 3:184467440737095516161", "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunKestrane({"import", "--bible", "KJV", c.references, dir.Path("X.PAK")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
    EXPECT_FALSE(dir.Exists("X.PAK"));
  }
  // A long list that is still a list people write works.
  auto r = RunKestrane({"import", "--bible", "KJV", Repeat("Ps 23:1;", 100), dir.Path("X.PAK")});
  // 100 times 8 characters make 800, under the limit of 1000 that the first two cases exceed.
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace kestrane
