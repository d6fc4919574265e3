#pragma once
// The terminal host: the emulated PC shown on the user's terminal through ncursesw, its
// keyboard and mouse read from the terminal in raw mode.
#include <string>

// Whether there is a terminal to draw on: standard input and output are terminals and TERM
// is set. reason gets one line saying what is missing. Whether terminfo knows TERM and it
// can place the cursor is judged by StartTerminalHost, which reads terminfo once, or, for
// the key test, by TerminfoUsable.
bool TerminalUsable(std::string& reason);
bool TerminfoUsable(std::string& reason);

// Takes over the terminal and makes the terminal host the PC's host: the PC starts blank,
// in mode 3 with colours, mode 7 without. reason gets one line when it cannot start.
bool StartTerminalHost(std::string& reason);

// Restores the terminal (the one restore procedure), then prints what the system wrote to
// its console since the last mode set, so that it stays visible: the screen rows above
// the cursor, trailing blanks trimmed, in colour where the terminal has colours.
void StopTerminalHost();

// The line shown while the terminal is smaller than the screen.
std::string TooSmallNotice(int columns, int rows, int neededColumns, int neededRows);
