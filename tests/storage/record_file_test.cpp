// The record file shared between programs: the journal that makes a torn
// record impossible to find, new records at the end as it is now, and the
// removal of an empty file that another program may be writing.
#include "storage/record_file.hpp"

#include <gtest/gtest.h>

#include "storage/files.hpp"
#include "storage/record_journal.hpp"
#include "testkit.hpp"

namespace kestrane::console {
namespace {

using testkit::TempDir;

constexpr int Length = 10;

std::string Rec(char c) {
  return std::string(Length, c);
}

TEST(RecordJournal, AWriteAKillCutShortIsFinishedByTheNextOpenATornJournalIsDropped) {
  TempDir d;
  const std::string pak = d.Path("W.PAK"), journal = d.Path(".W.PAK.jnl");
  EXPECT_EQ(JournalPathFor(pak), journal);
  // What a kill leaves in the middle of writing record 2 over "bbbbbbbbbb":
  // the journal whole, the record half written.
  ASSERT_EQ(WriteJournal(journal, {Length, Rec('N')}, 0644), 0);
  d.Write("W.PAK", Rec('a') + "NNNNNbbbbb" + Rec('c'));
  FileSystem fs(d.path);
  EXPECT_EQ(fs.OpenRandom("W.PAK", Length).Read(2), Rec('N'));
  EXPECT_EQ(d.Read("W.PAK"), Rec('a') + Rec('N') + Rec('c'));
  EXPECT_FALSE(d.Exists(".W.PAK.jnl"));

  // A journal cut anywhere, or with one byte changed, was itself being
  // written: the file was not touched yet, and stays as it is.
  ASSERT_EQ(WriteJournal(journal, {0, Rec('X')}, 0644), 0);
  const std::string whole = d.Read(".W.PAK.jnl");
  std::vector<std::string> torn;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) torn.push_back(whole.substr(0, cut));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    torn.push_back(whole);
    torn.back()[at] ^= 0x20;
  }
  for (const auto& bytes : torn) {
    d.Write(".W.PAK.jnl", bytes);
    fs.OpenRandom("W.PAK", Length);
    EXPECT_EQ(d.Read("W.PAK"), Rec('a') + Rec('N') + Rec('c')) << bytes.size();
    EXPECT_FALSE(d.Exists(".W.PAK.jnl"));
  }

  // A write that returns leaves no journal behind.
  RandomFile f = fs.OpenRandom("W.PAK", Length);
  f.Write(1, Rec('A'));
  f.Append(Rec('D'));
  EXPECT_EQ(d.Read("W.PAK"), Rec('A') + Rec('N') + Rec('c') + Rec('D'));
  EXPECT_FALSE(d.Exists(".W.PAK.jnl"));
}

// Two programs with the PAK open at once: each new record goes after the
// last one on disk at that moment, and a correction changes its record only.
TEST(RecordFile, TwoOpenFilesAddAfterEachOtherAndCorrectOnlyTheirRecord) {
  TempDir d;
  d.Write("W.PAK", Rec('a'));
  FileSystem fs(d.path);
  RandomFile editor = fs.OpenRandom("W.PAK", Length);
  RandomFile import = fs.OpenRandom("W.PAK", Length);
  EXPECT_EQ(editor.Append(Rec('1')), 2);
  EXPECT_EQ(import.Append(Rec('2')), 3);
  EXPECT_EQ(import.Append(Rec('3')), 4);
  EXPECT_EQ(editor.Append(Rec('4')), 5);
  editor.Write(1, Rec('A'));  // the browse's correction after the import
  EXPECT_EQ(d.Read("W.PAK"), Rec('A') + Rec('1') + Rec('2') + Rec('3') + Rec('4'));
}

TEST(RecordFile, ANewRecordAfterADamagedTailGoesWhereTheCountSaysAndIsWhole) {
  struct Case {
    std::string tail;  // after one whole record
    long number;
    std::string after;
  };
  for (const auto& c : {Case{"xyz", 2, Rec('N')},  // under half a record: not counted
                        Case{"xyzxyzx", 3, "xyzxyzx   " + Rec('N')}}) {  // over half: a card
    TempDir d;
    d.Write("W.PAK", Rec('a') + c.tail);
    FileSystem fs(d.path);
    EXPECT_EQ(fs.OpenRandom("W.PAK", Length).Append(Rec('N')), c.number) << c.tail;
    EXPECT_EQ(d.Read("W.PAK"), Rec('a') + c.after) << c.tail;
  }
}

TEST(RecordFile, AnEmptyFileIsRemovedOnlyWhileNobodyHasWrittenToIt) {
  TempDir d;
  FileSystem fs(d.path);
  {
    RandomFile drill = fs.OpenRandom("NEW.PAK", Length);  // created by the open
    EXPECT_TRUE(fs.RemoveIfEmpty(drill));
    EXPECT_FALSE(d.Exists("NEW.PAK"));
    EXPECT_FALSE(drill.IsOpen());
  }
  {
    // The editor made the PAK and wrote its first card before the drill
    // selection came to remove it: it stays, and the drill finds the card.
    RandomFile editor = fs.OpenRandom("NEW.PAK", Length);
    RandomFile drill = fs.OpenRandom("NEW.PAK", Length);
    editor.Append(Rec('1'));
    EXPECT_FALSE(fs.RemoveIfEmpty(drill));
    EXPECT_EQ(drill.Read(1), Rec('1'));
    ASSERT_EQ(std::remove(d.Path("NEW.PAK").c_str()), 0);
  }
  {
    // The selection removed the empty PAK first: the editor's card makes it
    // anew rather than going into the removed file.
    RandomFile editor = fs.OpenRandom("NEW.PAK", Length);
    RandomFile drill = fs.OpenRandom("NEW.PAK", Length);
    EXPECT_TRUE(fs.RemoveIfEmpty(drill));
    EXPECT_EQ(editor.Append(Rec('1')), 1);
    EXPECT_EQ(editor.Append(Rec('2')), 2);
    EXPECT_EQ(d.Read("NEW.PAK"), Rec('1') + Rec('2'));
  }
}

}  // namespace
}  // namespace kestrane::console
