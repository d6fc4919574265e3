#pragma once
// One-line text editing in a fixed screen field.
#include <cstdint>
#include <string>

#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "tui/key_input.h"

extern bool insertMode; // one switch for the whole program; FALSE (overwrite) at start

void LineEditInit();
void LineEdit(BoundedString& text, uint8_t column, uint8_t row, uint8_t width,
              const CharSet& accepted, bool upperCaseTyped, const CharSet& exitKeys,
              const CharSet& exitExtendedKeys, KeyEvent& keyOut, uint8_t rows, bool upperCaseKeys);
std::string Spaces(int n);
