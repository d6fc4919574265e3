// The field editors shared by the pages: a TRUE/FALSE switch and two text profiles, path
// characters (A) and free text (B), and the digits of a number. The caller's value changes
// only on Enter or LF.
#include "pages/field_editors.h"

#include "platform/console.h"
#include "settings/settings_store.h"
#include "platform/char_set.h"
#include "platform/key_codes.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"

namespace {

// The editor works on a copy, so Ctrl-D, Tab, Up, Down and Escape end the field and drop what was
// typed. The Player configs page relies on this: those keys, Escape aside, act on its records, and
// the field then opens again from the stored text.
void TextField(uint8_t column, uint8_t row, uint8_t width, BoundedString& text,
               const CharSet& accepted, TypedCase typedCase, KeyCase keyCase) {
  BoundedString working(255, text.text);
  LineEdit(working, column, row, width, accepted, typedCase,
           SetOf({keyCtrlD, keyTab, keyLineFeed, keyEnter, keyEscape}), SetOf({scanUp, scanDown}),
           lastKey, screenRows, keyCase);
  if (FieldStored()) text = working;
}

}  // namespace

CharSet PathCharacters() {
  // One range covers the digits and the colon, since ':' follows '9' directly in ASCII.
  CharSet set = SetUnion(SetRange('0', ':'), SetRange('A', 'Z'));
  Include(set, '.');
  Include(set, '\\');
  return set;
}

void BooleanField(uint8_t column, uint8_t row, bool& value) {
  ShowCursor(false);
  MoveCursor(column, row);
  bool shown = value;
  // T and F are exit keys of GetKey so that each press comes back here to change the shown word;
  // the loop itself ends only on LF, Enter or Escape.
  const CharSet exits = SetOf({'T', 'F', keyLineFeed, keyEnter, keyEscape});
  do {
    GetKey(lastKey, exits, CharSet{}, waitForKey, screenRows, upperCaseKeys);
    if (lastKey.code == 'T') shown = true;
    if (lastKey.code == 'F') shown = false;
    WriteAt(column, row, BoolText(shown));
  } while (lastKey.code != keyLineFeed && lastKey.code != keyEnter && lastKey.code != keyEscape);
  if (FieldStored()) value = shown;
}

void TextFieldA(uint8_t column, uint8_t row, uint8_t width, BoundedString& text) {
  TextField(column, row, width, text, PathCharacters(), upperCaseTyped, upperCaseKeys);
}

void TextFieldB(uint8_t column, uint8_t row, uint8_t width, BoundedString& text,
                TypedCase typedCase) {
  TextField(column, row, width, text, AllCodes(), typedCase, keepKeyCase);
}

// The caller's string is edited directly, with no copy as in TextField, so callers pass a scratch
// string and ask FieldStored before using it.
void DigitsField(uint8_t column, uint8_t row, uint8_t width, BoundedString& digits) {
  LineEdit(digits, column, row, width, SetRange('0', '9'), upperCaseTyped,
           SetOf({keyEnter, keyLineFeed, keyEscape}), CharSet{}, lastKey, screenRows, upperCaseKeys);
}

void NumberField(uint8_t column, uint8_t row, uint8_t width, uint16_t& value) {
  BoundedString digits(70, IntToText(value));
  DigitsField(column, row, width, digits);
  // The cast keeps the low 16 bits: a result of 70000 would be stored as 4464.
  if (FieldStored()) value = uint16_t(TextToInt(digits.text));
}

bool FieldStored() {
  // An extended key carries a scan code, which may equal a character code, so it is ruled out
  // first. The answer holds only until the next key is read into lastKey.
  return !lastKey.extended && (lastKey.code == keyEnter || lastKey.code == keyLineFeed);
}
