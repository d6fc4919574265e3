// The one restore and the writes under it: bytes that reach a terminal that is slow or
// non-blocking, the restore after a write that was cut short, non-blocking mode put back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal/restore.h"

namespace {

std::string Pattern(size_t length) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = char('a' + i % 23);
  return data;
}

TEST(TerminalWrites, NonBlockingOutputWaitsUntilTheReaderTakesIt) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  const std::string data = Pattern(1 << 20); // many times what the pipe holds
  std::string got;
  std::thread reader([&] {
    int flags = fcntl(p[0], F_GETFL);
    fcntl(p[0], F_SETFL, flags & ~O_NONBLOCK);
    char buffer[8192];
    for (;;) {
      ssize_t n = read(p[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
      if (got.size() % 65536 < 8192) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_TRUE(WriteAllBytes(p[1], data.data(), data.size(), 5000));
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

struct RestoreTest : ::testing::Test {
  int master = -1, slave = -1;
  termios found;
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave, &found);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  std::string Arrived() {
    std::string got;
    char buffer[512];
    pollfd fd = {master, POLLIN, 0};
    while (poll(&fd, 1, 100) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
};

TEST_F(RestoreTest, RestoreIsWrittenWholeAfterAWriteThatFailed) {
  PrepareTerminalRestore(slave, found, "\x1b[?2004l\x1b[?1049l");
  MarkTerminalSetUp();
  termios raw = found;
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);

  // A frame cut short: the terminal (here a pipe nobody reads) takes no more.
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  const std::string frame = Pattern(1 << 20);
  EXPECT_FALSE(WriteAllBytes(p[1], frame.data(), frame.size(), 50));
  close(p[0]);
  close(p[1]);

  RestoreTerminal();
  // CAN first: it ends whatever control sequence the cut left open.
  EXPECT_EQ(Arrived(), "\x18\x1b[?2004l\x1b[?1049l");
  termios now;
  tcgetattr(slave, &now);
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_TRUE(TerminalRestored());
  RestoreTerminal(); // once only
  EXPECT_EQ(Arrived(), "");

  MarkTerminalSetUp(); // set up again (after a stop): no cut this time
  RestoreTerminal();
  EXPECT_EQ(Arrived(), "\x1b[?2004l\x1b[?1049l");
}

TEST_F(RestoreTest, NonBlockingModeClearedForTheRunAndPutBack) {
  int flags = fcntl(slave, F_GETFL);
  ASSERT_EQ(fcntl(slave, F_SETFL, flags | O_NONBLOCK), 0);
  HoldBlockingMode(slave, slave);
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  PutBackFileFlags();
  EXPECT_NE(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  PutBackFileFlags(); // nothing held any more: nothing changes
  fcntl(slave, F_SETFL, flags);
  PutBackFileFlags();
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
}

} // namespace
