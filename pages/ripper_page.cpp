// The Ripper setup page: the sample ripper's sound device, port, DMA channel and sample
// directory, edited in place in settings.
#include <cstdint>
#include <string>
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

struct RipperCell {
  uint8_t row;
  std::string_view label;
  uint8_t labelColumn;
  uint8_t valueColumn;
  uint8_t width;
};

// In drawing order; the fields are visited in the same order.
constexpr RipperCell ripperCells[4] = {
    {12, "RIPPER DEVICE", 4, 19, 19},
    {12, "RIPPER PORT", 40, 53, 5},
    {12, "RIPPER DMA", 60, 72, 4},
    {14, "SAMPLE DIR", 4, 16, 60},
};

// The port shows as the last three of its four hexadecimal digits (220h as "220").
std::string PortText() { return HexWord(settings.ripperPort).substr(1, 3); }

bool StoringKey() { return !lastKey.extended && (lastKey.code == keyEnter || lastKey.code == keyLineFeed); }

// Edits digits in place at (column, row); the caller stores on Enter or LF.
void DigitField(BoundedString& scratch, uint8_t column, uint8_t row, uint8_t width) {
  LineEdit(scratch, column, row, width, SetRange('0', '9'), upperCaseTyped,
           SetOf({keyEnter, keyLineFeed, keyEscape}), CharSet{}, lastKey, screenRows, upperCaseKeys);
}

// A device letter takes effect at once; only Enter and Escape end the field, so LF is ignored
// here. Adlib has no letter: it can come only from the configuration file.
void DeviceField() {
  const RipperCell& cell = ripperCells[0];
  ShowCursor(false);
  MoveCursor(cell.valueColumn, cell.row);
  const CharSet exits = SetOf({keyEnter, keyEscape, 'B', 'D', 'G', 'P', 'S', 'T'});
  do {
    GetKey(lastKey, exits, CharSet{}, waitForKey, screenRows, upperCaseKeys);
    switch (lastKey.code) {
      case 'B': settings.ripperDevice = deviceSpeaker; break;
      case 'D': settings.ripperDevice = deviceDac; break;
      case 'T': settings.ripperDevice = deviceTandy; break;
      case 'S': settings.ripperDevice = deviceSoundBlaster; break;
      case 'P': settings.ripperDevice = devicePas; break;
      case 'G': settings.ripperDevice = deviceGus; break;
      default: break;
    }
    WriteAt(cell.valueColumn, cell.row, RipperDeviceName(settings.ripperDevice));
  } while (lastKey.code != 13 && lastKey.code != 27);
}

// The typed decimal digits are read as hexadecimal digits: "330" gives 330h. A text that is
// not a number counts as 65535 and so gives 8F35h.
void PortField() {
  const RipperCell& cell = ripperCells[1];
  BoundedString scratch(70, PortText());
  DigitField(scratch, cell.valueColumn, cell.row, 4);
  if (!StoringKey()) return;
  const uint16_t v = uint16_t(TextToInt(scratch.text));
  settings.ripperPort = uint16_t(uint16_t((v / 100) * 256) + ((v % 100) / 10) * 16 + v % 10);
}

// The channel keeps the low 8 bits of the number: "300" gives 44, an empty text 255.
void DmaField() {
  const RipperCell& cell = ripperCells[2];
  BoundedString scratch(70, IntToText(settings.ripperDma));
  DigitField(scratch, cell.valueColumn, cell.row, 3);
  if (StoringKey()) settings.ripperDma = uint8_t(TextToInt(scratch.text));
}

void RunRipperField(int field) {
  if (field == 1)
    DeviceField();
  else if (field == 2)
    PortField();
  else if (field == 3)
    DmaField();
  else
    TextFieldA(ripperCells[3].valueColumn, ripperCells[3].row, 60, settings.ripperDir);
}

} // namespace

void RipperSetupPage() {
  OpenWindow(2, 10, 78, 16, "[ RIPPER SETUP ]", FrameDouble, attrWhiteOnBlue, attrWhiteOnBlue);
  currentAttr = attrWhiteOnBlue;
  for (const RipperCell& cell : ripperCells) {
    WriteAt(cell.labelColumn, cell.row, cell.label);
    FillAttr(cell.valueColumn, cell.row, cell.width, attrBlackOnGrey);
  }
  currentAttr = attrBlackOnGrey;
  WriteAt(ripperCells[0].valueColumn, ripperCells[0].row, RipperDeviceName(settings.ripperDevice));
  WriteAt(ripperCells[1].valueColumn, ripperCells[1].row, PortText());
  WriteAt(ripperCells[2].valueColumn, ripperCells[2].row, IntToText(settings.ripperDma));
  WriteInWindow(ripperCells[3].valueColumn, ripperCells[3].row, settings.ripperDir.text);
  ShowCursor(false);

  int field = 1;
  for (;;) {
    RunRipperField(field);
    const bool normal = !lastKey.extended;
    if (normal && lastKey.code == keyEnter) field = field == 4 ? 1 : field + 1;
    if (normal && (lastKey.code == keyLineFeed || lastKey.code == keyEscape)) break;
  }
  HideCursor();
  CloseWindow();
}
