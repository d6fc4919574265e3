// The headless host: no screen, no keyboard, no mouse; the system clock.
#include "platform/headless_host.h"

#include <time.h>

#include <stdexcept>

#include "platform/host.h"

int32_t LocalMillisecondsOfDay() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + int32_t(now.tv_nsec / 1000000);
}

namespace {

struct HeadlessHost : Host {
  void Present() override {}
  void PollInput() override {}
  // Time passes; input never comes, so a wait for input alone would never end.
  void WaitForInput(int32_t timeoutMs) override {
    if (timeoutMs < 0) throw std::logic_error("a wait for a key on the headless host, which has no input");
    timespec pause = {timeoutMs / 1000, long(timeoutMs % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  int32_t MillisecondsOfDay() override { return LocalMillisecondsOfDay(); }
  void SetMouseTracking(bool) override {}
};
HeadlessHost headlessHost;

} // namespace

void UseHeadlessHost() { host = &headlessHost; }
