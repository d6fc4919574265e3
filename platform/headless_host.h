#pragma once
// The host of the runs with no screen (--check, --diff): it presents nothing, has no input
// and keeps the real time of day. Nothing that runs on it may wait for a key.
#include <cstdint>

// Makes the headless host the PC's host.
void UseHeadlessHost();
// The local time of day in milliseconds since midnight, 0..86399999, from the system clock.
int32_t LocalMillisecondsOfDay();
