#pragma once
// One-line text editing in a fixed screen field: an edit state, the rules that apply one key
// to it, and the draw that shows it; LineEdit runs the three until an exit key.
#include <cstdint>
#include <string>

#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "tui/key_input.h"

extern bool insertMode; // one switch for the whole program; FALSE (overwrite) at start

// Whether accepted characters are upper-cased (a-z) before they enter the text.
enum TypedCase : bool { keepTypedCase = false, upperCaseTyped = true };

// What the keys may do in a field. The text never grows beyond the larger of its length at
// the start and width.
struct LineEditRules {
  int width = 1;        // cells of the field
  CharSet accepted;     // the characters that may be typed
  TypedCase typedCase = keepTypedCase;
  CharSet exitKeys;         // normal key codes that end the edit
  CharSet exitExtendedKeys; // extended key codes that end the edit
};

// An edit in progress.
struct LineEditState {
  std::string text;
  int pos = 1;                // the cursor, counted from 1
  bool redraw = true;         // the field shows less than the state: draw it again
  bool afterDeletion = false; // the last key was Backspace or Delete
  int drawnLength = 0;        // cells from the field's column the last draw covered in a window
};

// Applies one key: an edit key, a typed character or nothing. Returns whether the key ends
// the edit (it has had its effect first). Ins toggles insertMode.
bool LineEditKey(LineEditState& edit, const LineEditRules& rules, const KeyEvent& key);
// Shows the text at (column, row) and puts the visible cursor on pos, if edit.redraw.
void DrawLineEdit(LineEditState& edit, uint8_t column, uint8_t row, int width);

void LineEditInit();
// Edits text in the field of width cells at (column, row) until a key of exitKeys or
// exitExtendedKeys, which is left in keyOut; rows and keyCase go to GetKey.
void LineEdit(BoundedString& text, uint8_t column, uint8_t row, uint8_t width,
              const CharSet& accepted, TypedCase typedCase, const CharSet& exitKeys,
              const CharSet& exitExtendedKeys, KeyEvent& keyOut, uint8_t rows, KeyCase keyCase);
// n blanks; none for n <= 0, at most a screen row.
std::string Spaces(int n);
