#pragma once
// The seam between the emulated PC and whatever feeds it: the real terminal, the headless
// host of --check and --diff, or the scripted host of the tests. The PC (screen memory, BIOS state, keyboard buffer, mouse
// counters) is plain state in pc.h; a host only shows it and feeds input and time into it,
// and asks the system nothing but what this file declares.
#include <cstdint>

struct Host {
  virtual ~Host() = default;
  // Makes the terminal show screen memory and the cursor as they are now.
  virtual void Present() = 0;
  // Feeds whatever input has already arrived into the PC; never waits.
  virtual void PollInput() = 0;
  // Presents the screen, then sleeps until input arrives (and feeds it into the PC) or until
  // timeoutMs milliseconds have passed; a negative timeout waits for input only.
  virtual void WaitForInput(int32_t timeoutMs) = 0;
  // Local time of day in milliseconds since midnight, 0..86399999.
  virtual int32_t MillisecondsOfDay() = 0;
  // Mouse reports are wanted only while something watches the mouse (the screen saver).
  virtual void SetMouseTracking(bool on) = 0;
};

// The host the PC runs on; set once before the system starts.
extern Host* host;

// What a host may ask of the system beside the PC's state: the lines the console layer has
// written since the last text mode set (the closing notice, a fatal message), which a host
// that leaves the screen at the end keeps visible.
int ConsoleLinesSinceModeSet();
