// The Archivers page: a use switch and a program path for each archiver, one per row.
// UNZIP has no switch of its own; its row shows the ZIP switch a second time.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "pages/field_editors.h"
#include "pages/page_cells.h"
#include "pages/pages.h"
#include "platform/console.h"
#include "settings/settings_store.h"
#include "platform/bounded_string.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {

struct ArchiverRow {
  std::string_view name;
  bool* use;
  BoundedString* path;
  bool switchVisited; // false for UNZIP, whose switch cell is never entered
};

constexpr uint8_t firstArchiverRow = 8;
constexpr uint8_t nameColumn = 4;
constexpr size_t nameWidth = 6; // names right-aligned
constexpr uint8_t switchColumn = 12;
constexpr uint8_t switchWidth = 5;
constexpr uint8_t pathLabelColumn = 19;
constexpr uint8_t pathColumn = 25;
constexpr uint8_t pathWidth = 51;

constexpr ArchiverRow archiverRows[] = {
    {"ARJ", &settings.useArj, &settings.arjPath, true},
    {"ZIP", &settings.useZip, &settings.zipPath, true},
    {"UNZIP", &settings.useZip, &settings.unzipPath, false},
    {"LHA", &settings.useLha, &settings.lhaPath, true},
    {"SQZ", &settings.useSqz, &settings.sqzPath, true},
    {"LIMIT", &settings.useLimit, &settings.limitPath, true},
    {"HA", &settings.useHa, &settings.haPath, true},
    {"ZOO", &settings.useZoo, &settings.zooPath, true},
    {"HYPER", &settings.useHyper, &settings.hyperPath, true},
    {"RAR", &settings.useRar, &settings.rarPath, true},
    {"UC2", &settings.useUc2, &settings.uc2Path, true},
    {"HPACK", &settings.useHpack, &settings.hpackPath, true},
    {"PAK", &settings.usePak, &settings.pakPath, true},
};

constexpr int archiverCount = int(std::size(archiverRows));

// One field of the visiting order: the switch or the path of a row.
struct ArchiverField {
  int row; // index into archiverRows
  bool isSwitch;
};

// A path field on every row, a switch field on every row whose switch is visited.
constexpr int CountArchiverFields() {
  int n = 0;
  for (const ArchiverRow& archiver : archiverRows) n += archiver.switchVisited ? 2 : 1;
  return n;
}
constexpr int archiverFieldCount = CountArchiverFields();

ArchiverField ArchiverFieldAt(int index) {
  int n = 0;
  for (int r = 0; r < archiverCount; ++r) {
    if (archiverRows[r].switchVisited) {
      if (n == index) return {r, true};
      ++n;
    }
    if (n == index) return {r, false};
    ++n;
  }
  return {0, true};
}

std::string RightAligned(std::string_view text, size_t width) {
  return std::string(width - text.size(), ' ') + std::string(text);
}

void RunArchiverField(int index) {
  const ArchiverField field = ArchiverFieldAt(index);
  const ArchiverRow& archiver = archiverRows[field.row];
  const uint8_t row = uint8_t(firstArchiverRow + field.row);
  if (field.isSwitch)
    BooleanField(switchColumn, row, *archiver.use);
  else
    TextFieldA(pathColumn, row, pathWidth, *archiver.path);
  // A row that shares the switch (UNZIP, ZIP's) shows it as it is now stored, whatever ended
  // the field.
  if (!field.isSwitch) return;
  for (int r = 0; r < archiverCount; ++r)
    if (r != field.row && archiverRows[r].use == archiver.use)
      WriteAt(switchColumn, uint8_t(firstArchiverRow + r), BoolText(*archiver.use));
}

} // namespace

void ArchiversPage() {
  OpenPageWindow("[ ARCHIVERS ]", firstArchiverRow, uint8_t(firstArchiverRow + archiverCount - 1));
  currentAttr = attrWhiteOnBlue;
  for (int r = 0; r < archiverCount; ++r) {
    const uint8_t row = uint8_t(firstArchiverRow + r);
    FillAttr(switchColumn, row, switchWidth, attrBlackOnGrey);
    WriteAt(pathLabelColumn, row, "PATH");
    FillAttr(pathColumn, row, pathWidth, attrBlackOnGrey);
  }
  for (int r = 0; r < archiverCount; ++r)
    WriteAt(nameColumn, uint8_t(firstArchiverRow + r), RightAligned(archiverRows[r].name, nameWidth));
  currentAttr = attrBlackOnGrey;
  for (int r = 0; r < archiverCount; ++r) {
    const uint8_t row = uint8_t(firstArchiverRow + r);
    WriteAt(switchColumn, row, BoolText(*archiverRows[r].use));
    WriteInWindow(pathColumn, row, archiverRows[r].path->text);
  }
  ShowCursor(false);
  WalkFields(archiverFieldCount, RunArchiverField);
  ClosePageWindow();
}
