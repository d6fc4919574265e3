// The Start-up page: the temporary directory, the start path, five switches and the
// screen-saver timeout, edited in place in settings.
#include <cstdint>

#include "pages/field_editors.h"
#include "pages/page_cells.h"
#include "pages/pages.h"
#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

namespace {

// The field numbers, in visiting order.
enum StartupField : uint8_t {
  tempField = 1, startPathField, alwaysRereadField, readArchivesField, useDescriptionField,
  zorvDirField, timeoutField, useLogfileField,
};

// One for each field, in the same order; drawn in that order too.
constexpr PageCell startupCells[useLogfileField] = {
    {10, "TEMP", 4, 10, 66},
    {12, "START PATH", 4, 16, 60},
    {14, "ALWAYS REREAD", 4, 19, 5},
    {14, "READ ARCHIVES", 26, 41, 5},
    {14, "USE ZORV DESCRIPTIONS", 48, 71, 5},
    {16, "SCAN ALL DIRECTORIES", 4, 26, 5},
    {16, "SCREENSAVER TIMEOUT", 33, 53, 3},
    {16, "USE LOGFILE", 58, 71, 5},
};

const PageCell& CellOf(int field) { return startupCells[field - 1]; }

bool* StartupSwitch(int field) {
  switch (field) {
    case alwaysRereadField: return &settings.alwaysReread;
    case readArchivesField: return &settings.readArchives;
    case useDescriptionField: return &settings.useDescription;
    case zorvDirField: return &settings.zorvDir;
    case useLogfileField: return &settings.useLogfile;
    default: return nullptr;
  }
}

// The timeout is edited as up to three digits; an empty or unreadable text gives -1,
// which the 16-bit setting holds as 65535. 0 is taken: the saver then never starts by itself.
void TimeoutField() {
  const PageCell& cell = CellOf(timeoutField);
  BoundedString scratch(70, IntToText(settings.screensaverTimeout));
  LineEdit(scratch, cell.valueColumn, cell.row, cell.width, SetRange('0', '9'), upperCaseTyped,
           SetOf({keyEnter, keyLineFeed, keyEscape}), CharSet{}, lastKey, screenRows, upperCaseKeys);
  if (!lastKey.extended && (lastKey.code == keyEnter || lastKey.code == keyLineFeed))
    settings.screensaverTimeout = uint16_t(TextToInt(scratch.text));
}

void RunStartupField(int field) {
  const PageCell& cell = CellOf(field);
  switch (field) {
    case tempField: TextFieldA(cell.valueColumn, cell.row, cell.width, settings.temp); break;
    case startPathField: TextFieldA(cell.valueColumn, cell.row, cell.width, settings.startPath); break;
    case timeoutField: TimeoutField(); break;
    default: BooleanField(cell.valueColumn, cell.row, *StartupSwitch(field)); break;
  }
}

} // namespace

void StartupPage() {
  OpenWindow(2, 8, 78, 18, "[ START-UP ]", FrameDouble, attrWhiteOnBlue, attrWhiteOnBlue);
  DrawPageCells(startupCells);
  currentAttr = attrBlackOnGrey;
  WriteAt(CellOf(tempField).valueColumn, CellOf(tempField).row, settings.temp.text);
  WriteInWindow(CellOf(startPathField).valueColumn, CellOf(startPathField).row,
                settings.startPath.text);
  for (int field = alwaysRereadField; field <= useLogfileField; ++field) {
    const PageCell& cell = CellOf(field);
    if (field == timeoutField)
      WriteAt(cell.valueColumn, cell.row, IntToText(settings.screensaverTimeout));
    else
      WriteAt(cell.valueColumn, cell.row, BoolText(*StartupSwitch(field)));
  }
  ShowCursor(false);

  int field = tempField;
  for (;;) {
    RunStartupField(field);
    const bool normal = !lastKey.extended;
    if (normal && lastKey.code == keyEnter) field = field == useLogfileField ? tempField : field + 1;
    if (normal && (lastKey.code == keyLineFeed || lastKey.code == keyEscape)) break;
  }
  HideCursor();
  CloseWindow();
}
