#pragma once
// The terminal's key and mouse input decoded into BIOS keyboard entries and mouse driver
// reports. Bytes go in as they arrive, together with the time that passed; the decoder
// holds no clock, so the Escape / Alt decision is made on the elapsed time it is handed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One decoded input: a key as a BIOS buffer entry (a character as (code, 0), an extended
// key as (0, scan code)), or a mouse report for the mouse driver.
struct TermInput {
  bool mouse = false;
  uint8_t character = 0;
  uint8_t scan = 0;
  uint8_t buttons = 0; // mouse: bit 0 left, bit 1 right, bit 2 middle
  int32_t dx = 0;      // mouse: cells moved since the previous report
  int32_t dy = 0;
};

struct KeyDecoder {
  std::string pending;        // the start of a sequence still being received
  int32_t pendingMs = 0;      // time that has passed since those bytes arrived
  int32_t escapeDelayMs = 25; // a lone Escape is decided after this pause
  bool utf8 = true;           // bytes above 127 are UTF-8 (otherwise Latin-1)
  uint8_t mouseButtons = 0;   // buttons held, as last reported
  int mouseX = -1;            // last reported mouse cell, -1 while unknown
  int mouseY = -1;
};

// Alt + letter: the BIOS scan code of the letter's key, or 0 for anything else.
uint8_t AltScanCode(char letter);

// What to make of the bytes of an unfinished sequence after a pause of elapsedMs with
// nothing more arriving: keep waiting, or decide now.
enum PendingVerdict : uint8_t { pendingWait, pendingDecide };
PendingVerdict JudgePending(std::string_view pending, int32_t elapsedMs, int32_t escapeDelayMs);

// Bytes that arrived after elapsedMs have passed since the previous call (bytes may be
// empty: then only time has passed). Bytes that arrive continue whatever is pending; only
// a pause with nothing arriving decides it: a lone Escape is the Escape key, the start of
// an unfinished sequence is dropped. Decoded inputs are appended to out.
void DecodeInput(KeyDecoder& decoder, std::string_view bytes, int32_t elapsedMs,
                 std::vector<TermInput>& out);

// Milliseconds until the pending bytes are decided, or -1 when nothing is pending.
int32_t DecoderWaitMs(const KeyDecoder& decoder);

// The Escape delay: ESCDELAY (milliseconds) when it is a number, else 25.
int32_t EscapeDelayFromEnvironment(const char* escdelay);

// A line for the key test: "key 13 (Enter)", "extended 72 (Up)", "mouse buttons 1 ...".
std::string DescribeInput(const TermInput& input);
