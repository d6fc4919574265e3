// The labels and value cells of a page, its window, and the walk through its fields.
#include "pages/page_cells.h"

#include <algorithm>

#include "pages/field_editors.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

void OpenPageWindow(std::string_view title, uint8_t firstRow, uint8_t lastRow) {
  // The rows are bytes, so firstRow must be at least 2 or the top wraps round. Archiver rows 8 to
  // 20 give a window from row 6 to row 22.
  OpenWindow(2, uint8_t(firstRow - 2), 78, uint8_t(lastRow + 2), title, FrameDouble,
             attrWhiteOnBlue, attrWhiteOnBlue);
}

void OpenPageWindow(std::string_view title, std::span<const PageCell> cells) {
  // The cells may stand in any row order but must not be empty, since both results are
  // dereferenced. Player rows 11 to 15 open rows 9 to 17.
  const auto [top, bottom] = std::minmax_element(
      cells.begin(), cells.end(), [](const PageCell& a, const PageCell& b) { return a.row < b.row; });
  OpenPageWindow(title, top->row, bottom->row);
}

void ClosePageWindow() {
  HideCursor();
  CloseWindow();
}

void DrawPageCells(std::span<const PageCell> cells) {
  currentAttr = attrWhiteOnBlue;
  for (const PageCell& cell : cells) {
    WriteAt(cell.labelColumn, cell.row, cell.label);
    FillAttr(cell.valueColumn, cell.row, cell.width, attrBlackOnGrey);
  }
}

// Nothing here blanks a cell before writing, so this suits a freshly drawn page.
void ShowCellValues(std::span<const PageCell> cells) {
  currentAttr = attrBlackOnGrey;
  for (const PageCell& cell : cells) {
    const CellSetting& s = cell.setting;
    switch (s.kind) {
      case cellSwitch: WriteInWindow(cell.valueColumn, cell.row, BoolText(*s.flag)); break;
      case cellPath: WriteInWindow(cell.valueColumn, cell.row, s.path->text); break;
      case cellNumber: WriteInWindow(cell.valueColumn, cell.row, IntToText(*s.number)); break;
      case cellOwn: break;
    }
  }
}

void RunCellField(const PageCell& cell) {
  const CellSetting& s = cell.setting;
  switch (s.kind) {
    case cellSwitch: BooleanField(cell.valueColumn, cell.row, *s.flag); break;
    case cellPath: TextFieldA(cell.valueColumn, cell.row, cell.width, *s.path); break;
    case cellNumber: NumberField(cell.valueColumn, cell.row, cell.width, *s.number); break;
    // No key is read here, so lastKey would keep the previous field's key and WalkFields would act
    // on it again; a page must handle its own cells before calling this.
    case cellOwn: break;
  }
}

void WalkFields(int fieldCount, void (*runField)(int field)) {
  int field = 0;
  for (;;) {
    runField(field);
    const bool normal = !lastKey.extended;
    // With four fields, Enter on field 3 gives (3 + 1) % 4 = 0; fieldCount must not be zero.
    if (normal && lastKey.code == keyEnter) field = (field + 1) % fieldCount;
    if (normal && (lastKey.code == keyLineFeed || lastKey.code == keyEscape)) break;
  }
}
