// The program's entry on a POSIX terminal: checks that there is a terminal, starts the
// terminal host, runs the system, and at every end restores the terminal before printing
// what must stay visible.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/runtime.h"
#include "terminal/terminal_host.h"
#include "shell/startup.h"

#ifndef ZORV_VERSION
#define ZORV_VERSION "unknown"
#endif

namespace {

const char* const usage =
    "Usage: zorvcfg [--keytest | --help | --version]\n"
    "\n"
    "ZORV Configure: the full-screen editor of the ZORV shell's settings. Start it in the\n"
    "directory that holds ZORV.CFG and ZORV.FMT, or with them along PATH. The main menu\n"
    "opens the four pages; \"5. Exit & Save\" writes ZORV.CFG, Escape leaves without saving.\n"
    "\n"
    "  --keytest  show the bytes each key sends and the key they become (Escape twice ends)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Any other argument is ignored. ESCDELAY sets the Escape delay in milliseconds (25);\n"
    "NO_COLOR shows the screen without colours.\n";

} // namespace

int main(int argc, char** argv) {
  bool keyTest = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("zorvcfg %s\n", ZORV_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--keytest") == 0) keyTest = true;
  }
  std::setlocale(LC_ALL, "");
  std::string reason;
  if (!TerminalUsable(reason)) {
    std::fprintf(stderr, "zorvcfg: %s\n", reason.c_str());
    return 1;
  }
  if (keyTest) return RunKeyTest();
  if (!StartTerminalHost(reason)) {
    std::fprintf(stderr, "zorvcfg: %s\n", reason.c_str());
    return 1;
  }

  ProgramEnd end;
  try {
    RunProgram();
  } catch (const ProgramEnd& programEnd) {
    end = programEnd;
  } catch (const std::bad_alloc&) {
    try {
      HeapOverflow();
    } catch (const ProgramEnd& programEnd) {
      end = programEnd;
    }
  }
  try {
    RunExitHooks();
  } catch (const ProgramEnd&) {
    // the end already under way stands
  } catch (const std::bad_alloc&) {
  }

  StopTerminalHost();
  if (!end.message.empty()) std::fprintf(stderr, "%s\n", end.message.c_str());
  return end.exitCode;
}
