#pragma once
// The four editing pages that the main menu opens.
#include <cstdint>

void StartupPage();
void PlayerConfigsPage();
void RipperSetupPage();
void ArchiversPage();

// The letters of the Ripper Setup page's device field, each with the device it chooses; the
// page offers no other device (Adlib has no letter).
struct DeviceLetter {
  uint8_t letter;
  uint8_t device;
};
extern const DeviceLetter deviceLetters[6];
