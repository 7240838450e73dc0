/*
 * Prints a directory listing in fixed-width cells. Names are first turned into one-byte screen
 * characters, so that string lengths equal columns, and FormatListingEntry then pads them.
 * ListFiles breaks the row by the cursor's position, not by counting entries.
 */
#include "selection/listing.hpp"

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "storage/files.hpp"

namespace kestrane::console {

namespace {
// Names on disk are UTF-8; the screen shows their CP437 form ('?' where none).
std::string ScreenForm(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    Utf8Step step = DecodeUtf8(utf8);
    // A step that consumes nothing would loop forever, so the rest of the name is then taken as
    // one '?'.
    std::size_t used = step.consumed ? step.consumed : utf8.size();
    auto b = step.cp ? UnicodeToCp437(*step.cp) : std::nullopt;
    out += (b && *b >= 32) ? static_cast<char>(*b) : '?';
    utf8.remove_prefix(used);
  }
  return out;
}
}  // namespace

void ListFiles(Console& con, std::string_view pattern) {
  FileSystem& fs = con.files();
  con.PutLine(ScreenForm(fs.DirectoryPath()));
  auto entries = fs.List(pattern);
  if (entries.empty()) RaiseError(failure::FileNotFound, "no file matches the listing");
  for (auto& e : entries) {
    std::string text = FormatListingEntry({ScreenForm(e.name), e.isDirectory});
    // Entries of 18 start at columns 1, 19, 37 and 55; a fifth would need 72 + 18 = 90 columns and
    // goes to a new row.
    if (con.CursorColumn() > 1 && con.CursorColumn() - 1 + static_cast<int>(text.size()) > Columns)
      con.PutLine();
    con.PutText(text);
  }
  con.PutLine();
  con.PutText(FormatNumber(static_cast<long>(fs.FreeBytes())));
  con.PutLine("Bytes free");
}

std::string FormatListingEntry(const DirectoryEntry& entry) {
  const std::string& n = entry.name;
  std::string base = n, ext;
  auto dot = n.rfind('.');
  // A dot in first place starts no extension: the whole name stays in the base.
  if (dot != std::string::npos && dot > 0) {
    base = n.substr(0, dot);
    ext = n.substr(dot);  // with its dot
  }
  std::string tail = entry.isDirectory ? "<DIR> " : "      ";
  if (base.size() <= 8 && ext.size() <= 4 && base.find('.') == std::string::npos) {
    base.resize(8, ' ');
    ext.resize(4, ' ');
    return base + ext + tail;
  }
  // Too long for 8.3: the whole name, so it can be typed as it is shown.
  std::string head = n + " ";
  // A short name with two dots, such as "a.b.c", also lands here; it is padded to 12 so that the
  // entry still has 18 columns.
  if (head.size() < 12) head.resize(12, ' ');
  return head + tail;
}

}  // namespace kestrane::console
