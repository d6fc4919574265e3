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
  bool pasted = false; // a printable character of a bracketed paste, not a key press
};

// Alt with a key for which the PC keyboard has no code of its own: one key that does nothing.
constexpr uint8_t scanNoAltCode = 255;

// What the bytes that arrive are read as: keys; the text of a bracketed paste (until
// ESC [ 201 ~); or the body of a device control or operating system string (a reply to a
// query), swallowed up to its terminator.
enum DecoderMode : uint8_t { decodingKeys, decodingPaste, decodingString };

// A key string of the terminal's own (from terminfo) and the key it stands for.
struct KeyString {
  std::string bytes;
  TermInput key;
};

struct KeyDecoder {
  std::string pending;        // the start of a sequence still being received
  int32_t pendingMs = 0;      // time that has passed since those bytes arrived
  int32_t escapeDelayMs = 25; // a lone Escape is decided after this pause
  bool utf8 = true;           // bytes above 127 are UTF-8 (otherwise Latin-1)
  uint8_t mouseButtons = 0;   // buttons held, as last reported
  int mouseX = -1;            // last reported mouse cell, -1 while unknown
  int mouseY = -1;
  DecoderMode mode = decodingKeys;
  int32_t quietMs = 0;          // time since bytes last arrived
  // A paste whose end marker never comes ends after this pause with no byte arriving, and
  // what follows is keys (terminals send a paste and its marker in one burst; the pause only
  // keeps a lost marker from swallowing every later key, typed a second apart or slower).
  int32_t pasteTimeoutMs = 1000;
  std::vector<KeyString> keyStrings; // the terminal's key strings; they take precedence
};

// The terminfo key capabilities the decoder learns, with the keys they stand for.
struct TerminfoKey {
  const char* capability; // "kcuu1", "kdch1", "kent", "kf1", ...
  uint8_t character;
  uint8_t scan;
};
extern const TerminfoKey terminfoKeys[];
extern const int terminfoKeyCount;
// Teaches the decoder the terminal's string for a key (as terminfo gives it, for keypad-
// transmit mode). Empty strings, strings that do not start with Escape (other than a
// single Backspace or DEL) and strings already learnt for another key are left out.
void LearnKeyString(KeyDecoder& decoder, std::string_view bytes, const TerminfoKey& key);

// Alt + letter: the BIOS scan code of the letter's key, or 0 for anything else.
uint8_t AltScanCode(char letter);
// The key the PC keyboard gives for Alt together with the key in (Alt+Up extended 152,
// Alt-5 extended 124, Alt+Enter extended 28, ...); scanNoAltCode where it has none.
TermInput WithAlt(const TermInput& in);

// What to make of the bytes of an unfinished sequence after a pause of elapsedMs with
// nothing more arriving: keep waiting, or decide now.
enum PendingVerdict : uint8_t { pendingWait, pendingDecide };
PendingVerdict JudgePending(std::string_view pending, int32_t elapsedMs, int32_t escapeDelayMs);

// Bytes that arrived after elapsedMs have passed since the previous call (bytes may be
// empty: then only time has passed). Bytes that arrive continue whatever is pending; only
// a pause with nothing arriving decides it: a lone Escape is the Escape key, the start of
// an unfinished sequence is dropped, a string (a reply) broken off is given up; held bytes
// of a paste are pasted text, and a paste whose end marker has not come after
// pasteTimeoutMs ends. Decoded inputs are appended to out.
void DecodeInput(KeyDecoder& decoder, std::string_view bytes, int32_t elapsedMs,
                 std::vector<TermInput>& out);

// Milliseconds until the pending bytes are decided, or -1 when nothing is pending.
int32_t DecoderWaitMs(const KeyDecoder& decoder);

// The Escape delay: ESCDELAY (milliseconds) when it is a number, else 25.
int32_t EscapeDelayFromEnvironment(const char* escdelay);

// A line for the key test: "key 13 (Enter)", "extended 72 (Up)", "mouse buttons 1 ...".
std::string DescribeInput(const TermInput& input);
// One line of the key test: the bytes one read used up (a long run cut short), then what
// they became; the characters of a paste show together as the text they type (in UTF-8,
// or in ASCII stand-ins), with where the paste begins and ends (the decoder's mode before
// and after the read).
std::string KeyTestLine(std::string_view bytes, const std::vector<TermInput>& inputs,
                        DecoderMode before, DecoderMode after, bool utf8);
