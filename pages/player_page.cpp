// The Player configs page: one player entry at a time, browsed with Up and Down, appended
// with Tab (up to 50) and deleted with Ctrl-D (down to one), edited in place in playerTable.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "pages/field_editors.h"
#include "pages/page_cells.h"
#include "pages/pages.h"
#include "platform/console.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "platform/bounded_string.h"
#include "platform/char_set.h"
#include "platform/key_codes.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"

namespace {

// One for each field, in visiting order; drawn in that order too. The fields edit the shown
// record, so this page shows and edits them all itself.
constexpr PageCell playerCells[] = {
    {11, "PLAYER NAME", 4, 17, 30},
    {11, "FILEMASK", 49, 59, 17},
    {13, "OPTIONS", 4, 13, 40},
    {13, "USE LISTFILE", 57, 71, 5},
    {15, "PLAYER PATH", 4, 17, 59},
};
constexpr int nameField = CellNamed(playerCells, "PLAYER NAME");
constexpr int maskField = CellNamed(playerCells, "FILEMASK");
constexpr int optionsField = CellNamed(playerCells, "OPTIONS");
constexpr int listFileField = CellNamed(playerCells, "USE LISTFILE");
constexpr int playerPathField = CellNamed(playerCells, "PLAYER PATH");
const PageCell& nameCell = playerCells[nameField];
const PageCell& maskCell = playerCells[maskField];
const PageCell& optionsCell = playerCells[optionsField];
const PageCell& listFileCell = playerCells[listFileField];
const PageCell& pathCell = playerCells[playerPathField];

// The record number, right-aligned in two cells on the window's top frame.
constexpr uint8_t recordNumberColumn = 75;
constexpr uint8_t recordNumberRow = 9;

// Marks beside the file-mask cell, in the window's colour, where the text goes on past the
// cell's left or right edge.
constexpr uint8_t maskMoreLeftColumn = 58;
constexpr uint8_t maskMoreRightColumn = 76;
constexpr std::string_view maskMoreLeft = "\x11";  // a small left-pointing triangle
constexpr std::string_view maskMoreRight = "\x10"; // a small right-pointing triangle

uint8_t playerRecord = 1; // the record shown, 1..count
BoundedString maskScratch(70);

PlayerConfig& ShownPlayer() { return playerTable.entries[playerRecord]; }

int SetMembers(const CharSet& set) {
  int n = 0;
  for (int c = 0; c <= 255; ++c) n += InSet(set, uint8_t(c));
  return n;
}

// Shows the mask text from character offset on in the 17-cell value cell, and the marks
// beside the cell where letters lie out of view; nothing is written outside the window's
// interior, however long the text.
void ShowMaskView(std::string_view text, size_t offset) {
  WriteAt(maskCell.valueColumn, maskCell.row, Spaces(maskCell.width));
  if (offset < text.size())
    WriteAt(maskCell.valueColumn, maskCell.row, text.substr(offset, maskCell.width));
  const uint8_t saved = currentAttr;
  currentAttr = attrWhiteOnBlue;
  WriteAt(maskMoreLeftColumn, maskCell.row, offset > 0 ? maskMoreLeft : " ");
  WriteAt(maskMoreRightColumn, maskCell.row,
          text.size() > offset + maskCell.width ? maskMoreRight : " ");
  currentAttr = saved;
}

std::string RecordNumberText(uint8_t n) {
  std::string text = IntToText(n);
  return text.size() < 2 ? std::string(2 - text.size(), ' ') + text : text;
}

bool IsKey(uint8_t code) { return !lastKey.extended && lastKey.code == code; }
bool IsExtendedKey(uint8_t scan) { return lastKey.extended && lastKey.code == scan; }

// The file-mask field. It takes only mask letters of the format table, upper-cased, by the
// line editor's rules, and scrolls the text within the 17-cell cell so that a mask of more
// than 17 letters can be seen and edited whole. The text may grow to as many letters as the
// format table has (at least 17). Only Enter stores: the record's mask then holds exactly
// the characters of the text, so a deleted letter is taken out.
void MaskField() {
  maskScratch = MaskText(ShownPlayer().fileMask);
  const size_t width = maskCell.width;
  LineEditRules rules;
  rules.width = int(std::min<size_t>(
      maskScratch.capacity,
      std::max({width, size_t(SetMembers(formatTable.maskSet)), maskScratch.text.size()})));
  rules.accepted = formatTable.maskSet;
  rules.typedCase = upperCaseTyped;
  rules.exitKeys = SetOf({keyEnter, keyLineFeed, keyEscape});
  LineEditState edit;
  edit.text = maskScratch.text;
  size_t offset = 0; // first character in view
  do {
    if (edit.redraw) {
      HideCursor();
      const size_t pos = size_t(edit.pos - 1);
      const size_t extent = std::max(edit.text.size(), pos + 1);
      offset = std::min(offset, extent > width ? extent - width : 0);
      if (pos < offset) offset = pos;
      if (pos >= offset + width) offset = pos - width + 1;
      ShowMaskView(edit.text, offset);
      MoveCursor(uint8_t(maskCell.valueColumn + pos - offset), maskCell.row);
      ShowCursor(false);
      edit.redraw = false;
    }
    GetKey(lastKey, AllCodes(), AllCodes(), waitForKey, screenRows, upperCaseKeys, pasteTyped);
  } while (!LineEditKey(edit, rules, lastKey));
  HideCursor();
  if (IsKey(keyEnter)) {
    CharSet mask;
    for (char c : edit.text)
      if (c != 0) Include(mask, uint8_t(c));
    ShownPlayer().fileMask = mask;
    ShowMaskView(MaskText(mask), 0);
  }
}

void EditPlayerField(int field) {
  PlayerConfig& player = ShownPlayer();
  switch (field) {
    case nameField:
      TextFieldB(nameCell.valueColumn, nameCell.row, nameCell.width, player.name, keepTypedCase);
      break;
    case maskField: MaskField(); break;
    case optionsField:
      TextFieldB(optionsCell.valueColumn, optionsCell.row, optionsCell.width, player.options,
                 keepTypedCase);
      break;
    case listFileField: BooleanField(listFileCell.valueColumn, listFileCell.row, player.listFile); break;
    case playerPathField:
      TextFieldA(pathCell.valueColumn, pathCell.row, pathCell.width, player.playerPath);
      break;
    default: break;
  }
}

} // namespace

// Redraws the shown record and its number on the window's top frame, in the current colour.
void DrawPlayerRecord() {
  const PlayerConfig& player = ShownPlayer();
  WriteAt(recordNumberColumn, recordNumberRow, RecordNumberText(playerRecord));
  WriteAt(nameCell.valueColumn, nameCell.row, Spaces(nameCell.width));
  WriteAt(nameCell.valueColumn, nameCell.row, player.name.text);
  maskScratch = MaskText(player.fileMask);
  ShowMaskView(maskScratch.text, 0);
  WriteAt(optionsCell.valueColumn, optionsCell.row, Spaces(optionsCell.width));
  WriteAt(optionsCell.valueColumn, optionsCell.row, player.options.text);
  WriteAt(listFileCell.valueColumn, listFileCell.row, BoolText(player.listFile));
  WriteAt(pathCell.valueColumn, pathCell.row, Spaces(pathCell.width));
  WriteAt(pathCell.valueColumn, pathCell.row, player.playerPath.text);
}

namespace {

// The keys that end a field and act on the records, the field staying as it is: Up and Down
// show the record before or after, Tab appends a fresh record and shows it (up to 50), Ctrl-D
// deletes the shown one (down to one).
void RecordKey() {
  if (IsExtendedKey(scanUp)) {
    if (playerRecord > 1) {
      --playerRecord;
      DrawPlayerRecord();
    }
  } else if (IsExtendedKey(scanDown)) {
    if (playerRecord < playerTable.count) {
      ++playerRecord;
      DrawPlayerRecord();
    }
  } else if (IsKey(keyTab)) {
    if (playerTable.count < playerSlots) {
      ++playerTable.count;
      playerRecord = playerTable.count;
      ClearPlayer(ShownPlayer());
      DrawPlayerRecord();
    }
  } else if (IsKey(keyCtrlD)) {
    if (playerTable.count > 1) {
      for (int k = playerRecord; k < playerTable.count; ++k)
        playerTable.entries[k] = playerTable.entries[k + 1];
      ClearPlayer(playerTable.entries[playerTable.count]);
      --playerTable.count;
      if (playerRecord > playerTable.count) playerRecord = playerTable.count;
      DrawPlayerRecord();
    }
  }
}

void RunPlayerField(int field) {
  EditPlayerField(field);
  RecordKey();
}

} // namespace

void PlayerConfigsPage() {
  OpenPageWindow("[ PLAYER CONFIGS ]", playerCells);
  DrawPageCells(playerCells);
  currentAttr = attrBlackOnGrey;
  ShowCursor(false);
  playerRecord = 1;
  if (playerTable.count == 0) playerTable.count = 1;
  DrawPlayerRecord();
  WalkFields(int(std::size(playerCells)), RunPlayerField);
  ClosePageWindow();
}
