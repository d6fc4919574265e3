#pragma once
// The field editors that every page shares: a TRUE/FALSE switch, path text (profile A) and
// free text (profile B). Each leaves the key that ended it in lastKey and stores into the
// caller's value only on Enter or LF.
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
