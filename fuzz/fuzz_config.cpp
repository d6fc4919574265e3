// ZORV.CFG reading and writing: any bytes are read without a crash, a hang or an error box,
// into settings that stay within their capacities; and what is read, once written and read
// again, gives the same settings but for the writer's known losses:
//   - texts lose their leading and trailing blanks (a cut to capacity can leave one);
//   - options that lost their marker to that cut gain " %S" again (and are cut again);
//   - a start path loses trailing backslashes that a trimmed blank uncovers;
//   - the port keeps its low three hexadecimal digits;
//   - a mask letter is read back from the written letters by the reader's own rules: blanks
//     at either end of them are trimmed, none at all reads as "M", letters outside maskSet
//     are dropped.
// A second round must then be a fixed point: the written lines do not change any more.
// Last, --check of the same bytes in a directory whose name holds bytes that drive terminals
// prints nothing a terminal would take as a control: no C0 byte but the line ends, no DEL,
// no C1 control, no invalid UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_keys.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/reading_findings.h"
#include "settings/settings_store.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {
// The mask letters of the formats, chosen by the input's first byte: a realistic list, a
// single letter, letters of both cases (lower-case ones can never be chosen), and a list
// with the blank of a format without a MASK line.
const char* const maskLists[] = {"MSXI6TFDGRU", "M", "MSXmsx", "S3X", " MSX", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
constexpr int maskListCount = sizeof maskLists / sizeof maskLists[0];

struct Snapshot {
  Settings s;
  PlayerTable p;
};

std::string Trim(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && t[a] == ' ') ++a;
  while (b > a && t[b - 1] == ' ') --b;
  return std::string(t.substr(a, b - a));
}

std::string MaskLetters(const CharSet& set) {
  std::string out;
  for (int v = 1; v < 256 && out.size() < 70; ++v)
    if (InSet(set, uint8_t(v))) out += char(v);
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

void Read(const std::string& path) {
  ResetSettings();
  ScriptClear();
  ScriptKey(27);
  try {
    ReadConfig(path);
  } catch (const ScriptExhausted&) {
    FuzzFail("the reader waited for more keys than one error box needs");
  } catch (const ProgramEnd& end) {
    FuzzFail("the configuration reader ended the program", end.message);
  }
  // START_PATH may have entered another directory; the next read starts from ours.
  bool boxShown = ScriptRemaining() != 1;
  if (chdir(FuzzWorkDir().c_str()) != 0) FuzzFail("cannot enter the work directory");
  if (boxShown) FuzzFail("an error box while reading a regular file");
  if (pendingIoStatus != 0) FuzzFail("the input/output status left pending after reading");
  if (openWindowCount != 0) FuzzFail("a window left open by the reader");
  std::string field;
  if (!TextsWithinCapacity(field)) FuzzFail("a text over its capacity", field);
  if (playerTable.count > playerSlots) FuzzFail("more than 50 players");
  for (int k = 1; k <= playerTable.count; ++k) {
    const PlayerConfig& e = playerTable.entries[k];
    if (e.name.Empty()) FuzzFail("a player without a name");
    for (int v = 0; v < 256; ++v)
      if (InSet(e.fileMask, uint8_t(v)) && (!InSet(formatTable.maskSet, uint8_t(v)) || (v >= 'a' && v <= 'z')))
        FuzzFail("a mask letter that the formats do not define", std::to_string(v));
  }
}

void Expect(bool same, const char* field, std::string_view was, std::string_view now) {
  if (!same) FuzzFail(std::string("written and read back, ") + field + " changed",
                      "expected " + Escaped(was) + "\n     got " + Escaped(now));
}
void ExpectText(const char* field, const std::string& expected, const BoundedString& got) {
  Expect(expected == got.text, field, expected, got.text);
}
void ExpectNumber(const char* field, long expected, long got) {
  Expect(expected == got, field, std::to_string(expected), std::to_string(got));
}

std::string ExpectedStartPath(const std::string& was) {
  std::string t = Trim(was);
  if (t == "\\") return t;
  std::string s = t;
  while (!s.empty() && s.back() == '\\') s.pop_back();
  if (s.empty() && !t.empty()) return "\\"; // the root always exists
  return s;
}

std::string ExpectedOptions(const std::string& was) {
  std::string o = Trim(was);
  std::string u = UpperCaseAscii(o);
  if (u.find("%S") == std::string::npos && u.find("%P") == std::string::npos &&
      u.find("%K") == std::string::npos)
    o += " %S";
  return o.substr(0, 40);
}

CharSet ExpectedMask(const CharSet& was) {
  std::string letters = Trim(MaskLetters(was));
  if (letters.empty()) letters = "M";
  CharSet out;
  for (char c : UpperCaseAscii(letters))
    if (InSet(formatTable.maskSet, uint8_t(c))) Include(out, uint8_t(c));
  return out;
}

// One key's field read back from the written file, by the rule of its form.
void CompareField(const ConfigKeyRow& row, const Settings& x, const Settings& y) {
  const std::string name(row.name);
  const ConfigField& f = row.field;
  switch (row.form) {
  case formText: ExpectText(name.c_str(), Trim((x.*f.text).text), y.*f.text); break;
  case formStartPath: ExpectText(name.c_str(), ExpectedStartPath((x.*f.text).text), y.*f.text); break;
  case formSwitch: ExpectNumber(name.c_str(), x.*f.flag, y.*f.flag); break;
  case formNumber: ExpectNumber(name.c_str(), x.*f.number, y.*f.number); break;
  case formPort:
    ExpectNumber(name.c_str(), x.ripperDevice == deviceSpeaker ? speakerPort : ((x.*f.number) & 0xFFF), y.*f.number);
    break;
  case formChannel:
  case formDevice: ExpectNumber(name.c_str(), x.*f.byte, y.*f.byte); break;
  case formSection: case formPlayerPath: case formOptions: case formFileMask: case formListFile:
  case formIgnored: break; // no field of settings: the entries are compared below
  }
}

void CompareRoundTrip(const Snapshot& a) {
  for (const ConfigKeyRow& row : configKeys) CompareField(row, a.s, settings);
  ExpectNumber("player count", a.p.count, playerTable.count);
  for (int k = 1; k <= a.p.count && k <= playerTable.count; ++k) {
    const PlayerConfig& e = a.p.entries[k];
    const PlayerConfig& f = playerTable.entries[k];
    ExpectText("a player name", e.name.text, f.name);
    ExpectText("a player's options", ExpectedOptions(e.options.text), f.options);
    std::string path = Trim(e.playerPath.text);
    ExpectText("a player path", path.empty() ? "HUX.EXE" : path, f.playerPath);
    ExpectNumber("a list-file switch", e.listFile, f.listFile);
    Expect(ExpectedMask(e.fileMask) == f.fileMask, "a file mask", MaskLetters(ExpectedMask(e.fileMask)),
           MaskLetters(f.fileMask));
  }
}
// What the reader reports to the finding sink (--check).
std::vector<std::string> findings;
void CollectFinding(const std::string&, int line, const std::string& message, FindingKind kind) {
  findings.push_back(std::to_string(line) + ": " + message);
  if (kind != findingPlain) FuzzFail("a regular file reported as not read", message);
}

// The same read with the findings collected: the same settings, and a line number of the file for
// every finding.
void ReadChecked(const std::string& path, const std::vector<std::string>& expectedLayout,
                 size_t lineCount) {
  findings.clear();
  findingSink = CollectFinding;
  Read(path);
  findingSink = NoFindings;
  if (ConfigLines() != expectedLayout) FuzzFail("the finding sink changed what was read");
  for (const std::string& f : findings)
    if (std::stoul(f) < 1 || std::stoul(f) > lineCount + 1) FuzzFail("a finding without its line", f);
}

// --check over the input as ZORV.CFG, beside a ZORV.FMT of the given mask letters.
void CheckOutputIsHarmless(std::string_view input, const char* masks) {
  static const std::string dir = FuzzPath("check \x1b]52;c;eA==\x07 \r\n\x9b \xc2\x9b \xff");
  mkdir(dir.c_str(), 0755);
  std::string formats;
  for (const char* m = masks; *m != '\0'; ++m) formats += "[F" + std::to_string(m - masks) + "]\r\nMASK=" + *m + "\r\n";
  FuzzWriteFile(dir + "/ZORV.FMT", formats);
  FuzzWriteFile(dir + "/ZORV.CFG", input);
  CommandLine commandLine;
  std::string out, err;
  int code = RunCommandLine({"--check", dir}, commandLine, out, err);
  if (chdir(FuzzWorkDir().c_str()) != 0) FuzzFail("cannot enter the work directory");
  if (code < 0 || code > 2 || !err.empty()) FuzzFail("--check ended otherwise than documented", std::to_string(code) + " " + err);
  if (!HarmlessOnATerminal(out)) FuzzFail("--check prints a byte that drives a terminal", Escaped(out));
}

size_t LineCount(std::string_view text) {
  size_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzResetSystem();
  ToolkitInit();
  SetTextMode(3);
  screenRows = consoleWindow.bottom;
  formatTable.maskSet = SetOfText(maskLists[data[0] % maskListCount]);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string first = FuzzPath("ZORV.CFG");
  const std::string second = FuzzPath("SAVED.CFG");
  FuzzWriteFile(first, input);
  Read(first);
  Snapshot read1{settings, playerTable};
  std::vector<std::string> lines1 = ConfigLines();
  for (const std::string& l : lines1)
    if (l.size() > 255 || l.find_first_of("\r\n\x1A") != std::string::npos)
      FuzzFail("a written line that cannot be read back as one line", Escaped(l));

  ReadChecked(first, lines1, LineCount(input));

  FuzzWriteFile(second, Joined(lines1));
  Read(second);
  CompareRoundTrip(read1);
  std::vector<std::string> lines2 = ConfigLines();

  FuzzWriteFile(second, Joined(lines2));
  Read(second);
  std::vector<std::string> lines3 = ConfigLines();
  if (lines3 != lines2) {
    for (size_t i = 0; i < lines2.size() && i < lines3.size(); ++i)
      if (lines2[i] != lines3[i]) FuzzFail("the written file is not a fixed point", Escaped(lines2[i]) + " became " + Escaped(lines3[i]));
    FuzzFail("the written file is not a fixed point: its length changed");
  }
  // A saved file reads as written, but for what the save itself cannot keep: a start path
  // that names no directory, and an empty mask or player path, which read as the defaults.
  ReadChecked(second, lines3, lines3.size());
  for (const std::string& f : findings) {
    bool startPath = f.find("START_PATH '") != std::string::npos &&
                     f.find("names no directory") != std::string::npos;
    bool emptyDefault = f.find(": empty FILEMASK reads as M") != std::string::npos ||
                        f.find(": empty PLAYER reads as HUX.EXE") != std::string::npos;
    if (!startPath && !emptyDefault) FuzzFail("a finding in a saved file", f);
  }
  CheckOutputIsHarmless(input, maskLists[data[0] % maskListCount]);
  ResetFormats();
  return 0;
}
