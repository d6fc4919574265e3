// The Start-up page: the temporary directory, the start path, five switches and the
// screen-saver timeout, edited in place in settings.
#include <cstdint>
#include <string_view>

#include "pages/field_editors.h"
#include "pages/pages.h"
#include "platform/console.h"
#include "settings/settings_store.h"
#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "platform/key_codes.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

namespace {

struct StartupCell {
  uint8_t row;
  std::string_view label;
  uint8_t labelColumn;
  uint8_t valueColumn;
  uint8_t width;
};

// In drawing order; the fields are visited in the same order.
constexpr StartupCell startupCells[8] = {
    {10, "TEMP", 4, 10, 66},
    {12, "START PATH", 4, 16, 60},
    {14, "ALWAYS REREAD", 4, 19, 5},
    {14, "READ ARCHIVES", 26, 41, 5},
    {14, "USE ZORV DESCRIPTIONS", 48, 71, 5},
    {16, "SCAN ALL DIRECTORIES", 4, 26, 5},
    {16, "SCREENSAVER TIMEOUT", 33, 53, 3},
    {16, "USE LOGFILE", 58, 71, 5},
};

bool* StartupSwitch(int field) {
  switch (field) {
    case 3: return &settings.alwaysReread;
    case 4: return &settings.readArchives;
    case 5: return &settings.useDescription;
    case 6: return &settings.zorvDir;
    case 8: return &settings.useLogfile;
    default: return nullptr;
  }
}

// The timeout is edited as up to three digits; an empty or unreadable text gives -1,
// which the 16-bit setting holds as 65535. 0 is taken: the saver then never starts by itself.
void TimeoutField() {
  const StartupCell& cell = startupCells[6];
  BoundedString scratch(70, IntToText(settings.screensaverTimeout));
  LineEdit(scratch, cell.valueColumn, cell.row, cell.width, SetRange('0', '9'), upperCaseTyped,
           SetOf({keyEnter, keyLineFeed, keyEscape}), CharSet{}, lastKey, screenRows, upperCaseKeys);
  if (!lastKey.extended && (lastKey.code == keyEnter || lastKey.code == keyLineFeed))
    settings.screensaverTimeout = uint16_t(TextToInt(scratch.text));
}

void RunStartupField(int field) {
  const StartupCell& cell = startupCells[field - 1];
  if (field == 1)
    TextFieldA(cell.valueColumn, cell.row, cell.width, settings.temp);
  else if (field == 2)
    TextFieldA(cell.valueColumn, cell.row, cell.width, settings.startPath);
  else if (field == 7)
    TimeoutField();
  else
    BooleanField(cell.valueColumn, cell.row, *StartupSwitch(field));
}

} // namespace

void StartupPage() {
  OpenWindow(2, 8, 78, 18, "[ START-UP ]", FrameDouble, attrWhiteOnBlue, attrWhiteOnBlue);
  currentAttr = attrWhiteOnBlue;
  for (const StartupCell& cell : startupCells) {
    WriteAt(cell.labelColumn, cell.row, cell.label);
    FillAttr(cell.valueColumn, cell.row, cell.width, attrBlackOnGrey);
  }
  currentAttr = attrBlackOnGrey;
  WriteAt(startupCells[0].valueColumn, startupCells[0].row, settings.temp.text);
  WriteInWindow(startupCells[1].valueColumn, startupCells[1].row, settings.startPath.text);
  for (int field = 3; field <= 8; ++field) {
    const StartupCell& cell = startupCells[field - 1];
    if (field == 7)
      WriteAt(cell.valueColumn, cell.row, IntToText(settings.screensaverTimeout));
    else
      WriteAt(cell.valueColumn, cell.row, BoolText(*StartupSwitch(field)));
  }
  ShowCursor(false);

  int field = 1;
  for (;;) {
    RunStartupField(field);
    const bool normal = !lastKey.extended;
    if (normal && lastKey.code == keyEnter) field = field == 8 ? 1 : field + 1;
    if (normal && (lastKey.code == keyLineFeed || lastKey.code == keyEscape)) break;
  }
  HideCursor();
  CloseWindow();
}
