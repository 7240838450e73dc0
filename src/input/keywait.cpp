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
// Typing into the field of st.fieldLength positions at the cursor, its
// dots drawn: typed characters replace dots, a rubout puts the last dot back,
// Enter blanks the positions left. `warn` sounds the tone at position 60 and
// from 66 on.
void TypeField(Program& p, bool warn) {
  auto& con = p.con;
  auto& st = p.st;
  st.fieldText.clear();
  int pos = 1;
  while (pos <= st.fieldLength) {
    WaitKey(p, true);  // a field takes pasted text
    if (warn && (pos == 60 || pos > 65)) con.Tone(60, 3);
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
  TypeField(p, true);
}

void AwaitKey(Program& p) {
  p.con.FlushKeyboard();
  p.st.LastKey = UpperCase(p.con.WaitForKey());
  p.con.Tone(500, 0.51);
  p.con.Tone(100, 0);
}

std::string NameField(Program& p, int row, int column, int positions) {
  p.con.PutAt(row, column, {4, 7}, "............");
  p.con.MoveCursor(row, column);
  p.st.fieldLength = positions;
  TypeField(p, false);
  return p.st.fieldText;
}

}  // namespace kestrane::input
