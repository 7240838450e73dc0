#include "input/keywait.hpp"

#include "console/keys.hpp"
#include "state/prepare.hpp"

namespace kestrane::input {

namespace {
bool IsTypable(const std::string& k) {
  return k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32;
}
bool IsRubout(const std::string& k) {
  return k == console::key::Backspace || (k.size() == 2 && k[1] == 'K');
}
}  // namespace

void WaitKey(Program& p, bool takePasted) {
  p.st.typedKey = p.con.WaitForKey(takePasted);
  const std::string& k = p.st.typedKey;
  p.st.keyValue = (k.size() == 1 && k[0] >= '0' && k[0] <= '9') ? k[0] - '0' : 0;
}

void EditField(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  con.SetColors(0, 7);
  if (st.fieldLength == 0) return;
  con.PutText(std::string(static_cast<std::size_t>(st.fieldLength), '.'));
  con.MoveCursor(std::nullopt, con.CursorColumn() - st.fieldLength);
  st.fieldText.clear();
  int pos = 1;
  while (pos <= st.fieldLength) {
    WaitKey(p, true);
    if (pos == 60) con.Tone(60, 3);
    if (pos > 65) con.Tone(60, 3);
    const std::string& k = st.typedKey;
    if (IsTypable(k)) {
      st.fieldText += k;
      con.PutText(k);
      ++pos;
    } else if (k == console::key::Enter) {
      con.PutText(std::string(static_cast<std::size_t>(st.fieldLength - pos + 1), ' '));
      return;
    } else if (IsRubout(k) && pos > 1) {
      con.MoveCursor(std::nullopt, con.CursorColumn() - 1);
      con.PutText(".");
      con.MoveCursor(std::nullopt, con.CursorColumn() - 1);
      st.fieldText.pop_back();
      --pos;
    }
  }
}

void AwaitKey(Program& p) {
  p.con.FlushKeyboard();
  p.st.LastKey = UpperCase(p.con.WaitForKey());
  p.con.Tone(500, 0.51);
  p.con.Tone(100, 0);
}

std::string NameField(Program& p, int row, int column, int positions) {
  auto& con = p.con;
  auto& st = p.st;
restart:
  con.SetColors(4, 7);
  con.MoveCursor(row, column);
  con.PutText("............");
  con.MoveCursor(row, column);
  st.fieldLength = positions;
  st.fieldText.clear();
  int i = 1;
  while (i <= positions) {
    WaitKey(p, true);
    const std::string& k = st.typedKey;
    if (IsTypable(k)) {
      st.fieldText += k;
      con.PutText(k);
      ++i;
    } else if (k == console::key::Enter) {
      con.PutText(std::string(static_cast<std::size_t>(positions - i + 1), ' '));
      break;
    } else if (IsRubout(k) && i > 1) {
      con.MoveCursor(std::nullopt, con.CursorColumn() - 1);
      con.PutText(".");
      con.MoveCursor(std::nullopt, con.CursorColumn() - 1);
      i -= 2;
      if (i <= 0) goto restart;
      st.fieldText.resize(static_cast<std::size_t>(i));
      ++i;
    }
  }
  return st.fieldText;
}

}  // namespace kestrane::input
