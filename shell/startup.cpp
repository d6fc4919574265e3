// Start-up and exit: the toolkit comes up, the environment is recorded so that it can be put
// back, both files are located and read, and at the end the screen, the start directory and
// the closing notice are put in place.
#include "shell/startup.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/file_system.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings/drive_map.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/main_menu.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/screen_saver.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

uint16_t startVideoMode = 0;

static std::string PaddedTitle() {
  std::string t = " ZORV Configure v1.00";
  t.resize(80, ' ');
  return t;
}
const std::string titleText = PaddedTitle();

// Ten lines, the third empty.
static const char* const closingNotice[10] = {
    "ZORV Configure v1.00",
    "The settings editor of the ZORV shell.",
    "",
    "ZORV.CFG holds the shell's start-up, player, ripper and archiver settings;",
    "ZORV.FMT lists the file formats that the shell knows, with their mask letters.",
    "Both files are looked for in the current directory, then along PATH.",
    "Only \"5. Exit & Save\" on the main menu writes ZORV.CFG;",
    "Escape on the main menu leaves it as it was.",
    "Start ZORV to use the new settings.",
    "Have a good time with ZORV.",
};

void ToolkitInit() {
  ConsoleInit();
  cursorVisible = true;
  MouseInit();
  InitScreenSegment();
  IdleTimerInit();
  saverTimeout = &settings.screensaverTimeout;
  LineEditInit();
}

std::string LocateFile(std::string_view name, std::string* notRegular, std::string* dosName) {
  const char* path = std::getenv("PATH");
  if (dosName != nullptr) dosName->clear();
  std::string found = DosFileSearch(name, path ? path : "", notRegular);
  // Where neither has it, DOS would look along the DOS PATH the emulator's autoexec sets.
  if (found.empty() && !driveMap.dosPathSource.empty()) found = DosPathSearch(name, driveMap.dosPath, dosName);
  return found;
}

void NoteDosPathFinds() {
  for (const std::string* name : {&formatFileDosName, &configFileDosName})
    if (!name->empty())
      NoteAtEnd(*name + ": found along the DOS PATH of " + driveMap.dosPathSource + " (" +
                (name == &formatFileDosName ? formatFilePath : configFilePath) + ")");
}

static void DrawTitleBar() {
  currentAttr = attrWhiteOnRed;
  WriteAt(1, 1, titleText);
}

void StartUp() {
  SetDosBreakChecking(false);
  SetCtrlBreak(false);
  startDirectory = DosCurrentDirectory();
  startVideoMode = CurrentVideoMode();
  SetTextMode(3);
  screenRows = consoleWindow.bottom;
  HideCursor();
  ClearBelowTitle();
  ResetSettings();
  menuRow = 9;
  formatFilePath = LocateFile("ZORV.FMT", &formatFileNotRegular, &formatFileDosName);
  ReadFormats();
  configFilePath = LocateFile("ZORV.CFG", &configFileNotRegular, &configFileDosName);
  ReadConfig(configFilePath);
  NoteDosPathFinds();
  DrawTitleBar();
}

void ShutDown() {
  SetTextMode(startVideoMode);
  ShowCursor(false);
  DrawTitleBar();
  MoveCursor(1, 3);
  currentAttr = attrGreyOnBlack;
  for (const char* line : closingNotice) ConsoleWriteLine(line);
  int error = DosRestoreDirectory(startDirectory);
  if (error != 0) RunError(error, "cannot return to the start directory " + startDirectory);
  Halt(0);
}

void RunProgram() {
  ToolkitInit();
  StartUp();
  MainMenu();
  ShutDown();
}

void ResetProgramState() {
  CloseAllWindows();
  topWindow = nullptr;
  openWindowCount = 0;
  startDirectory.clear();
  startVideoMode = 0;
  formatFilePath.clear();
  configFilePath.clear();
  formatFileNotRegular.clear();
  configFileNotRegular.clear();
  formatFileDosName.clear();
  configFileDosName.clear();
  screenRows = 0;
  cursorVisible = true;
  currentAttr = 0x07;
  consoleWindow = ConsoleRect{};
  ResetSettings();
  ResetFormats();
  menuRow = 9;
  ResetKeyInput(); // lastKey, the idle timer, a pending scan code, the mouse flag
  saverTimeout = &settings.screensaverTimeout;
  insertMode = false;
  pendingIoStatus = 0;
  DosClearDrives();
  fileSystem->Reset();
  ClearExitHooks();
  ClearEndNotes();
  configWasRead = false;
  ReleaseAsRead(configAsRead);
  configAsRead = FileAsRead{};
  configReadError = 0;
}
