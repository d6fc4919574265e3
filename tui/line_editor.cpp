// One-line text editing in a fixed screen field, with insert and overwrite, cursor keys,
// deletion and caller-given exit keys.
#include "tui/line_editor.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/pc.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

bool insertMode = false;

namespace {

bool IsBackspaceOrDelete(const KeyEvent& key) {
  return key.extended ? key.code == scanDel : key.code == keyBackspace;
}

// WriteAt for a start column that may lie past the last column: the run goes on in the next
// row, as a run that passes the last column does.
void WriteFrom(int column, int row, const std::string& text) {
  while (column > screenColumns) {
    column -= screenColumns;
    ++row;
  }
  WriteAt(uint8_t(column), uint8_t(row), text);
}

// The last column the editor may draw in: a field inside a pop-up window never draws over
// the window's right frame or beyond it, where closing the window would not restore the cells.
int RightLimit(int column) {
  if (!topWindow) return 0;
  int limit = WindowInteriorRight();
  return column <= limit ? limit : 0;
}

// Backspace, Ctrl-Y and the extended keys. Every edit key redraws, also when it changes
// nothing; any other extended key does nothing.
void ApplyEditKey(LineEditState& edit, int width, const KeyEvent& key) {
  std::string& s = edit.text;
  const int length = int(s.size());
  if (!key.extended) {
    if (key.code == keyBackspace) {
      if (edit.pos > 1) {
        --edit.pos;
        if (edit.pos <= length) s.erase(size_t(edit.pos - 1), 1);
      }
    } else {  // Ctrl-Y
      s.clear();
      edit.pos = 1;
    }
    edit.redraw = true;
    return;
  }
  switch (key.code) {
    case scanLeft:
      if (edit.pos > 1) --edit.pos;
      break;
    case scanRight:
      if (edit.pos <= length && edit.pos < width) ++edit.pos;
      break;
    case scanHome:
      edit.pos = 1;
      break;
    case scanEnd:
      edit.pos = length + 1 < width ? length + 1 : width;
      break;
    case scanIns:
      insertMode = !insertMode;
      break;
    case scanDel:
      if (edit.pos <= length) s.erase(size_t(edit.pos - 1), 1);
      break;
    default:
      return;
  }
  edit.redraw = true;
}

// Overwrite replaces the character at the cursor, or appends behind the text while it is
// shorter than the field; insert drops the last character when the text would pass the
// field. The cursor stops on the last cell once the text fills the field.
void TypeCharacter(LineEditState& edit, const LineEditRules& rules, char ch) {
  std::string& s = edit.text;
  const int length = int(s.size());
  if (rules.typedCase == upperCaseTyped) ch = UpperAscii(ch);
  if (insertMode) {
    s.insert(size_t(edit.pos - 1), 1, ch);
    if (int(s.size()) > rules.width) s.pop_back();
  } else if (edit.pos <= length) {
    s[size_t(edit.pos - 1)] = ch;
  } else if (length < rules.width) {
    s.push_back(ch);
  }
  const int newLength = int(s.size());
  if (newLength < rules.width || (!insertMode && edit.pos < newLength)) ++edit.pos;
  edit.redraw = true;
}

}  // namespace

void LineEditInit() { insertMode = false; }

std::string Spaces(int n) {
  if (n <= 0) return std::string();
  if (n > screenColumns) n = screenColumns;
  return std::string(size_t(n), ' ');
}

// Enter and Escape never have an effect of their own, and control characters never enter
// the text. A pasted character is typed, never an exit key.
bool LineEditKey(LineEditState& edit, const LineEditRules& rules, const KeyEvent& key) {
  if (key.code != keyEnter && key.code != keyEscape) {
    if (key.extended || key.code == keyBackspace || key.code == keyCtrlY)
      ApplyEditKey(edit, rules.width, key);
    else if (key.code >= 32 && InSet(rules.accepted, key.code))
      TypeCharacter(edit, rules, char(key.code));
  }
  edit.afterDeletion = IsBackspaceOrDelete(key);
  return !key.pasted &&
         (key.extended ? InSet(rules.exitExtendedKeys, key.code) : InSet(rules.exitKeys, key.code));
}

void DrawLineEdit(LineEditState& edit, uint8_t column, uint8_t row, int width) {
  if (!edit.redraw) return;
  const std::string& s = edit.text;
  const int rightLimit = RightLimit(column);
  HideCursor();
  if (rightLimit) {
    // Inside a window: the text is shown up to the window's edge, and cells that a longer
    // text drew before are blanked when it shrinks.
    int room = rightLimit - column + 1;
    std::string shown = s.substr(0, size_t(std::min<int>(room, int(s.size()))));
    int extent = std::max<int>(int(shown.size()), std::min(width, room));
    int clear = std::max(edit.drawnLength, extent) - int(shown.size());
    WriteAt(column, row, shown + Spaces(clear));
    edit.drawnLength = extent;
    int cursorColumn = std::min(column + edit.pos - 1, rightLimit);
    MoveCursor(uint8_t(cursorColumn), row);
  } else {
    if (s.empty())
      WriteAt(column, row, Spaces(width));
    else
      WriteAt(column, row, s);
    // A blank over the character that the deletion left behind the text.
    if (edit.afterDeletion && !s.empty()) WriteFrom(column + int(s.size()), row, " ");
    if (column + edit.pos - 1 <= screenColumns) MoveCursor(uint8_t(column + edit.pos - 1), row);
  }
  edit.redraw = false;
  ShowCursor(false);
}

void LineEdit(BoundedString& text, uint8_t column, uint8_t row, uint8_t width,
              const CharSet& accepted, TypedCase typedCase, const CharSet& exitKeys,
              const CharSet& exitExtendedKeys, KeyEvent& keyOut, uint8_t rows, KeyCase keyCase) {
  const LineEditRules rules{width, accepted, typedCase, exitKeys, exitExtendedKeys};
  LineEditState edit;
  edit.text = text.text;
  const CharSet everyCode = AllCodes();
  // The part of the field behind the text is blanked once.
  if (width > int(edit.text.size()))
    WriteFrom(column + int(edit.text.size()), row, Spaces(width - int(edit.text.size())));
  KeyEvent key;
  do {
    DrawLineEdit(edit, column, row, width);
    GetKey(lastKey, everyCode, everyCode, waitForKey, rows, keyCase, pasteTyped);
    key = lastKey;
  } while (!LineEditKey(edit, rules, key));
  HideCursor();
  text.Assign(edit.text);
  keyOut = key;
}
