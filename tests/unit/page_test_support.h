#pragma once
// Shared by the page tests: the scripted machine and its key scripts (key_script.h), readable
// dumps of the settings and the player table so that a whole record is compared at once, and
// the layout of a page's cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "key_script.h"
#include "platform/char_set.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "settings/config_keys.h"
#include "settings/settings_store.h"
#include "tui/text_screen.h"

inline std::string MaskLetters(const CharSet& set) {
  std::string s;
  for (int c = 0; c <= 255; ++c)
    if (InSet(set, uint8_t(c))) s += char(c);
  return s;
}

// Every setting of the key table, one line each as "KEY=value".
inline std::string Describe(const Settings& s) {
  std::string d;
  for (const ConfigKeyRow& row : configKeys) {
    const ConfigField& f = row.field;
    if (f.text) d += std::string(row.name) + "=" + (s.*f.text).text + "\n";
    if (f.flag) d += std::string(row.name) + (s.*f.flag ? "=TRUE\n" : "=FALSE\n");
    if (f.number) d += std::string(row.name) + "=" + std::to_string(s.*f.number) + "\n";
    if (f.byte) d += std::string(row.name) + "=" + std::to_string(s.*f.byte) + "\n";
  }
  return d;
}

inline std::string Describe(const PlayerConfig& p) {
  return "[" + p.name.text + "] mask=" + MaskLetters(p.fileMask) + " options=" + p.options.text +
         " list=" + (p.listFile ? "TRUE" : "FALSE") + " path=" + p.playerPath.text + "\n";
}

// Every slot, so that a slot left behind by a deletion is compared too.
inline std::string Describe(const PlayerTable& t) {
  std::string d = "count=" + std::to_string(t.count) + "\n";
  for (int i = 1; i <= playerSlots; ++i) d += std::to_string(i) + " " + Describe(t.entries[i]);
  return d;
}

// The attribute of every cell from (column, row) on for count cells, when they all agree;
// otherwise -1.
inline int RunAttr(uint8_t column, uint8_t row, int count) {
  const uint8_t first = CellAttr(column, row);
  for (int i = 1; i < count; ++i)
    if (CellAttr(uint8_t(column + i), row) != first) return -1;
  return first;
}

// The cursor as the BIOS has it, 1-based, and whether it shows.
inline int CursorColumnOnScreen() { return video.cursorColumn + 1; }
inline int CursorRowOnScreen() { return video.cursorRow + 1; }
inline bool CursorShown() { return !BiosCursorHidden(); }

// One labelled value cell of a page: the label in the window's colour, the value cell in
// black on grey over its whole width with the value in it, and the window's colour on
// both sides of the cell.
struct LayoutCell {
  uint8_t row, labelColumn;
  std::string label;
  uint8_t valueColumn, width;
  std::string value;
};

inline void ExpectLayout(std::initializer_list<LayoutCell> cells) {
  for (const LayoutCell& c : cells) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ScreenText(c.labelColumn, c.row, uint8_t(c.label.size())), c.label);
    EXPECT_EQ(RunAttr(c.labelColumn, c.row, int(c.label.size())), 0x1F);
    EXPECT_EQ(ScreenText(c.valueColumn, c.row, c.width),
              c.value + std::string(c.width - c.value.size(), ' '));
    EXPECT_EQ(RunAttr(c.valueColumn, c.row, c.width), 0x70);
    EXPECT_EQ(CellAttr(uint8_t(c.valueColumn - 1), c.row), 0x1F);
    EXPECT_EQ(CellAttr(uint8_t(c.valueColumn + c.width), c.row), 0x1F);
  }
}
