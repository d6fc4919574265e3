#pragma once
// ZORV.FMT: the formats the shell knows, each with its mask letter.
#include <cstdint>
#include <string>

#include "platform/bounded_string.h"
#include "platform/char_set.h"

struct FormatDef {
  uint8_t mask = ' ';
  BoundedString format{3};
  BoundedString name{20};
  int32_t headerOfs = 0;
  int32_t headerLen = 0;
};

// formatCapacity is chosen in format_file.cpp.
extern const int formatCapacity;
struct FormatTable {
  FormatDef entries[51]; // 1..formatCapacity used; slot 0 unused
  uint8_t count = 0;
  CharSet maskSet;
};
extern FormatTable formatTable;

enum FormatLineKind : uint8_t { formatIgnored = 0, formatSection = 1, formatFormat = 2,
  formatHeaderOfs = 3, formatHeaderLen = 4, formatMask = 5 };

void ReadFormats(); // reads formatFilePath; ends the program on a fatal finding
uint8_t ClassifyFormatLine(std::string& line);
void ResetFormats(); // the empty table of program start
