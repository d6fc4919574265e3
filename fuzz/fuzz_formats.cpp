// ZORV.FMT reading: any bytes at all are read without a crash or a hang; a file the program
// cannot work with ends it through its own exit path with one of its two messages; a file it
// accepts leaves a table of 1..capacity formats whose mask letters are all different.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
#include "settings/reading_findings.h"
#include "shell/startup.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {
int Members(const CharSet& set) {
  int n = 0;
  for (int v = 0; v < 256; ++v) n += InSet(set, uint8_t(v));
  return n;
}

void CheckTable(std::string_view input) {
  const FormatTable& t = formatTable;
  if (t.count < 1 || t.count > formatCapacity)
    FuzzFail("format count out of range", std::to_string(t.count));
  if (Members(t.maskSet) != t.count) FuzzFail("maskSet does not hold one letter per format");
  for (int k = 1; k <= t.count; ++k) {
    const FormatDef& e = t.entries[k];
    if (!InSet(t.maskSet, e.mask)) FuzzFail("a format's mask letter is missing from maskSet");
    if (e.name.Empty() || e.name.Length() > 20 || e.name.capacity != 20)
      FuzzFail("format name empty or over its capacity", Escaped(e.name.text));
    if (e.format.Length() > 3 || e.format.capacity != 3)
      FuzzFail("format text over its capacity", Escaped(e.format.text));
    // Every stored name was written in the file right after a "[".
    if (input.find("[" + e.name.text) == std::string_view::npos)
      FuzzFail("a format name that the file does not hold", Escaped(e.name.text));
  }
}
int fatalFindings = 0;
void CountFinding(const std::string&, int, const std::string& message, FindingKind kind) {
  if (kind == findingFatal) ++fatalFindings;
  if (kind == findingUnread) FuzzFail("a regular file reported as not read", message);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzResetSystem();
  ToolkitInit();
  SetTextMode(3);
  screenRows = consoleWindow.bottom;
  formatFilePath = FuzzPath("ZORV.FMT");
  FuzzWriteFile(formatFilePath, input);
  // A key for an error box, should one appear; a regular file should never show one.
  ScriptKey(27);
  bool ended = false;
  try {
    ReadFormats();
  } catch (const ProgramEnd& end) {
    ended = true;
    if (end.exitCode != 1) FuzzFail("a fatal format finding with an exit code other than 1",
                                    std::to_string(end.exitCode) + " " + end.message);
    // The message is the console's line at the top-left corner.
    std::string shown = ScreenText(1, 1, 21);
    if (shown != "No formats supported!" && shown != "Format mask conflict!")
      FuzzFail("a fatal format finding without its message", Escaped(ScreenRowText(1)));
    if (shown == "No formats supported!" && formatTable.count != 0)
      FuzzFail("no formats reported while the table holds some");
  } catch (const ScriptExhausted&) {
    FuzzFail("the reader waited for more keys than one error box needs");
  }
  if (ScriptRemaining() != 1) FuzzFail("an error box while reading a regular file");
  if (pendingIoStatus != 0) FuzzFail("the input/output status left pending after reading");
  if (openWindowCount != 0) FuzzFail("a window left open by the reader");
  if (screenStoresClipped != 0) FuzzFail("a store outside screen memory");
  if (!ended) CheckTable(input);
  else if (input.find('[') == std::string_view::npos && formatTable.count != 0)
    FuzzFail("formats stored from a file without a section line");
  if (input.find('[') == std::string_view::npos && !ended)
    FuzzFail("a file without a section line was accepted");

  // The same read with a finding sink that collects (--check): the same table, and a fatal finding
  // exactly when the program ends.
  const uint8_t count = formatTable.count;
  const CharSet maskSet = formatTable.maskSet;
  ResetFormats();
  fatalFindings = 0;
  findingSink = CountFinding;
  bool endedChecked = false;
  try {
    ReadFormats();
  } catch (const ProgramEnd&) {
    endedChecked = true;
  }
  findingSink = NoFindings;
  if (endedChecked != ended) FuzzFail("the finding sink changed whether the program ends");
  if (fatalFindings != (ended ? 1 : 0)) FuzzFail("a fatal end without its one finding");
  if (!ended && (formatTable.count != count || !(formatTable.maskSet == maskSet)))
    FuzzFail("the finding sink changed the formats read");
  ResetFormats();
  return 0;
}
