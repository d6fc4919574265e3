// The Ripper setup page: the sample ripper's sound device, port, DMA channel and sample
// directory, edited in place in settings.
#include <cstdint>
#include <iterator>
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
#include "tui/text_screen.h"
#include "tui/text_utils.h"

namespace {

// One for each field, in visiting order; drawn in that order too. The device, the port and
// the DMA channel are shown and edited by this page.
constexpr PageCell ripperCells[] = {
    {12, "RIPPER DEVICE", 4, 19, 19},
    {12, "RIPPER PORT", 40, 53, 5},
    {12, "RIPPER DMA", 60, 72, 4},
    {14, "SAMPLE DIR", 4, 16, 60, &settings.ripperDir},
};
constexpr int deviceField = CellNamed(ripperCells, "RIPPER DEVICE");
constexpr int portField = CellNamed(ripperCells, "RIPPER PORT");
constexpr int dmaField = CellNamed(ripperCells, "RIPPER DMA");
static_assert(CellsHold(ripperCells, {deviceField, portField, dmaField}),
              "a Ripper setup cell without its setting, or a setting on a cell of the page's own");

const PageCell& deviceCell = ripperCells[deviceField];
const PageCell& portCell = ripperCells[portField];
const PageCell& dmaCell = ripperCells[dmaField];

// The digits of the port and of the DMA channel are edited in fields narrower than their cells.
constexpr uint8_t portDigitsWidth = 4;
constexpr uint8_t dmaDigitsWidth = 3;

// The port shows as the last three of its four hexadecimal digits (220h as "220").
std::string PortText() { return HexWord(settings.ripperPort).substr(1, 3); }

// A device letter takes effect at once; only Enter and Escape end the field, so LF is ignored
// here. Adlib has no letter: it can come only from the configuration file.
void DeviceField() {
  ShowCursor(false);
  MoveCursor(deviceCell.valueColumn, deviceCell.row);
  CharSet exits = SetOf({keyEnter, keyEscape});
  for (const DeviceLetter& d : deviceLetters) Include(exits, d.letter);
  do {
    GetKey(lastKey, exits, CharSet{}, waitForKey, screenRows, upperCaseKeys);
    for (const DeviceLetter& d : deviceLetters)
      if (!lastKey.extended && lastKey.code == d.letter) settings.ripperDevice = d.device;
    WriteAt(deviceCell.valueColumn, deviceCell.row, RipperDeviceName(settings.ripperDevice));
  } while (lastKey.code != keyEnter && lastKey.code != keyEscape);
}

// The typed decimal digits are read as hexadecimal digits: "330" gives 330h. A text that is
// not a number counts as 65535 and so gives 8F35h.
void PortField() {
  BoundedString digits(70, PortText());
  DigitsField(portCell.valueColumn, portCell.row, portDigitsWidth, digits);
  if (!FieldStored()) return;
  const uint16_t v = uint16_t(TextToInt(digits.text));
  settings.ripperPort = uint16_t(uint16_t((v / 100) * 256) + ((v % 100) / 10) * 16 + v % 10);
}

// The channel keeps the low 8 bits of the number: "300" gives 44, an empty text 255.
void DmaField() {
  BoundedString digits(70, IntToText(settings.ripperDma));
  DigitsField(dmaCell.valueColumn, dmaCell.row, dmaDigitsWidth, digits);
  if (FieldStored()) settings.ripperDma = uint8_t(TextToInt(digits.text));
}

void RunRipperField(int field) {
  switch (field) {
    case deviceField: DeviceField(); break;
    case portField: PortField(); break;
    case dmaField: DmaField(); break;
    default: RunCellField(ripperCells[field]); break;
  }
}

} // namespace

const DeviceLetter deviceLetters[6] = {
    {'B', deviceSpeaker}, {'D', deviceDac}, {'T', deviceTandy},
    {'S', deviceSoundBlaster}, {'P', devicePas}, {'G', deviceGus},
};

void RipperSetupPage() {
  OpenPageWindow("[ RIPPER SETUP ]", ripperCells);
  DrawPageCells(ripperCells);
  ShowCellValues(ripperCells);
  WriteAt(deviceCell.valueColumn, deviceCell.row, RipperDeviceName(settings.ripperDevice));
  WriteAt(portCell.valueColumn, portCell.row, PortText());
  WriteAt(dmaCell.valueColumn, dmaCell.row, IntToText(settings.ripperDma));
  ShowCursor(false);
  WalkFields(int(std::size(ripperCells)), RunRipperField);
  ClosePageWindow();
}
