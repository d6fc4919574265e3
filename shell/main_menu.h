#pragma once
#include <cstdint>

extern uint8_t menuRow; // the row of the highlighted menu item: 9, 11, 13, 15 or 17
void MainMenu();
// Told as the menu starts and ends (item 0) and as each page it opens starts and ends (items
// 1-4, open true, then false): the key-stream fuzz target checks the window stack there.
// Not set in the program.
extern void (*menuHook)(int item, bool open);
