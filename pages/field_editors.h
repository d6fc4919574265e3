#pragma once
// The field editors that every page shares: a TRUE/FALSE switch, path text (profile A) and
// free text (profile B). Each leaves the key that ended it in lastKey and stores into the
// caller's value only on Enter or LF.
#include <cstdint>

#include "platform/bounded_string.h"

void BooleanField(uint8_t column, uint8_t row, bool& value);
void TextFieldA(uint8_t column, uint8_t row, uint8_t width, BoundedString& text);
void TextFieldB(uint8_t column, uint8_t row, uint8_t width, BoundedString& text, bool upperCase);
