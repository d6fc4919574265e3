#pragma once
// A terminal screen for the writer's tests: the bytes the writer sends are applied to a grid
// of cells, as a terminal of the xterm kind draws them (what the tests' codes send: cursor
// address, column address, erase, repeat, SGR colours, the line-drawing set, clear), so that
// a test compares what the terminal shows with screen memory, not bytes with bytes. Like the
// terminals that are not what TERM says, it may know no repeat, or repeat only ASCII.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "terminal/colours.h"
#include "terminal/found_modes.h"
#include "terminal/output.h"

enum GridRepeats { gridRepeatsNone, gridRepeatsAscii, gridRepeatsAll };

struct GridCell {
  std::string glyph = " ";
  bool lineDrawing = false;
  CellLook look;
};

struct TerminalGrid {
  int rows = 25, columns = 80;
  GridRepeats repeats = gridRepeatsAll;
  std::vector<GridCell> cells = std::vector<GridCell>(size_t(rows * columns));
  int row = 0, column = 0;
  bool wrapPending = false;
  CellLook look;
  bool lineDrawing = false;
  GridCell last; // the last character drawn, which the repeat repeats
  std::vector<PositionReport> reports; // answers to cursor position requests

  GridCell& At(int r, int c) { return cells[size_t(r * columns + c)]; }

  void Print(const GridCell& cell) {
    if (wrapPending) {
      wrapPending = false;
      column = 0;
      if (row + 1 < rows) ++row;
    }
    At(row, column) = cell;
    last = cell;
    if (column + 1 < columns) ++column;
    else wrapPending = true;
  }

  void Sgr(const std::vector<int>& params) {
    for (int p : params) {
      if (p == 0) look = CellLook{};
      else if (p == 1) look.bold = true;
      else if (p == 4) look.underline = true;
      else if (p == 7) look.reverse = true;
      else if (p >= 30 && p <= 37) look.fg = p - 30;
      else if (p >= 90 && p <= 97) look.fg = p - 90 + 8;
      else if (p >= 40 && p <= 47) look.bg = p - 40;
    }
  }

  // ESC [ params final: returns the bytes used.
  size_t Csi(const std::string& in, size_t at) {
    size_t i = at + 2;
    bool isPrivate = i < in.size() && in[i] == '?';
    if (isPrivate) ++i;
    std::vector<int> params;
    std::string number;
    for (; i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'); ++i) {
      if (in[i] == ';') {
        params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
        number.clear();
      } else {
        number += in[i];
      }
    }
    params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
    char final = in[i];
    int first = params[0] > 0 ? params[0] : 1;
    if (isPrivate) return i + 1 - at; // modes, cursor visibility
    wrapPending = false;
    if (final == 'H') {
      row = first - 1;
      column = (params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1;
    } else if (final == 'G') {
      column = first - 1;
    } else if (final == 'X') {
      for (int c = column; c < column + first && c < columns; ++c) At(row, c) = GridCell{};
    } else if (final == 'J') {
      for (GridCell& cell : cells) cell = GridCell{}; // no erase in the current colours
    } else if (final == 'n' && params[0] == 6) {
      reports.push_back({row + 1, column + 1});
    } else if (final == 'm') {
      Sgr(params);
    } else if (final == 'b') {
      bool plain = last.glyph.size() == 1 && !last.lineDrawing;
      if (repeats == gridRepeatsAll || (repeats == gridRepeatsAscii && plain)) {
        GridCell again = last;
        for (int n = 0; n < first; ++n) Print(again);
      }
    }
    return i + 1 - at;
  }

  void Feed(const std::string& in) {
    size_t i = 0;
    while (i < in.size()) {
      unsigned char c = uint8_t(in[i]);
      if (c == 0x1b && i + 1 < in.size() && in[i + 1] == '[') {
        i += Csi(in, i);
      } else if (c == 0x1b && i + 2 < in.size() && in[i + 1] == '(') {
        lineDrawing = in[i + 2] == '0';
        i += 3;
      } else if (c < 0x20) {
        ++i; // the writer sends no other control characters to these codes
      } else {
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        GridCell cell;
        cell.glyph = in.substr(i, length);
        cell.lineDrawing = lineDrawing;
        cell.look = look;
        Print(cell);
        i += length;
      }
    }
  }

  // Whether rows 0..shownRows-1 show screen memory as the writer's codes draw it; where
  // not, what differs first.
  std::string Differs(const OutputCodes& codes, const uint8_t* screen, int shownRows) {
    for (int r = 0; r < shownRows; ++r)
      for (int c = 0; c < screenColumns; ++c) {
        uint32_t offset = uint32_t(r * screenColumns + c) * 2;
        CellLook want = AttributeLook(screen[offset + 1], codes.colours);
        std::string glyph = want.hidden ? " " : codes.glyph[screen[offset]];
        bool lineDrawing = !want.hidden && codes.glyphLineDrawing[screen[offset]];
        want.hidden = false;
        const GridCell& got = At(r, c);
        if (got.glyph != glyph || got.lineDrawing != lineDrawing || !(got.look == want))
          return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                 ": '" + got.glyph + "' instead of '" + glyph + "'";
      }
    return "";
  }
};
