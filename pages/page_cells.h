#pragma once
// The labelled value cells that the pages lay out in their windows.
#include <cstdint>
#include <span>
#include <string_view>

// One value of a page: its label at (labelColumn, row) and its value cell of width cells
// from (valueColumn, row).
struct PageCell {
  uint8_t row;
  std::string_view label;
  uint8_t labelColumn;
  uint8_t valueColumn;
  uint8_t width;
};

// Writes each label in the window's colour and paints each value cell black on grey, in
// the order given; currentAttr is left at the window's colour.
void DrawPageCells(std::span<const PageCell> cells);
