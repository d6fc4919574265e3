// The labels and value cells of a page.
#include "pages/page_cells.h"

#include "platform/console.h"
#include "tui/text_screen.h"

void DrawPageCells(std::span<const PageCell> cells) {
  currentAttr = attrWhiteOnBlue;
  for (const PageCell& cell : cells) {
    WriteAt(cell.labelColumn, cell.row, cell.label);
    FillAttr(cell.valueColumn, cell.row, cell.width, attrBlackOnGrey);
  }
}
