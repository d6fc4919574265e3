#pragma once
// The PC keyboard's key codes, as the BIOS gives them: normal codes (characters and control
// keys) and the scan codes of extended keys, which come with the extended flag set. The
// system acts on some of them; the terminal host makes all of them from the terminal's bytes.
#include <cstdint>

constexpr uint8_t keyCtrlD = 4;
constexpr uint8_t keyBackspace = 8;
constexpr uint8_t keyTab = 9;
constexpr uint8_t keyLineFeed = 10; // Ctrl-Enter, Ctrl-J
constexpr uint8_t keyEnter = 13;
constexpr uint8_t keyCtrlS = 19;
constexpr uint8_t keyCtrlY = 25;
constexpr uint8_t keyEscape = 27;

// Scan codes of the keys without a character.
constexpr uint8_t scanCtrlAt = 3;
constexpr uint8_t scanBackTab = 15;
constexpr uint8_t scanF1 = 59, scanF2 = 60, scanF3 = 61, scanF4 = 62, scanF5 = 63, scanF6 = 64,
                  scanF7 = 65, scanF8 = 66, scanF9 = 67, scanF10 = 68;
constexpr uint8_t scanHome = 71;
constexpr uint8_t scanUp = 72;
constexpr uint8_t scanPgUp = 73;
constexpr uint8_t scanLeft = 75;
constexpr uint8_t scanRight = 77;
constexpr uint8_t scanEnd = 79;
constexpr uint8_t scanDown = 80;
constexpr uint8_t scanPgDn = 81;
constexpr uint8_t scanIns = 82;
constexpr uint8_t scanDel = 83;
constexpr uint8_t scanF11 = 133, scanF12 = 134;

// The codes of Alt with a key that has no letter.
constexpr uint8_t altEscape = 1, altBackspace = 14, altLeftBracket = 26, altRightBracket = 27,
                  altEnter = 28, altSemicolon = 39, altQuote = 40, altBackquote = 41,
                  altBackslash = 43, altComma = 51, altPeriod = 52, altSlash = 53, altF1 = 104,
                  altF10 = 113, altDigit1 = 120, altDigit0 = 129, altMinus = 130,
                  altEquals = 131, altF11 = 139, altF12 = 140, altHome = 151, altUp = 152,
                  altPgUp = 153, altLeft = 155, altRight = 157, altEnd = 159, altDown = 160,
                  altPgDn = 161, altIns = 162, altDel = 163, altTab = 165;
