#pragma once
// Which of the terminal's capabilities beyond cursor moves, colours and text the program
// uses, each chosen from what the terminal has shown and from the environment, never from
// TERM alone where a wrong guess would draw a wrong screen: TERM is often the name of
// another terminal (set by a start-up file, passed on by ssh, kept from the terminal outside
// a multiplexer). docs/terminals.md has the whole table.
#include <string>

#include "terminal/found_modes.h"
#include "terminal/output.h"

// The repeat (REP) is used where the reports of the repeat probe show that the cursor moved
// over the repeated cells: after a blank, then ASCII; after a line character, every glyph.
// Until the reports come, and on a terminal that sends none, it is not used.
enum RepeatUse { repeatNone, repeatAscii, repeatAll };
RepeatUse ChooseRepeat(const FoundModes& found);
// The writer's repeat set up for that use.
void UseRepeat(OutputCodes& codes, RepeatUse use);

// What makes the line-drawing set the one smacs selects (enacs), where the writer draws
// with that set; "" where it draws in UTF-8 or the terminal has no enacs.
std::string LineDrawingSetUp(const OutputCodes& codes);

// The rows of the screen that the program's windows use: every window of a 25-row screen
// lies within rows 1-22 (only the screen saver moves over all of them), so a terminal of 22
// rows shows everything; a screen of more rows (43, 50) needs them all.
constexpr int windowRows = 22;
int RowsNeeded(int screenRows);
// The rows of the screen that a terminal of terminalRows shows (from the top).
int RowsShown(int terminalRows, int screenRows);
