// Presenting screen memory through the terminal host: a change of the whole screen, of one
// cell, a character typed at the cursor, and a present with nothing changed. The host runs
// on a pseudo-terminal of 80x25 (xterm-256color, UTF-8) whose other end is read by a
// thread that counts the bytes, so each case also reports the bytes one present sends.
#include <benchmark/benchmark.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "platform/host.h"
#include "platform/pc.h"
#include "terminal/terminal_host.h"

namespace {

std::atomic<int64_t> bytesSeen{0};

void CountBytes(int master) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    bytesSeen += n;
  }
}

// The bytes sent since `before`, once the reader has caught up.
int64_t BytesSince(int64_t before) {
  int64_t seen = bytesSeen.load();
  for (int i = 0; i < 50; ++i) {
    usleep(2000);
    int64_t now = bytesSeen.load();
    if (now == seen) break;
    seen = now;
  }
  return seen - before;
}

void Cell(int row, int column, uint8_t ch, uint8_t attr) {
  uint32_t offset = uint32_t(row * screenColumns + column) * 2;
  screenMemory[offset] = ch;
  screenMemory[offset + 1] = attr;
}

void FillScreen(uint8_t ch, uint8_t attr) {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < screenColumns; ++column) Cell(row, column, ch, attr);
}

void Report(benchmark::State& state, int64_t before) {
  state.counters["bytes/present"] =
      benchmark::Counter(double(BytesSince(before)) / double(state.iterations()));
}

void BM_PresentFullScreen(benchmark::State& state) {
  BiosSetCursorShape(0x20, 0); // hidden
  host->Present();
  int64_t before = BytesSince(0);
  bool odd = false;
  for (auto _ : state) {
    // Every cell changes, character and colours, as when a page covers the whole screen.
    odd = !odd;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < screenColumns; ++column)
        Cell(row, column, uint8_t(odd ? 'A' + (row + column) % 26 : 0xB0 + column % 3),
             odd ? 0x1F : 0x70);
    host->Present();
  }
  Report(state, before);
}
BENCHMARK(BM_PresentFullScreen)->Unit(benchmark::kMicrosecond);

void BM_PresentOneCell(benchmark::State& state) {
  BiosSetCursorShape(0x20, 0);
  FillScreen(' ', 0x07);
  host->Present();
  int64_t before = BytesSince(0);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    Cell(12, 40, odd ? 'X' : 'O', odd ? 0x1E : 0x4F);
    host->Present();
  }
  Report(state, before);
}
BENCHMARK(BM_PresentOneCell)->Unit(benchmark::kMicrosecond);

void BM_PresentTypedCharacter(benchmark::State& state) {
  FillScreen(' ', 0x07);
  for (int column = 10; column < 50; ++column) Cell(5, column, ' ', 0x70);
  BiosSetCursorShape(6, 7); // the normal cursor, in the field
  BiosSetCursorPosition(10, 5);
  host->Present();
  int64_t before = BytesSince(0);
  int column = 10;
  for (auto _ : state) {
    Cell(5, column, uint8_t('a' + column % 26), 0x70);
    column = column + 1 < 50 ? column + 1 : 10;
    BiosSetCursorPosition(uint8_t(column), 5);
    host->Present();
  }
  Report(state, before);
}
BENCHMARK(BM_PresentTypedCharacter)->Unit(benchmark::kMicrosecond);

void BM_PresentNothingChanged(benchmark::State& state) {
  BiosSetCursorShape(0x20, 0);
  host->Present();
  int64_t before = BytesSince(0);
  for (auto _ : state) host->Present();
  Report(state, before);
}
BENCHMARK(BM_PresentNothingChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The report goes where standard output went; the terminal host gets the pseudo-terminal.
  int reportFd = dup(1);
  __gnu_cxx::stdio_filebuf<char> reportBuffer(reportFd, std::ios::out);
  std::ostream report(&reportBuffer);

  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    report << "micro_present: no pseudo-terminal to be had\n";
    return 1;
  }
  std::thread(CountBytes, master).detach();
  dup2(slave, 0);
  dup2(slave, 1);
  setenv("TERM", "xterm-256color", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string reason;
  if (!StartTerminalHost(reason)) {
    report << "micro_present: " << reason << "\n";
    return 1;
  }
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  StopTerminalHost();
  report.flush();
  benchmark::Shutdown();
  return 0;
}
