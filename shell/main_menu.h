#pragma once
#include <cstdint>

extern uint8_t menuRow; // the row of the highlighted menu item: 9, 11, 13, 15 or 17
void MainMenu();
