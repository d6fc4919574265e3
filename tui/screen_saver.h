#pragma once
// The screen saver that GetKey runs, with its clock banner, and the small mouse layer that
// wakes it.
#include <cstdint>
#include <string>

enum MouseDirection : uint8_t { mouseRight = 0, mouseLeft = 1, mouseUp = 2, mouseDown = 3, mouseNone = 4 };
struct MouseReading {
  MouseDirection vertical = mouseNone;
  MouseDirection horizontal = mouseNone;
};
extern bool mousePresent;

// Blanks the screen of rows rows and moves the banner about until a key, a mouse button or
// mouse motion ends it; the key that ends it is consumed.
void RunScreenSaver(uint8_t rows);
std::string ClockText();

void MouseReset();
bool MouseButtonDown();
MouseReading MouseMotion();
// Resets the mouse and installs the end-of-program hook that resets it again.
void MouseInit();
