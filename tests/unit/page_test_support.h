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
#include "settings/settings_store.h"
#include "tui/text_screen.h"

inline std::string MaskLetters(const CharSet& set) {
  std::string s;
  for (int c = 0; c <= 255; ++c)
    if (InSet(set, uint8_t(c))) s += char(c);
  return s;
}

inline std::string Describe(const Settings& s) {
  std::string d;
  auto text = [&](const char* key, const BoundedString& v) { d += std::string(key) + "=" + v.text + "\n"; };
  auto flag = [&](const char* key, bool v) { d += std::string(key) + (v ? "=TRUE\n" : "=FALSE\n"); };
  auto number = [&](const char* key, unsigned v) { d += std::string(key) + "=" + std::to_string(v) + "\n"; };
  text("TEMP", s.temp);
  text("START_PATH", s.startPath);
  flag("ALWAYS_REREAD", s.alwaysReread);
  flag("READ_ARCHIVES", s.readArchives);
  flag("USE_DESCRIPTION", s.useDescription);
  flag("ZORV_DIR", s.zorvDir);
  number("SCREENSAVER_TIMEOUT", s.screensaverTimeout);
  flag("USE_LOGFILE", s.useLogfile);
  number("RIPPER_DEVICE", s.ripperDevice);
  number("RIPPER_PORT", s.ripperPort);
  number("RIPPER_DMA", s.ripperDma);
  text("RIPPER_DIR", s.ripperDir);
  flag("USE_ARJ", s.useArj);     text("ARJ_PATH", s.arjPath);
  flag("USE_ZIP", s.useZip);     text("ZIP_PATH", s.zipPath);
  text("UNZIP_PATH", s.unzipPath);
  flag("USE_LHA", s.useLha);     text("LHA_PATH", s.lhaPath);
  flag("USE_SQZ", s.useSqz);     text("SQZ_PATH", s.sqzPath);
  flag("USE_LIMIT", s.useLimit); text("LIMIT_PATH", s.limitPath);
  flag("USE_HA", s.useHa);       text("HA_PATH", s.haPath);
  flag("USE_ZOO", s.useZoo);     text("ZOO_PATH", s.zooPath);
  flag("USE_HYPER", s.useHyper); text("HYPER_PATH", s.hyperPath);
  flag("USE_RAR", s.useRar);     text("RAR_PATH", s.rarPath);
  flag("USE_UC2", s.useUc2);     text("UC2_PATH", s.uc2Path);
  flag("USE_HPACK", s.useHpack); text("HPACK_PATH", s.hpackPath);
  flag("USE_PAK", s.usePak);     text("PAK_PATH", s.pakPath);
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
