#pragma once
#include <cstdint>

extern uint8_t menuRow; // 9, 11, 13, 15 or 17
void MainMenu();
