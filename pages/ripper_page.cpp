// The Ripper setup page: the sample ripper's sound device, port, DMA channel and sample
// directory, edited in place in settings.
#include <cstdint>
#include <string>

#include "pages/field_editors.h"
#include "pages/page_cells.h"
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

// The field numbers, in visiting order.
enum RipperField : uint8_t { deviceField = 1, portField, dmaField, sampleDirField };

// One for each field, in the same order; drawn in that order too.
constexpr PageCell ripperCells[sampleDirField] = {
    {12, "RIPPER DEVICE", 4, 19, 19},
    {12, "RIPPER PORT", 40, 53, 5},
    {12, "RIPPER DMA", 60, 72, 4},
    {14, "SAMPLE DIR", 4, 16, 60},
};

const PageCell& CellOf(int field) { return ripperCells[field - 1]; }

// The digits of the port and of the DMA channel are edited in fields narrower than their cells.
constexpr uint8_t portDigitsWidth = 4;
constexpr uint8_t dmaDigitsWidth = 3;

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
  const PageCell& cell = CellOf(deviceField);
  ShowCursor(false);
  MoveCursor(cell.valueColumn, cell.row);
  CharSet exits = SetOf({keyEnter, keyEscape});
  for (const DeviceLetter& d : deviceLetters) Include(exits, d.letter);
  do {
    GetKey(lastKey, exits, CharSet{}, waitForKey, screenRows, upperCaseKeys);
    for (const DeviceLetter& d : deviceLetters)
      if (!lastKey.extended && lastKey.code == d.letter) settings.ripperDevice = d.device;
    WriteAt(cell.valueColumn, cell.row, RipperDeviceName(settings.ripperDevice));
  } while (lastKey.code != keyEnter && lastKey.code != keyEscape);
}

// The typed decimal digits are read as hexadecimal digits: "330" gives 330h. A text that is
// not a number counts as 65535 and so gives 8F35h.
void PortField() {
  const PageCell& cell = CellOf(portField);
  BoundedString scratch(70, PortText());
  DigitField(scratch, cell.valueColumn, cell.row, portDigitsWidth);
  if (!StoringKey()) return;
  const uint16_t v = uint16_t(TextToInt(scratch.text));
  settings.ripperPort = uint16_t(uint16_t((v / 100) * 256) + ((v % 100) / 10) * 16 + v % 10);
}

// The channel keeps the low 8 bits of the number: "300" gives 44, an empty text 255.
void DmaField() {
  const PageCell& cell = CellOf(dmaField);
  BoundedString scratch(70, IntToText(settings.ripperDma));
  DigitField(scratch, cell.valueColumn, cell.row, dmaDigitsWidth);
  if (StoringKey()) settings.ripperDma = uint8_t(TextToInt(scratch.text));
}

void RunRipperField(int field) {
  const PageCell& cell = CellOf(field);
  switch (field) {
    case deviceField: DeviceField(); break;
    case portField: PortField(); break;
    case dmaField: DmaField(); break;
    default: TextFieldA(cell.valueColumn, cell.row, cell.width, settings.ripperDir); break;
  }
}

} // namespace

const DeviceLetter deviceLetters[6] = {
    {'B', deviceSpeaker}, {'D', deviceDac}, {'T', deviceTandy},
    {'S', deviceSoundBlaster}, {'P', devicePas}, {'G', deviceGus},
};

void RipperSetupPage() {
  OpenWindow(2, 10, 78, 16, "[ RIPPER SETUP ]", FrameDouble, attrWhiteOnBlue, attrWhiteOnBlue);
  DrawPageCells(ripperCells);
  currentAttr = attrBlackOnGrey;
  WriteAt(CellOf(deviceField).valueColumn, CellOf(deviceField).row,
          RipperDeviceName(settings.ripperDevice));
  WriteAt(CellOf(portField).valueColumn, CellOf(portField).row, PortText());
  WriteAt(CellOf(dmaField).valueColumn, CellOf(dmaField).row, IntToText(settings.ripperDma));
  WriteInWindow(CellOf(sampleDirField).valueColumn, CellOf(sampleDirField).row,
                settings.ripperDir.text);
  ShowCursor(false);

  int field = deviceField;
  for (;;) {
    RunRipperField(field);
    const bool normal = !lastKey.extended;
    if (normal && lastKey.code == keyEnter) field = field == sampleDirField ? deviceField : field + 1;
    if (normal && (lastKey.code == keyLineFeed || lastKey.code == keyEscape)) break;
  }
  HideCursor();
  CloseWindow();
}
