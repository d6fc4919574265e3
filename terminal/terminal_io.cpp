// The terminal's descriptors, raw mode and writes, shared by the terminal host and the key test.
#include "terminal/terminal_io.h"


#include "terminal/restore.h"
#include "terminal/terminfo.h"

namespace {
constexpr int outputStallMs = 5000; // a terminal that takes nothing for this long has failed
}

bool WriteOut(const std::string& bytes) { return WriteAllBytes(outFd, bytes.data(), bytes.size(), outputStallMs); }

int32_t MsSince(timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ms = (int64_t(now.tv_sec) - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
  since = now;
  return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  modes.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void LearnTerminfoKeys(KeyDecoder& keys) {
  for (int i = 0; i < terminfoKeyCount; ++i)
    LearnKeyString(keys, TerminfoString(terminfoKeys[i].capability), terminfoKeys[i]);
}
