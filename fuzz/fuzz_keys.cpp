// A random stream of keys, pastes, clock steps and mouse events through the whole program on the
// scripted host: start-up, the main menu, all four pages, the screen saver, the save. After
// every key (at every wait for input) nothing was stored outside screen memory, every text
// setting is within its capacity, the player count stays within 1..50 while the Player page
// runs, and the window stack holds the menu's window at its bottom, with nothing but the
// saver over it while the menu waits; every page returns with the stack back to the menu's
// window alone. The run ends through the program's exit path with exit code 0, or when the
// stream runs out.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_writer.h"
#include "settings/settings_store.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "tui/windows.h"

namespace {
enum Page { noPage, startupPage, playerPage, ripperPage, archiversPage };
const char* const pageNames[] = {"the menu", "Start-up", "Player Configs", "Ripper Setup", "Archivers"};
Page currentPage = noPage;
bool menuRunning = false;
PopupWindow* menuWindow = nullptr;

int StackDepth() {
  int n = 0;
  for (PopupWindow* w = topWindow; w; w = w->previous) ++n;
  return n;
}
PopupWindow* StackBottom() {
  PopupWindow* w = topWindow;
  while (w && w->previous) w = w->previous;
  return w;
}

void Check() {
  if (screenStoresClipped != 0) FuzzFail("a store outside screen memory", pageNames[currentPage]);
  std::string field;
  if (!TextsWithinCapacity(field)) FuzzFail("a text over its capacity", field);
  if (playerTable.count > playerSlots) FuzzFail("more than 50 players");
  if (currentPage == playerPage && playerTable.count < 1)
    FuzzFail("no player record while the Player page runs");
  if (StackDepth() != openWindowCount) FuzzFail("the window count does not match the stack");
  if (!menuRunning || !menuWindow) return;
  if (StackBottom() != menuWindow) FuzzFail("the menu's window is no longer at the bottom of the stack");
  int limit = currentPage == noPage ? 2 : 3; // the saver may cover the menu or a page
  if (StackDepth() > limit)
    FuzzFail("windows left over", std::to_string(StackDepth()) + " open on " + pageNames[currentPage]);
}

// The menu tells when it starts and ends, and when each page starts and ends.
void WatchMenu(int item, bool open) {
  if (item == 0) {
    menuRunning = open;
    return;
  }
  Page page = Page(item);
  if (open) {
    if (currentPage != noPage) FuzzFail("a page opened from another page");
    if (StackDepth() != 1) FuzzFail("a page opened over more than the menu's window");
    if (!menuWindow) menuWindow = topWindow;
    if (topWindow != menuWindow) FuzzFail("a page opened over another window than the menu's");
    currentPage = page;
    return;
  }
  currentPage = noPage;
  if (StackDepth() != 1 || topWindow != menuWindow)
    FuzzFail("a page returned without closing its windows", pageNames[page]);
  Check();
}

const char* const formatsFile =
    "; module formats\r\n"
    "[Amiga Module]\r\nFORMAT=MOD\r\nHEADEROFS=1080\r\nHEADERLEN=4\r\nMASK=M\r\n"
    "[Scream Tracker 3]\r\nFORMAT=S3M\r\nHEADEROFS=44\r\nHEADERLEN=4\r\nMASK=S\r\n"
    "[Extended Module]\r\nFORMAT=XM\r\nHEADERLEN=17\r\nMASK=X\r\n"
    "[Impulse]\r\nFORMAT=IT\r\nHEADERLEN=4\r\nMASK=I\r\n"
    "[Six Six Nine]\r\nFORMAT=669\r\nMASK=6\r\n"
    "[MultiTracker]\r\nFORMAT=MTM\r\nMASK=T\r\n"
    "[Farandole]\r\nFORMAT=FAR\r\nMASK=F\r\n"
    "[DSMI]\r\nFORMAT=AMF\r\nMASK=D\r\n"
    "[General DigiMusic]\r\nFORMAT=GDM\r\nMASK=G\r\n"
    "[Ultra Tracker]\r\nFORMAT=ULT\r\nMASK=U\r\n";

std::string Player(int k, bool full) {
  std::string n = std::to_string(k);
  if (full)
    return "[" + std::string(28, 'N') + (k < 10 ? "0" : "") + n + "]\r\nOPTIONS=" +
           std::string(37, 'o') + " %S\r\nLISTFILE=TRUE\r\nFILEMASK=MSXI6TFDGU\r\nPLAYER=" +
           std::string(60, 'P') + "\r\n\r\n";
  return "[Player " + n + "]\r\nOPTIONS=-q %S\r\nLISTFILE=FALSE\r\nFILEMASK=MS\r\nPLAYER=C:\\P" + n +
         ".EXE\r\n\r\n";
}

std::string ConfigFile(int variant) {
  std::string c = "; ZORV Configure v1.00\r\n\r\n-- StartUp --\r\n";
  switch (variant) {
  case 0:
    c += "TEMP=C:\\TEMP\r\nREAD_ARCHIVES=TRUE\r\nSCREENSAVER_TIMEOUT=120\r\n"
         "RIPPER_DEVICE=SoundBlaster\r\nRIPPER_PORT=$220\r\nRIPPER_DMA=1\r\nRIPPER_DIR=C:\\SAMPLES\r\n"
         "USE_ZIP=TRUE\r\nZIP_PATH=C:\\UTIL\r\nUNZIP_PATH=C:\\UTIL\\UNZIP.EXE\r\n-- Player Configs --\r\n";
    for (int k = 1; k <= 3; ++k) c += Player(k, false);
    break;
  case 2:
    c += "SCREENSAVER_TIMEOUT=5\r\nRIPPER_DEVICE=GUS\r\nRIPPER_PORT=$240\r\n";
    for (int k = 1; k <= 50; ++k) c += Player(k, false);
    break;
  default:
    c += "TEMP=" + std::string(64, 'T') + "\r\nSTART_PATH=MODS\\\r\nSCREENSAVER_TIMEOUT=0\r\n"
         "RIPPER_DIR=" + std::string(79, 'R') + "\r\nPAK_PATH=" + std::string(79, 'K') + "\r\n";
    for (int k = 1; k <= 49; ++k) c += Player(k, true);
    break;
  }
  return c;
}

// Extended scan codes: F1-F10, the cursor block, and a few keys that nothing expects.
const uint8_t extendedKeys[32] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 77, 79,
                                  80, 81, 82, 83, 15, 25, 16, 133, 134, 115, 116, 117, 118, 119, 132, 141};
// Clock steps in milliseconds: within a second, the saver's two-second move, the default
// timeout and around it. (Longer steps only make the saver redraw its clock many times.)
const int32_t clockSteps[16] = {50, 250, 999, 1000, 1001, 1999, 2000, 4000,
                                10000, 30000, 59000, 60000, 119000, 120000, 121000, 300000};

// Turns the input into the script: most bytes are the key of that code.
void Script(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b < 0x80 || b >= 0xC3) {
      ScriptKey(b);
    } else if (b < 0xA0) {
      ScriptExtended(extendedKeys[b - 0x80]);
    } else if (b < 0xB0) {
      ScriptAdvance(clockSteps[b - 0xA0]);
    } else if (b < 0xC0) {
      static const uint8_t buttons[4] = {0, 1, 2, 4};
      static const int32_t moves[4][2] = {{0, 0}, {3, 0}, {0, -2}, {-1, 5}};
      ScriptMouse(buttons[b & 3], moves[(b >> 2) & 3][0], moves[(b >> 2) & 3][1]);
    } else if (b == 0xC0) {
      ScriptCtrlBreak();
    } else if (b == 0xC1) {
      if (++i < size) ScriptKey(data[i]);
    } else {
      if (++i >= size) break;
      size_t n = data[i] % 16 + 1;
      bool paste = data[i] & 0x10; // the same characters as a paste
      std::string ahead;
      while (n-- > 0 && ++i < size) ahead += char(data[i]);
      if (paste) ScriptPaste(ahead);
      else ScriptTypeAhead(ahead);
    }
  }
  // Escape closes a field or page, ends the saver, and on the menu ends the program.
  for (int k = 0; k < 4; ++k) ScriptKey(27);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string configs[4] = {ConfigFile(0), "", ConfigFile(2), ConfigFile(3)};
  FuzzResetSystem();
  int variant = data[0] & 3;
  FuzzRemove(FuzzPath("ZORV.BAK"));
  FuzzWriteFile(FuzzPath("ZORV.FMT"), formatsFile);
  if (variant == 1) FuzzRemove(FuzzPath("ZORV.CFG"));
  else FuzzWriteFile(FuzzPath("ZORV.CFG"), configs[variant]);
  static bool madeModsDir = false;
  if (!madeModsDir) {
    std::string mods = FuzzPath("MODS");
    if (::mkdir(mods.c_str(), 0755) != 0 && errno != EEXIST) FuzzFail("cannot make MODS");
    madeModsDir = true;
  }

  currentPage = noPage;
  menuRunning = false;
  menuWindow = nullptr;
  // The fifty-player configuration runs from shortly before midnight, so that the idle timer
  // and the saver see the clock wrap.
  if (variant == 2) ScriptSetTime(23, 58, 30);
  Script(data + 1, size - 1);
  scriptWaitHook = Check;
  menuHook = WatchMenu;
  try {
    RunProgram();
  } catch (const ProgramEnd& end) {
    RunExitHooks();
    if (end.exitCode != 0) FuzzFail("the program ended with an error", std::to_string(end.exitCode) + " " + end.message);
    // After "5. Exit & Save" the file holds exactly the layout of the values in memory.
    std::string saved = FuzzReadFile(FuzzPath("ZORV.CFG"));
    if (saved != configs[variant]) {
      std::string layout;
      for (const std::string& line : ConfigLines()) layout += line + "\r\n";
      if (saved != layout) FuzzFail("the saved file is not the layout of the edited values");
      if (variant != 1 && FuzzReadFile(FuzzPath("ZORV.BAK")) != configs[variant])
        FuzzFail("the earlier file was not kept as ZORV.BAK");
    }
  } catch (const ScriptExhausted&) {
    RunExitHooks();
  }
  scriptWaitHook = nullptr;
  menuHook = nullptr;
  CloseAllWindows();
  return 0;
}
