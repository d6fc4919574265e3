#pragma once
// The field editors that every page shares: a TRUE/FALSE switch, path text (profile A), free
// text (profile B) and digits. Each leaves the key that ended it in lastKey and stores into
// the caller's value only on Enter or LF.
#include <cstdint>

#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "tui/line_editor.h"

// What the path field takes: ". 0-9 : A-Z \", letters typed in lower case upper-cased.
CharSet PathCharacters();

void BooleanField(uint8_t column, uint8_t row, bool& value);
// The path field: ". 0-9 : A-Z \", letters upper-cased.
void TextFieldA(uint8_t column, uint8_t row, uint8_t width, BoundedString& text);
// The free-text field: any character, upper-cased (a-z) when typedCase says so.
void TextFieldB(uint8_t column, uint8_t row, uint8_t width, BoundedString& text,
                TypedCase typedCase);
// Edits digits in place, "0"-"9" in a field of width cells, ended by Enter, LF or Escape;
// the caller stores the value they stand for.
void DigitsField(uint8_t column, uint8_t row, uint8_t width, BoundedString& digits);
// A 16-bit number edited as its decimal digits. An empty or unreadable text gives -1, which
// the value holds as 65535.
void NumberField(uint8_t column, uint8_t row, uint8_t width, uint16_t& value);
// Whether the key that ended the last field stores its value: Enter or LF.
bool FieldStored();
