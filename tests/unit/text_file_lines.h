#pragma once
// Every line of a text file as the readers see it, read through the file layer.
#include <string>
#include <vector>

#include "platform/dos.h"

// Opens path into file, reads it line by line to its end and closes it; the I/O status stays
// pending for the caller, and file keeps what was read.
inline std::vector<std::string> ReadLinesOf(TextFile& file, const std::string& path) {
  std::vector<std::string> lines;
  TextOpenRead(file, path);
  while (!TextEof(file)) {
    std::string line;
    TextReadLine(file, line);
    lines.push_back(line);
  }
  TextClose(file);
  return lines;
}
