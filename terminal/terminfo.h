#pragma once
// The few terminfo look-ups the terminal host makes, kept apart because terminfo's header
// defines macros (columns, lines, buttons, ...) that clash with ordinary names.
#include <string>

// Whether terminfo knows the terminal type; placesCursor tells whether the terminal can
// move its cursor to a given cell (a "dumb" terminal cannot).
bool TerminfoKnows(const char* term, int fd, bool& placesCursor);
// Makes the terminal type the current terminal for the look-ups below, without a screen
// (the key test); false when terminfo does not know it.
bool TerminfoUse(const char* term, int fd);
// A string capability of the current terminal, padding applied ("" when it has none).
std::string TerminfoString(const char* name);
// A string capability with one number filled in ("" when it has none).
std::string TerminfoWithNumber(const char* name, int number);
// The capability that moves the cursor to row, column (0-based; "" when there is none).
std::string TerminfoCursorTo(int row, int column);
