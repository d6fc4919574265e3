#pragma once
// The labelled value cells that the pages lay out in their windows, the window around them,
// and the walk through a page's fields.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/bounded_string.h"

// The setting that a cell shows and its field edits, of one of three kinds. A cell without a
// setting is shown and edited by its page's own procedures.
enum CellKind : uint8_t {
  cellOwn,    // no setting: the page shows and edits the value itself
  cellSwitch, // flag: "TRUE " or "FALSE", edited with BooleanField
  cellPath,   // path: its text, edited with TextFieldA
  cellNumber, // number: its decimal digits, edited with NumberField
};
struct CellSetting {
  CellKind kind = cellOwn;
  bool* flag = nullptr;
  BoundedString* path = nullptr;
  uint16_t* number = nullptr;
  constexpr CellSetting() = default;
  constexpr CellSetting(bool* setting) : kind(cellSwitch), flag(setting) {}
  constexpr CellSetting(BoundedString* setting) : kind(cellPath), path(setting) {}
  constexpr CellSetting(uint16_t* setting) : kind(cellNumber), number(setting) {}
};

// One value of a page: its label at (labelColumn, row), its value cell of width cells from
// (valueColumn, row), and the setting it shows. A page's cells stand in the order in which
// they are drawn and their fields visited.
struct PageCell {
  uint8_t row;
  std::string_view label;
  uint8_t labelColumn;
  uint8_t valueColumn;
  uint8_t width;
  CellSetting setting = {};
};

// Opens the window of a page whose values stand on rows firstRow to lastRow: columns 2 to 78,
// from two rows above the first to two below the last, double-framed, white on blue.
void OpenPageWindow(std::string_view title, uint8_t firstRow, uint8_t lastRow);
void OpenPageWindow(std::string_view title, std::span<const PageCell> cells);
// Switches the cursor off and closes the page's window.
void ClosePageWindow();

// Writes each label in the window's colour and paints each value cell black on grey, in
// the order given; currentAttr is left at the window's colour.
void DrawPageCells(std::span<const PageCell> cells);
// Writes the value of each cell that has a setting into its cell, black on grey, cut at the
// window's right edge; currentAttr is left black on grey.
void ShowCellValues(std::span<const PageCell> cells);
// Edits a cell's setting with the field editor of its kind; lastKey holds the key that ended
// it. A cell without a setting has no field here.
void RunCellField(const PageCell& cell);

// Walks a page's fields from the first: runField edits field n (0 to fieldCount - 1) and
// leaves the key that ended it in lastKey. Enter moves to the next field, after the last back
// to the first; LF and Escape end the walk; any other key opens the same field again.
void WalkFields(int fieldCount, void (*runField)(int field));

// The place of the cell with the given label, for a field that its page edits itself.
consteval int CellNamed(std::span<const PageCell> cells, std::string_view label) {
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i].label == label) return int(i);
  throw "no cell with that label";
}

// What a page relies on, tested as its table is compiled: the cells at the places own (those
// the page edits itself) have no setting, and every other cell has one.
consteval bool CellsHold(std::span<const PageCell> cells, std::initializer_list<int> own = {}) {
  for (size_t i = 0; i < cells.size(); ++i) {
    bool isOwn = false;
    for (int n : own) isOwn = isOwn || size_t(n) == i;
    if ((cells[i].setting.kind == cellOwn) != isOwn) return false;
  }
  return !cells.empty();
}
