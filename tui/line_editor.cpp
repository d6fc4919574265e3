// One-line text editing in a fixed screen field, with insert and overwrite, cursor keys,
// deletion and caller-given exit keys.
#include "tui/line_editor.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/key_codes.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

bool insertMode = false;

namespace {

bool IsBackspaceOrDelete(const KeyEvent& key) {
  return key.extended ? key.code == scanDel : key.code == keyBackspace;
}

// WriteAt for a start column that may lie past column 80: the run goes on in the next row,
// as a run that passes column 80 does.
void WriteFrom(int column, int row, const std::string& text) {
  while (column > 80) {
    column -= 80;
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

}  // namespace

void LineEditInit() { insertMode = false; }

std::string Spaces(int n) {
  if (n <= 0) return std::string();
  if (n > 80) n = 80;
  return std::string(size_t(n), ' ');
}

void LineEdit(BoundedString& text, uint8_t column, uint8_t row, uint8_t width,
              const CharSet& accepted, bool upperCaseTyped, const CharSet& exitKeys,
              const CharSet& exitExtendedKeys, KeyEvent& keyOut, uint8_t rows, bool upperCaseKeys) {
  // The text never grows beyond the larger of its starting length and the field.
  std::string s = text.text;
  const int fieldWidth = width;
  int pos = 1;
  bool redraw = true;
  bool havePrevious = false;
  KeyEvent previous;
  const CharSet everyCode = AllCodes();
  const int rightLimit = RightLimit(column);
  int drawnLength = 0; // cells drawn from column at the last redraw (clipped fields only)

  if (fieldWidth > int(s.size()))
    WriteFrom(column + int(s.size()), row, Spaces(fieldWidth - int(s.size())));

  KeyEvent key;
  for (;;) {
    if (redraw) {
      HideCursor();
      if (rightLimit) {
        // Inside a window: the text is shown up to the window's edge, and cells that a
        // longer text drew before are blanked when it shrinks.
        int room = rightLimit - column + 1;
        std::string shown = s.substr(0, size_t(std::min<int>(room, int(s.size()))));
        int extent = std::max<int>(int(shown.size()), std::min(fieldWidth, room));
        int clear = std::max(drawnLength, extent) - int(shown.size());
        WriteAt(column, row, shown + Spaces(clear));
        drawnLength = extent;
        int cursorColumn = std::min(column + pos - 1, rightLimit);
        MoveCursor(uint8_t(cursorColumn), row);
      } else {
        if (s.empty())
          WriteAt(column, row, Spaces(fieldWidth));
        else
          WriteAt(column, row, s);
        if (havePrevious && IsBackspaceOrDelete(previous) && !s.empty())
          WriteFrom(column + int(s.size()), row, " ");
        if (column + pos - 1 <= 80) MoveCursor(uint8_t(column + pos - 1), row);
      }
      redraw = false;
      ShowCursor(false);
    }

    GetKey(lastKey, everyCode, everyCode, true, rows, upperCaseKeys, true);
    key = lastKey;
    const int length = int(s.size());

    if (key.code != keyEnter && key.code != keyEscape) {
      if (key.extended || key.code == keyBackspace || key.code == keyCtrlY) {
        // Edit keys.
        if (!key.extended && key.code == keyBackspace) {
          if (pos > 1) {
            --pos;
            if (pos <= length) s.erase(size_t(pos - 1), 1);
          }
          redraw = true;
        } else if (!key.extended && key.code == keyCtrlY) {
          s.clear();
          pos = 1;
          redraw = true;
        } else if (key.extended) {
          switch (key.code) {
            case scanLeft:
              if (pos > 1) --pos;
              redraw = true;
              break;
            case scanRight:
              if (pos <= length && pos < fieldWidth) ++pos;
              redraw = true;
              break;
            case scanHome:
              pos = 1;
              redraw = true;
              break;
            case scanEnd:
              pos = length + 1 < fieldWidth ? length + 1 : fieldWidth;
              redraw = true;
              break;
            case scanIns:
              insertMode = !insertMode;
              redraw = true;
              break;
            case scanDel:
              if (pos <= length) s.erase(size_t(pos - 1), 1);
              redraw = true;
              break;
            default:
              break;  // any other extended key does nothing
          }
        }
      } else if (key.code >= 32 && InSet(accepted, key.code)) {
        // Typed character.
        char ch = char(key.code);
        if (upperCaseTyped && ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        if (insertMode) {
          s.insert(size_t(pos - 1), 1, ch);
          if (int(s.size()) > fieldWidth) s.pop_back();
        } else if (pos <= length) {
          s[size_t(pos - 1)] = ch;
        } else if (length < fieldWidth) {
          s.push_back(ch);
        }
        const int newLength = int(s.size());
        if (newLength < fieldWidth || (!insertMode && pos < newLength)) ++pos;
        redraw = true;
      }
    }

    // A pasted character is typed, never an exit key.
    if (!key.pasted && (key.extended ? InSet(exitExtendedKeys, key.code) : InSet(exitKeys, key.code)))
      break;
    previous = key;
    havePrevious = true;
  }

  HideCursor();
  text.Assign(s);
  keyOut = key;
}
