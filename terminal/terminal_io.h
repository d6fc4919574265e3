#pragma once
// What the terminal host and the key test share: the terminal's descriptors, its raw mode,
// writing to it, the time between two reads and the key strings terminfo gives for it.
#include <cstdint>
#include <ctime>
#include <string>
#include <termios.h>

#include "terminal/keys.h"

constexpr int inFd = 0;
constexpr int outFd = 1;

// Writes all of bytes to the terminal; false when a terminal that takes nothing for five
// seconds has failed.
bool WriteOut(const std::string& bytes);
// Milliseconds since since (monotonic), which becomes now.
int32_t MsSince(timespec& since);
// Raw keyboard: no flow control, no signals from keys, no translation of CR.
termios RawModes(termios modes);
// The decoder learns the terminal's key strings: what it sends in keypad-transmit mode.
void LearnTerminfoKeys(KeyDecoder& keys);
