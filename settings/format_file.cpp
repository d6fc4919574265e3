// ZORV.FMT: the formats the shell knows. Only their mask letters matter to the editor; the
// other values are read and kept as the shell defines them. What a line reads otherwise than
// it says goes to the finding sink, from checks that do nothing unless the sink collects.
#include "settings/format_file.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

// Fifty formats: the most the shell's own reading loop takes. A larger table cuts fewer
// formats silently from a long list, and nothing but the mask check reads the entries.
const int formatCapacity = 50;
static_assert(sizeof(FormatTable::entries) / sizeof(FormatDef) >= 50 + 1);

FormatTable formatTable;

void ResetFormats() { formatTable = FormatTable{}; }

namespace {
// The keys of a section, in the order they are tried.
const struct {
  const char* key;
  uint8_t kind;
} formatKeys[] = {{"FORMAT", formatFormat}, {"HEADEROFS", formatHeaderOfs},
                  {"HEADERLEN", formatHeaderLen}, {"MASK", formatMask}};
} // namespace

uint8_t ClassifyFormatLine(std::string& line) {
  // Every test looks at the line exactly as read: a leading blank makes them all fail.
  if (!line.empty() && line[0] == '[') {
    size_t close = line.find(']');
    if (close != std::string::npos) {
      line = line.substr(1, close - 1);
      return formatSection;
    }
  }
  for (const auto& k : formatKeys) {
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
  // Where the section was given, and each key (checking only); 0 for not given.
  int line = 0, keyLines[formatMask + 1] = {};
};

int lineNumber = 0;     // of the line being read
int maskLines[51 + 1];  // the line that gave each stored entry its letter (checking only)

void Finding(int line, const std::string& message, FindingKind kind = findingPlain) {
  findingSink(formatFilePath.empty() ? "ZORV.FMT" : formatFilePath, line, message, kind);
}

std::string FormatKeyText(uint8_t kind) {
  for (const auto& k : formatKeys)
    if (k.kind == kind) return k.key;
  return std::string();
}

// What a key line of the open section reads otherwise than it says.
void CheckFormatKey(OpenSection& section, uint8_t kind, const std::string& value) {
  const std::string key = FormatKeyText(kind);
  if (section.name.empty()) {
    Finding(lineNumber, key + (section.line == 0 ? " before the first section is dropped"
                                                  : " in a section with an empty name is dropped"));
    return;
  }
  int& first = section.keyLines[kind];
  if (first != 0)
    Finding(lineNumber, key + " is given again (first on line " + std::to_string(first) +
                            "): this value stands");
  first = lineNumber;
  switch (kind) {
  case formatFormat:
    if (value.size() > 3) Finding(lineNumber, "FORMAT '" + value + "' is cut to 3 characters");
    break;
  case formatHeaderOfs:
  case formatHeaderLen:
    if (TextToInt(value) == -1 && value != "-1")
      Finding(lineNumber, key + " '" + value + "' is not a number: read as -1");
    break;
  case formatMask:
    if (value.empty())
      Finding(lineNumber, "empty MASK leaves the letter as it was");
    else if (value.size() > 1)
      Finding(lineNumber, "MASK '" + value + "': only its first character counts");
    else if (value[0] >= 'a' && value[0] <= 'z')
      Finding(lineNumber, "MASK '" + value + "' is lower case: no player can choose it");
    break;
  default:
    break;
  }
}

// A line of no kind is ignored; blank lines and comments are meant to be.
void CheckIgnoredFormatLine(const std::string& line) {
  if (line.empty() || line[0] == ';' || line.find_first_not_of(' ') == std::string::npos) return;
  if (line[0] == ' ')
    Finding(lineNumber, "a line that begins with a blank matches no key: ignored");
  else if (line[0] == '[')
    Finding(lineNumber, "'[' without ']' is not a section line: ignored");
  else
    Finding(lineNumber, "no known key: ignored");
}

// What one line reads otherwise than it says: a key line's value, or a line of no kind,
// which ClassifyFormatLine leaves as it was read.
void CheckFormatLine(OpenSection& section, uint8_t kind, const std::string& line) {
  if (!FindingsCollected()) return;
  if (kind == formatIgnored) CheckIgnoredFormatLine(line);
  else if (kind != formatSection) CheckFormatKey(section, kind, line);
  else if (line.empty())
    Finding(lineNumber, "section with an empty name: its lines up to the next section are dropped");
}

// A section stored: its name cut, and the line that gave it its letter.
void CheckStoredSection(const OpenSection& section, const FormatDef& entry, int slot) {
  if (!FindingsCollected()) return;
  if (section.name.size() > entry.name.capacity)
    Finding(section.line, "the section name is cut to " + std::to_string(entry.name.capacity) +
                              " characters");
  maskLines[slot] = section.keyLines[formatMask] != 0 ? section.keyLines[formatMask] : section.line;
}

// Where the reading stopped: a 51st section, or text after a Ctrl-Z.
void CheckFormatsEnd(TextFile& file, bool found, int stored, bool endInLine) {
  if (!FindingsCollected()) return;
  if (found && stored >= formatCapacity)
    Finding(lineNumber, "a 51st format section: the table holds 50, so the rest of the file is "
                        "not read");
  else if (TextBytesRemain(file))
    Finding(endInLine ? lineNumber : lineNumber + 1,
            "text after a Ctrl-Z is never read: the file ends at the Ctrl-Z");
}

void StoreSection(const OpenSection& section, int slot) {
  FormatDef& entry = formatTable.entries[slot];
  CheckStoredSection(section, entry, slot);
  entry.name = section.name;
  entry.format = section.format;
  entry.mask = section.mask;
  entry.headerOfs = section.headerOfs;
  entry.headerLen = section.headerLen;
}

[[noreturn]] void FormatsFatal(const char* message, int line, const std::string& why) {
  Finding(line, std::string(message) + " " + why, findingFatal);
  ConsoleWriteLine(message);
  // A program that stops because it cannot work must not report success.
  Halt(1);
}

// One classified line applied to the section being collected; a section line stores the
// one before it.
void ApplyFormatLine(OpenSection& section, uint8_t kind, const std::string& line, int& stored) {
  switch (kind) {
  case formatSection:
    if (!section.name.empty()) StoreSection(section, ++stored);
    section = OpenSection{};
    section.name = line;
    section.line = lineNumber;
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

// A reading that failed: to the sink that collects, in place of the box; otherwise the box.
void ReportFormatsReadFailure(bool found, int status) {
  if (FindingsCollected()) {
    if (!found && !formatFileNotRegular.empty())
      findingSink(formatFileNotRegular, 0, "not a regular file", findingUnread);
    else if (!found)
      Finding(0, "not found", findingUnread);
    else
      Finding(lineNumber, "not read whole (error " + std::to_string(status) + ", " +
                              DosErrorText(status) + "): the rest is not read",
              findingUnread);
  } else {
    ErrorBox(int16_t(status), "Error reading ZORV.FMT");
  }
}

// The mask letters of the stored formats; two formats with one letter stop the program.
void CollectMaskSet(int stored) {
  formatTable.maskSet = CharSet{};
  for (int k = 1; k <= stored; ++k) {
    uint8_t mask = formatTable.entries[k].mask;
    if (InSet(formatTable.maskSet, mask)) {
      int first = 1;
      while (formatTable.entries[first].mask != mask) ++first;
      FormatsFatal("Format mask conflict!", maskLines[k],
                   "(letter '" + std::string(1, char(mask)) + "' of " + formatTable.entries[k].name.text +
                       " is taken by " + formatTable.entries[first].name.text + ")");
    }
    Include(formatTable.maskSet, mask);
  }
}

} // namespace

void ReadFormats() {
  int stored = 0;
  OpenSection section;
  TextFile file;
  std::string line;
  lineNumber = 0;
  bool found = FileExists(formatFilePath);
  bool endInLine = false; // the end of the file came inside the last line read
  if (found) {
    TextOpenRead(file, formatFilePath);
    while (!TextEof(file) && stored < formatCapacity && pendingIoStatus == 0) {
      TextReadLine(file, line);
      ++lineNumber;
      if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
      uint8_t kind = ClassifyFormatLine(line);
      endInLine = file.atEnd;
      CheckFormatLine(section, kind, line);
      ApplyFormatLine(section, kind, line, stored);
    }
  }
  CheckFormatsEnd(file, found, stored, endInLine);
  // Closing a file that was never opened is a failure too, so a missing file shows the box.
  TextClose(file);
  int status = IOResult();
  if (status == dosTooManyOpenFiles)
    StopOutOfDescriptors(formatFilePath.empty() ? "ZORV.FMT" : formatFilePath, !formatFilePath.empty());
  if (status != 0) ReportFormatsReadFailure(found, status);
  if (!section.name.empty() && stored < formatCapacity) StoreSection(section, ++stored);

  if (stored == 0) FormatsFatal("No formats supported!", lineNumber, "(no section with a name)");
  CollectMaskSet(stored);
  formatTable.count = uint8_t(stored);
}
