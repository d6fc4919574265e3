// ZORV.FMT: the formats the shell knows. Only their mask letters matter to the editor; the
// other values are read and kept as the shell defines them.
#include "settings/format_file.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/located_files.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

// Fifty formats: the most the shell's own reading loop takes. A larger table cuts fewer
// formats silently from a long list, and nothing but the mask check reads the entries.
const int formatCapacity = 50;
static_assert(sizeof(FormatTable::entries) / sizeof(FormatDef) >= 50 + 1);

FormatTable formatTable;

void ResetFormats() { formatTable = FormatTable{}; }

uint8_t ClassifyFormatLine(std::string& line) {
  // Every test looks at the line exactly as read: a leading blank makes them all fail.
  if (!line.empty() && line[0] == '[') {
    size_t close = line.find(']');
    if (close != std::string::npos) {
      line = line.substr(1, close - 1);
      return formatSection;
    }
  }
  static const struct {
    const char* key;
    uint8_t kind;
  } keys[] = {{"FORMAT", formatFormat}, {"HEADEROFS", formatHeaderOfs},
              {"HEADERLEN", formatHeaderLen}, {"MASK", formatMask}};
  for (const auto& k : keys) {
    if (StartsWithKey(k.key, line)) {
      line = ValueAfterEquals(line); // leading blanks skipped, trailing blanks kept
      return k.kind;
    }
  }
  return formatIgnored;
}

namespace {

// The section being read; open while its name is not empty.
struct OpenSection {
  std::string name;
  std::string format;
  uint8_t mask = ' ';
  int32_t headerOfs = 0;
  int32_t headerLen = 0;
};

void StoreSection(const OpenSection& section, int slot) {
  FormatDef& entry = formatTable.entries[slot];
  entry.name = section.name;
  entry.format = section.format;
  entry.mask = section.mask;
  entry.headerOfs = section.headerOfs;
  entry.headerLen = section.headerLen;
}

[[noreturn]] void FormatsFatal(const char* message) {
  ConsoleWriteLine(message);
  // A program that stops because it cannot work must not report success.
  Halt(1);
}

} // namespace

void ReadFormats() {
  int stored = 0;
  OpenSection section;
  TextFile file;
  std::string line;
  if (FileExists(formatFilePath)) {
    TextOpenRead(file, formatFilePath);
    while (!TextEof(file) && stored < formatCapacity && pendingIoStatus == 0) {
      TextReadLine(file, line);
      if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
      switch (ClassifyFormatLine(line)) {
      case formatSection:
        if (!section.name.empty()) StoreSection(section, ++stored);
        section = OpenSection{};
        section.name = line;
        break;
      case formatFormat:
        section.format = line;
        break;
      case formatHeaderOfs:
        section.headerOfs = TextToInt(line);
        break;
      case formatHeaderLen:
        section.headerLen = TextToInt(line);
        break;
      case formatMask:
        if (!line.empty()) section.mask = uint8_t(line[0]);
        break;
      default:
        break;
      }
    }
  }
  // Closing a file that was never opened is a failure too, so a missing file shows the box.
  TextClose(file);
  int status = IOResult();
  if (status != 0) ErrorBox(int16_t(status), "Error reading ZORV.FMT");
  if (!section.name.empty() && stored < formatCapacity) StoreSection(section, ++stored);

  if (stored == 0) FormatsFatal("No formats supported!");
  formatTable.maskSet = CharSet{};
  for (int k = 1; k <= stored; ++k) {
    uint8_t mask = formatTable.entries[k].mask;
    if (InSet(formatTable.maskSet, mask)) FormatsFatal("Format mask conflict!");
    Include(formatTable.maskSet, mask);
  }
  formatTable.count = uint8_t(stored);
}
