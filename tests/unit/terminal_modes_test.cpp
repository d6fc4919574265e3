// The terminal's modes as found at start: the replies to the queries, and the bytes that set
// the program's modes up and put the found ones back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "terminal/found_modes.h"

namespace {

// xterm's answers: ?1036 (metaSendsEscape) and ?2004 set, ?12 (blink) set, a steady bar.
const std::string xtermReplies =
    "\x1b[?1;2$y\x1b[?12;1$y\x1b[?25;1$y\x1b[?66;2$y\x1b[?1000;2$y\x1b[?1002;2$y"
    "\x1b[?1003;2$y\x1b[?1006;2$y\x1b[?1036;1$y\x1b[?2004;1$y\x1bP1$r6 q\x1b\\\x1b[?64;1;2;6c";

ModeCodes XtermCodes() {
  ModeCodes codes;
  codes.keypadOn = "\x1b[?1h\x1b=";
  codes.keypadOff = "\x1b[?1l\x1b>";
  codes.cursorNormal = "\x1b[?12l\x1b[?25h";
  codes.cursorHidden = "\x1b[?25l";
  codes.cursorStyle = "\x1b[%p1%d q";
  return codes;
}

// The stream taken in as reads of piece bytes each may bring it; bytes keeps what is left of
// it, other gets what is no reply.
FoundModes TakenInPieces(const std::string& stream, size_t piece, std::string& bytes, std::string& other) {
  FoundModes found;
  for (size_t at = 0; at < stream.size(); at += piece) {
    bytes += stream.substr(at, piece);
    TakeModeReplies(bytes, found, other, false);
  }
  return found;
}

FoundModes Parsed(const std::string& replies) {
  FoundModes found;
  std::string bytes = replies, other;
  TakeModeReplies(bytes, found, other, true);
  EXPECT_EQ(other, "");
  return found;
}

TEST(FoundModes, RepliesAreTakenHoweverTheyAreSplitAndKeysAreKept) {
  // Keys typed while the replies come (a, Up, b) stay, in order; the replies are recorded.
  const size_t between = xtermReplies.find("\x1b[?66;");
  const std::string stream =
      "a" + xtermReplies.substr(0, between) + "\x1b[A" + xtermReplies.substr(between) + "b";
  for (size_t piece : {stream.size(), size_t(1), size_t(2), size_t(7)}) {
    SCOPED_TRACE(piece);
    std::string bytes, other;
    FoundModes found = TakenInPieces(stream, piece, bytes, other);
    TakeModeReplies(bytes, found, other, true);
    EXPECT_EQ(other, "a\x1b[Ab");
    EXPECT_TRUE(found.attributesSeen);
    EXPECT_EQ(found.cursorStyle, 6);
    EXPECT_EQ(FoundMode(found, 1036), modeSet);
    EXPECT_EQ(FoundMode(found, 2004), modeSet);
    EXPECT_EQ(FoundMode(found, 12), modeSet);
    EXPECT_EQ(FoundMode(found, 1), modeReset);
    EXPECT_EQ(FoundMode(found, 1000), modeReset);
  }
}

// The repeat probe's two position reports come before the device attributes; Ctrl-F3
// (ESC [ 1 ; 5 R, a report of row 1 in form) and Insert (ESC [ 2 ~) typed meanwhile stay keys.
TEST(FoundModes, PositionReportsAreTakenInOrder) {
  const std::string stream = "\x1b[1;5R\x1b[2;5R\x1b[2~\x1b[13;2R\x1b[4;80R\x1b[?64;1c";
  for (size_t piece : {stream.size(), size_t(1), size_t(3)}) {
    SCOPED_TRACE(piece);
    std::string bytes, other;
    FoundModes found = TakenInPieces(stream, piece, bytes, other);
    EXPECT_EQ(other, "\x1b[1;5R\x1b[2~");
    EXPECT_TRUE(found.attributesSeen);
    ASSERT_EQ(found.positionCount, 2); // a third is not kept
    EXPECT_EQ(found.positions[0].row, 2);
    EXPECT_EQ(found.positions[0].column, 5);
    EXPECT_EQ(found.positions[1].row, 13);
    EXPECT_EQ(found.positions[1].column, 2);
  }
}

TEST(FoundModes, EachKindOfReply) {
  struct Case {
    const char* replies;
    int mode;
    ModeState state;
    int cursorStyle;
  } cases[] = {
      {"\x1b[?2004;0$y", 2004, modeNotRecognised, -1},
      {"\x1b[?2004;3$y", 2004, modePermanentlySet, -1},
      {"\x1b[?2004;4$y", 2004, modePermanentlyReset, -1},
      {"\x1b[?2004;9$y", 2004, modeNotAnswered, -1}, // no such value
      {"\x1b[?9;1$y", 2004, modeNotAnswered, -1},    // a mode not asked for
      {"\x1bP0$r2 q\x1b\\", 2004, modeNotAnswered, 2}, // the xterms that swap 0 and 1
      {"\x1bP0$r\x1b\\", 2004, modeNotAnswered, -1},   // the request is not known
      {"\x1bP1$r0;1m\x1b\\", 2004, modeNotAnswered, -1}, // another setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    FoundModes found = Parsed(c.replies);
    EXPECT_EQ(FoundMode(found, c.mode), c.state);
    EXPECT_EQ(found.cursorStyle, c.cursorStyle);
    EXPECT_FALSE(found.attributesSeen);
  }
  // Not a reply: left as it is for the key decoder, also when it is cut off at the end.
  for (const std::string bytes : {"\x1b[?1;2R", "\x1b[2004;1$y", "\x1b[?2004;1$", "\x1bP1$r"}) {
    FoundModes found;
    std::string rest = bytes, other;
    TakeModeReplies(rest, found, other, true);
    EXPECT_EQ(other, bytes);
  }
}

TEST(FoundModes, NothingAnsweredTheUsualDefaultsComeBack) {
  // tmux 3.3 answers only the device attributes: every mode the program needs is put back
  // to its usual default, and the ones it could not put back are never changed.
  FoundModes found = Parsed("\x1b[?1;2c");
  ModeCodes codes = XtermCodes();
  EXPECT_EQ(ModesSetUpBytes(found, codes), "\x1b[?1h\x1b=\x1b[?2004h\x1b[>1u\x1b[>4;1m");
  EXPECT_EQ(ModesUndoBytes(found, codes),
            "\x1b[?1006l\x1b[?1003l\x1b[?1000l" // mouse reporting off
            "\x1b[<u\x1b[>4m"                  // kitty flags popped, modifyOtherKeys reset
            "\x1b[?2004l"                      // bracketed paste off
            "\x1b[?1l\x1b>"                    // keypad transmit off
            "\x1b[0 q"                         // the terminal's default cursor style
            "\x1b[?25h");                      // shown, the blink left alone
  EXPECT_EQ(CursorCodeFor(found, codes.cursorNormal), "\x1b[?25h");
}

TEST(FoundModes, ReportedModesComeBackAsFound) {
  FoundModes found = Parsed(xtermReplies);
  ModeCodes codes = XtermCodes();
  EXPECT_EQ(ModesSetUpBytes(found, codes), "\x1b[?1h\x1b=\x1b[?2004h\x1b[>1u\x1b[>4;1m\x1b[?1036h");
  EXPECT_EQ(ModesUndoBytes(found, codes),
            "\x1b[?1006l\x1b[?1003l\x1b[?1000l"
            "\x1b[<u\x1b[>4m\x1b[?1036h" // metaSendsEscape as it was: on
            "\x1b[?2004h"                // bracketed paste as it was: on
            "\x1b>\x1b[?1l\x1b[?66l"       // each mode once: ?1 left out of the keypad's string
            "\x1b[6 q"                   // the steady bar it had
            "\x1b[?25h\x1b[?12h");         // the blink as it was, once
  EXPECT_EQ(CursorCodeFor(found, codes.cursorNormal), codes.cursorNormal);

  // Modes that were on come back on; a hidden cursor stays hidden; a paste mode the
  // terminal holds fixed is never touched; a cursor style that takes no plain number is
  // ended with the terminal's own Se.
  found = Parsed("\x1b[?1002;1$y\x1b[?1006;1$y\x1b[?25;2$y\x1b[?2004;3$y\x1b[?1036;0$y");
  codes.cursorStyle = "\x1b[%?%p1%t%p1%d%e0%; q";
  codes.cursorStyleEnd = "\x1b[ q";
  EXPECT_EQ(ModesSetUpBytes(found, codes), "\x1b[?1h\x1b=\x1b[>1u\x1b[>4;1m");
  EXPECT_EQ(ModesUndoBytes(found, codes),
            "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[?1002h\x1b[?1006h"
            "\x1b[<u\x1b[>4m"
            "\x1b[?1l\x1b>"
            "\x1b[ q"
            "\x1b[?25l");
  // The Linux console: no keyboard modes at all.
  codes.keyboardModes = false;
  EXPECT_EQ(ModesSetUpBytes(found, codes), "\x1b[?1h\x1b=");
}

TEST(FoundModes, PrivateModeTakenOutOfACode) {
  struct Case {
    const char* code;
    const char* without12;
  } cases[] = {
      {"\x1b[?12l\x1b[?25h", "\x1b[?25h"},
      {"\x1b[?12;25h", "\x1b[?25h"},
      {"\x1b[?25;12h", "\x1b[?25h"},
      {"\x1b[?12l", ""},
      {"\x1b[?25h", "\x1b[?25h"},
      {"\x1b[?120h\x1b[34l", "\x1b[?120h\x1b[34l"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPrivateMode(c.code, 12), c.without12) << c.code;
}

// The queries go out and the replies come back over a real pseudo-terminal.
struct PtyTest : ::testing::Test {
  int master = -1, slave = -1;
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  std::string ReadQuery() {
    std::string got;
    char buffer[512];
    while (got.find("\x1b[c") == std::string::npos) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
};

TEST_F(PtyTest, AnsweringTerminal) {
  std::string query;
  std::thread terminal([&] {
    query = ReadQuery();
    std::string answer = "x" + xtermReplies;
    EXPECT_EQ(write(master, answer.data(), answer.size()), ssize_t(answer.size()));
  });
  std::string other;
  FoundModes found = AskTerminalModes(slave, slave, 5000, other);
  terminal.join();
  EXPECT_EQ(query, ModeQueryBytes());
  EXPECT_NE(query.find("\x1b[?2004$p"), std::string::npos);
  EXPECT_NE(query.find("\x1bP$q q\x1b\\"), std::string::npos);
  EXPECT_TRUE(found.attributesSeen);
  EXPECT_EQ(FoundMode(found, 1036), modeSet);
  EXPECT_EQ(found.cursorStyle, 6);
  EXPECT_EQ(other, "x");
}

TEST_F(PtyTest, SilentTerminalEndsTheWaitAtItsLimit) {
  std::thread terminal([&] {
    ReadQuery();
    EXPECT_EQ(write(master, "q\x1b[?20", 6), 6); // a key, then a reply cut short
  });
  std::string other;
  FoundModes found = AskTerminalModes(slave, slave, 200, other);
  terminal.join();
  EXPECT_FALSE(found.attributesSeen);
  EXPECT_EQ(FoundMode(found, 2004), modeNotAnswered);
  EXPECT_EQ(other, "q\x1b[?20"); // handed on to the key decoder, which drops replies
}

} // namespace
