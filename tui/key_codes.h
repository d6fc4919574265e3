#pragma once
// The key codes the system acts on: normal codes (characters and control keys) and the scan
// codes of extended keys, which come with the extended flag set.
#include <cstdint>

constexpr uint8_t keyCtrlD = 4;
constexpr uint8_t keyBackspace = 8;
constexpr uint8_t keyTab = 9;
constexpr uint8_t keyLineFeed = 10; // Ctrl-Enter, Ctrl-J
constexpr uint8_t keyEnter = 13;
constexpr uint8_t keyCtrlS = 19;
constexpr uint8_t keyCtrlY = 25;
constexpr uint8_t keyEscape = 27;

constexpr uint8_t scanHome = 71;
constexpr uint8_t scanUp = 72;
constexpr uint8_t scanLeft = 75;
constexpr uint8_t scanRight = 77;
constexpr uint8_t scanEnd = 79;
constexpr uint8_t scanDown = 80;
constexpr uint8_t scanIns = 82;
constexpr uint8_t scanDel = 83;
