// GetKey, the idle timer, the screen saver, the clock text and the mouse layer, on the
// scripted host.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/screen_saver.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {

// The cases share one pattern: set a clock and a script, call GetKey, then compare what came back
// with what the recorder saw the system ask of its host. The script plays its time and keys while
// GetKey waits, so a wait that runs for hours in the story ends at once in the test.
struct KeyInputTest : ::testing::Test {
  RecordingHost recorder;

  void SetUp() override {
    // The reset comes first because it puts the scripted host in place. Only then is there a host
    // for the recorder to wrap.
    ResetScriptedMachine(attrGreyOnBlack);
    MouseReset();
    recorder.inner = host;
    host = &recorder;
  }
  // The recorder dies with the fixture, so the global host must stop pointing at it before the
  // next test.
  void TearDown() override { host = recorder.inner; }

  // Waits for one of the keys 'A' (normal) or Up (extended), as a page or the menu does.
  void WaitForA() { GetKey(lastKey, SetOf({'A'}), SetOf({72}), waitForKey, screenRows, upperCaseKeys); }

  // 8000 bytes are 50 rows of 80 cells at two bytes a cell, character then attribute, so a 25-row
  // screen is compared together with the memory behind it.
  std::vector<uint8_t> Screen() { return std::vector<uint8_t>(screenMemory, screenMemory + 8000); }
};

// Most scripts hold a decoy before the key that counts: in "xA" the x must be swallowed and A
// returned. Returning too early gives the wrong code, and the two checks for leftovers show that
// nothing stays queued in the script or the BIOS buffer.
TEST_F(KeyInputTest, ReturnsOnlyKeysOfItsExitSets) {
  struct Case {
    const char* name;
    const char* keys;
    CharSet normal, extended;
    KeyCase keyCase;
    uint8_t code;
    bool isExtended;
  };
  const Case cases[] = {
      {"a key in neither set is dropped", "xA", SetOf({'A'}), {}, keepKeyCase, 'A', false},
      {"extended 72 is not the letter H", "<Up>H", SetOf({'H'}), {}, keepKeyCase, 'H', false},
      {"the letter H is not extended 72", "H<Up>", {}, SetOf({72}), keepKeyCase, 72, true},
      {"characters are upper-cased", "a", SetOf({'A'}), {}, upperCaseKeys, 'A', false},
      {"without upper-casing a stays a", "aA", SetOf({'A'}), {}, keepKeyCase, 'A', false},
      {"scan codes are never upper-cased", "<CtrlF4>", {}, SetOf({97}), upperCaseKeys, 97, true},
      {"Ctrl-Break reads as 3", "<CtrlBreak>", SetOf({3}), {}, keepKeyCase, 3, false},
      {"Ctrl-S and the key that ends the saver never arrive", "<CtrlS>xA", SetOf({19, 'x', 'A'}), {},
       keepKeyCase, 'A', false},
      {"after the saver the wait ends with 0 when 0 is an exit", "<CtrlS>x", SetOf({0}), {},
       keepKeyCase, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptClear();
    ResetKeyInput();
    PlayKeys(c.keys);
    GetKey(lastKey, c.normal, c.extended, waitForKey, screenRows, c.keyCase);
    EXPECT_EQ(lastKey.code, c.code);
    EXPECT_EQ(lastKey.extended, c.isExtended);
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_EQ(BiosKeysBuffered(), 0);
  }
}

TEST_F(KeyInputTest, WithoutWaitingMakesOnePassOverWhatIsThere) {
  IdleTimerInit();
  GetKey(lastKey, SetOf({'A'}), {}, noWait, screenRows, upperCaseKeys);
  EXPECT_EQ(lastKey.code, 0);
  EXPECT_FALSE(lastKey.extended);
  BiosPushKey(0, 80);
  // Both exit sets are empty and 80 still comes back: without waiting, the sets do not filter what
  // is returned.
  GetKey(lastKey, {}, {}, noWait, screenRows, upperCaseKeys);
  EXPECT_EQ(lastKey.code, 80);
  EXPECT_TRUE(lastKey.extended);
  // An empty list means that neither call slept in the host.
  EXPECT_TRUE(recorder.timeouts.empty());
}

// Each wait sleeps until input comes or the idle timeout runs out; while the saver runs,
// until the next whole second. A key restarts the idle count; a timeout of 0 never starts
// the saver; midnight does not stop the count.
TEST_F(KeyInputTest, SleepsUntilInputOrTheMomentTheSaverIsDue) {
  struct Case {
    const char* name;
    int hours, minutes, seconds, ms;
    // In seconds, while the recorded waits are in milliseconds.
    uint16_t timeout;
    std::function<void()> script;
    // The limits handed to the host, in order; -1 is a wait without limit. The idle count starts
    // on a whole second: at 10:00:00.250 with a timeout of 120 the saver is due at 10:02:00.000,
    // hence 119750, and 19750 once 100 seconds have gone by.
    std::vector<int32_t> timeouts;
    // Mouse tracking goes on when the saver starts and off when it ends, so an empty list also
    // proves that the saver never ran.
    std::vector<bool> tracking;
  };
  const Case cases[] = {
      {"a key before the timeout", 10, 0, 0, 250, 120,
       [] { ScriptAdvance(100000); ScriptKey('A'); }, {119750, 19750}, {}},
      {"a key restarts the idle count", 10, 0, 0, 0, 120,
       [] { ScriptAdvance(60000); ScriptKey('x'); ScriptAdvance(60000); ScriptKey('A'); },
       {120000, 60000, 120000, 60000}, {}},
      {"the saver starts when the timeout runs out", 10, 0, 0, 0, 120,
       [] { ScriptAdvance(121500); ScriptKey('x'); ScriptKey('A'); },
       {120000, 1000, 1000, 500, 119500}, {true, false}},
      {"a timeout of 0 never starts the saver", 10, 0, 0, 0, 0,
       [] { ScriptAdvance(36000000); ScriptKey('A'); }, {-1, -1}, {}},
      {"the idle count runs on across midnight", 23, 59, 0, 0, 120,
       [] { ScriptAdvance(120000); ScriptKey('x'); ScriptKey('A'); }, {120000, 1000, 120000},
       {true, false}},
      {"midnight does not start the saver early", 23, 59, 30, 0, 120,
       [] { ScriptAdvance(119999); ScriptKey('A'); }, {120000, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptClear();
    recorder.timeouts.clear();
    recorder.tracking.clear();
    ScriptSetTime(c.hours, c.minutes, c.seconds, c.ms);
    settings.screensaverTimeout = c.timeout;
    c.script();
    WaitForA();
    EXPECT_EQ(lastKey.code, 'A');
    EXPECT_EQ(recorder.timeouts, c.timeouts);
    EXPECT_EQ(recorder.tracking, c.tracking);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

// What ends the saver is consumed by it (an Up would otherwise end the wait); motion made
// before the saver started does not end it, and without a mouse driver only keys do.
TEST_F(KeyInputTest, TheSaverEndsOnAKeyAButtonOrMotion) {
  struct Case {
    const char* name;
    bool driver;
    std::function<void()> script;
  };
  const Case cases[] = {
      {"a key", true, [] { PlayKeys("<CtrlS>x"); }},
      {"an extended key, both of its codes", true, [] { PlayKeys("<CtrlS><Up>"); }},
      {"a button", true, [] { PlayKeys("<CtrlS>"); ScriptMouse(1, 0, 0); }},
      {"the middle button", true, [] { PlayKeys("<CtrlS>"); ScriptMouse(4, 0, 0); }},
      {"motion to the right", true, [] { PlayKeys("<CtrlS>"); ScriptMouse(0, 3, 0); }},
      {"motion up", true, [] { PlayKeys("<CtrlS>"); ScriptMouse(0, 0, -2); }},
      {"motion before the saver does not count", true,
       [] { ScriptMouse(0, 5, 5); PlayKeys("<CtrlS>"); ScriptAdvance(3000); PlayKeys("<Up>"); }},
      {"without a driver the mouse is not asked", false,
       [] { PlayKeys("<CtrlS>"); ScriptMouse(1, 4, 4); PlayKeys("<Up>"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPc();
    ScriptClear();
    ResetKeyInput();
    recorder.tracking.clear();
    mouseDriver.installed = c.driver;
    MouseReset();
    c.script();
    // This A tells the outcomes apart. If the saver ended too early, a following Up would reach
    // GetKey and return 72, which WaitForA accepts; if the mouse failed to end it, the saver would
    // swallow the A and the wait would find no key.
    ScriptKey('A');
    WaitForA();
    EXPECT_EQ(lastKey.code, 'A');
    EXPECT_FALSE(lastKey.extended);
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_EQ(recorder.tracking, (std::vector<bool>{true, false}));
  }
}

TEST_F(KeyInputTest, TheSaverLeavesScreenAttributeAndCursorAsTheyWere) {
  struct Case {
    const char* name;
    bool visible, block;
  };
  const Case cases[] = {{"hidden cursor", false, false},
                        {"visible cursor", true, false},
                        {"a block cursor comes back normal", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Characters repeat every 90 cells and attributes every 128, so a pair recurs only after 5760
    // cells. The 2000 cells here all differ, and a restore shifted by even one cell is noticed.
    for (int i = 0; i < 25 * 80; ++i) {
      screenMemory[i * 2] = uint8_t('!' + i % 90);
      screenMemory[i * 2 + 1] = uint8_t(i % 128);
    }
    currentAttr = 0x4E;
    MoveCursor(17, 6);
    if (c.visible)
      ShowCursor(c.block);
    else
      HideCursor();
    auto before = Screen();
    PlayKeys("<CtrlS>");
    ScriptAdvance(5000);
    PlayKeys("xA");
    WaitForA();
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(currentAttr, 0x4E);
    EXPECT_EQ(CursorColumn(), 17);
    EXPECT_EQ(CursorRow(), 6);
    EXPECT_EQ(cursorVisible, c.visible);
    // Bit 5 of the cursor start line, 0x20, hides the cursor; 6 is the start line of the normal
    // one. The block case expects 6 as well, since only visibility is kept and not the shape.
    EXPECT_EQ(video.cursorStart, c.visible ? 6 : 0x20);
    EXPECT_EQ(openWindowCount, 0);
  }
}

// Seen at every wait of the saver: the banner lies whole on the screen, within the rows the
// display shows (a terminal of 24 rows shows 24 of the 25), and over them all; its clock
// shows the time, nothing else is on the screen, and it moves only once two seconds have
// passed.
TEST_F(KeyInputTest, TheBannerStaysOnTheScreenAndMovesEveryTwoSeconds) {
  struct Case {
    uint8_t rows, displayRows;
  } cases[] = {{25, 25}, {25, 24}, {25, 22}, {25, 40}, {50, 50}};
  for (const Case& c : cases) {
    uint8_t rows = c.rows;
    // This case stands last because nothing in the loop switches back to 25 rows.
    if (rows == 50) SetTextMode(0x103);
    screenRows = rows;
    video.displayRows = c.displayRows;
    // The smaller of the two heights limits the banner: 25 rows on a display of 22 give 22, while
    // a display of 40 still gives 25.
    int shown = c.displayRows < rows ? c.displayRows : rows, lowest = 0;
    for (int start = 0; start < 30; ++start) {
      SCOPED_TRACE("rows " + std::to_string(rows) + " of " + std::to_string(c.displayRows) +
                   ", start second " + std::to_string(start));
      ScriptClear();
      ScriptSetTime(9, 59, start, 400);
      int lastColumn = 0, lastRow = 0, placedAt = 0, moves = 0, seen = 0;
      recorder.onWait = [&] {
        // Waits outside the saver have no banner to look at and are not counted in seen.
        if (openWindowCount == 0) return;
        int found = 0, row = 0, column = 0;
        for (int r = 1; r <= rows; ++r) {
          size_t at = ScreenRowText(uint8_t(r)).find("  ZORV ScreenSaver   ");
          if (at != std::string::npos) {
            ++found;
            row = r;
            column = int(at) + 1;
          }
        }
        // Two hits would mean that a move left the old banner behind. A failure here leaves only
        // this callback, and the script plays on.
        ASSERT_EQ(found, 1);
        EXPECT_GE(column, 1);
        EXPECT_LE(column, 45);
        EXPECT_GE(row, 2);
        // The text row has an edge row above and below it, so it stays between 2 and shown - 1.
        EXPECT_LE(row, shown - 1);
        if (row > lowest) lowest = row;
        // The title takes 21 columns, then come ten of clock and two blanks, 33 in all. The
        // callback runs before the host lets time pass, so the clock read here is the one just
        // drawn.
        EXPECT_EQ(ScreenText(uint8_t(column + 21), uint8_t(row), 12), ClockText() + "  ");
        int marked = 0;
        for (int r = 1; r <= rows; ++r)
          for (int col = 1; col <= 80; ++col) {
            uint8_t ch = CellChar(uint8_t(col), uint8_t(r)), attr = CellAttr(uint8_t(col), uint8_t(r));
            bool inBanner = r >= row - 1 && r <= row + 1 && col >= column && col < column + 33;
            if (!inBanner) {
              EXPECT_TRUE(ch == ' ' && attr == 0x07) << "stray cell at " << col << "," << r;
            } else if (r == row - 1) {
              // 0xDF is the upper half block and 0xDC the lower one. In black on blue they leave
              // only the inner half of each edge row blue.
              marked += ch == 0xDF && attr == 0x10;
            } else if (r == row + 1) {
              marked += ch == 0xDC && attr == 0x10;
            } else {
              marked += attr == 0x1E;
            }
          }
        // Three rows of 33 cells, each with its expected look.
        EXPECT_EQ(marked, 99);
        int now = SecondsOfDay();
        if (column != lastColumn || row != lastRow) {
          // The first sighting is a placement and not a move. The runs start at 9:59, so the
          // subtraction never meets midnight.
          if (lastColumn != 0) {
            EXPECT_GE(now - placedAt, 2);
            ++moves;
          }
          lastColumn = column;
          lastRow = row;
          placedAt = now;
        }
        ++seen;
      };
      PlayKeys("<CtrlS>");
      ScriptAdvance(12000);
      PlayKeys("xA");
      WaitForA();
      // The callback holds references to locals of this pass and must be gone before they are.
      recorder.onWait = nullptr;
      // From .400 the saver sleeps to each of the next twelve whole seconds, then once more until
      // the script's time runs out at .400, and a last time until x arrives.
      EXPECT_EQ(seen, 14);  // a sleep for each of the twelve seconds, one more for the key
      EXPECT_GE(moves, 3);
    }
    // Over the thirty starts the banner must also have reached its lowest place, so a range cut
    // too short fails too.
    EXPECT_EQ(lowest, shown - 1);
  }
}

TEST_F(KeyInputTest, ClockTextAndSecondsOfDay) {
  struct Case {
    int hours, minutes, seconds;
    const char* clock;
    int32_t secondsOfDay;
  };
  const Case cases[] = {
      {9, 5, 3, " 9:05:03am", 32703},  {12, 30, 0, "12:30:00pm", 45000},
      {0, 15, 0, "12:15:00am", 900},   {13, 0, 9, " 1:00:09pm", 46809},
      {23, 59, 59, "11:59:59pm", 86399}, {11, 59, 59, "11:59:59am", 43199},
      {0, 0, 0, "12:00:00am", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    // The 999 milliseconds must be dropped and not rounded up: 13:00:09.999 is still second 46809,
    // which is 13 * 3600 + 9.
    ScriptSetTime(c.hours, c.minutes, c.seconds, 999);
    EXPECT_EQ(ClockText(), c.clock);
    EXPECT_EQ(SecondsOfDay(), c.secondsOfDay);
  }
}

TEST_F(KeyInputTest, MouseLayer) {
  mouseDriver.installed = false;
  MouseInit();
  EXPECT_FALSE(mousePresent);
  mouseDriver.installed = true;
  MouseInit();
  EXPECT_TRUE(mousePresent);
  // Counted after both calls, so that only resets made by the exit hooks show. The MouseInit that
  // found no driver has left a hook as well.
  int resets = mouseDriver.resets;
  RunExitHooks();
  EXPECT_EQ(mouseDriver.resets, resets + 2);  // one hook per MouseInit

  struct Case {
    int32_t dx, dy;
    MouseDirection vertical, horizontal;
  };
  const Case cases[] = {{0, 0, mouseNone, mouseNone},  {5, 0, mouseNone, mouseRight},
                        {-1, 0, mouseNone, mouseLeft}, {0, 2, mouseDown, mouseNone},
                        {3, -4, mouseUp, mouseRight}};
  // Positive dx is right and positive dy is down. The axes are judged apart, so 3, -4 reads as
  // right and up at once.
  for (const Case& c : cases) {
    MouseDriverFeed(0, c.dx, c.dy);
    MouseReading reading = MouseMotion();
    EXPECT_EQ(reading.vertical, c.vertical);
    EXPECT_EQ(reading.horizontal, c.horizontal);
    EXPECT_EQ(MouseMotion().horizontal, mouseNone);  // the reading cleared the counters
  }
  MouseDriverFeed(2, 0, 0);
  EXPECT_TRUE(MouseButtonDown());
  MouseDriverFeed(0, 0, 0);
  EXPECT_FALSE(MouseButtonDown());
}

}  // namespace
