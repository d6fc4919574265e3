// The program's entry on a POSIX terminal: checks that there is a terminal, starts the
// terminal host, runs the system, and at every end restores the terminal before printing
// what must stay visible.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/visible_text.h"
#include "shell/command_line.h"
#include "shell/settings_commands.h"
#include "shell/startup.h"
#include "terminal/key_test.h"
#include "terminal/terminal_host.h"

int main(int argc, char** argv) {
  // Options, the directory argument, --check and --diff: all before the screen starts.
  CommandLine commandLine;
  std::string out, err;
  diffOutputFd = STDOUT_FILENO;
  waitNoteFd = STDERR_FILENO;
  outputToTerminal = isatty(STDOUT_FILENO) == 1;
  int code = RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), commandLine, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout); // the file's bytes, NUL bytes among them
  std::fputs(err.c_str(), stderr);
  if (code >= 0) return code;
  bool keyTest = commandLine.mode == runKeyTest;
  std::setlocale(LC_ALL, "");
  std::string reason;
  if (!TerminalUsable(reason) || (keyTest && !TerminfoUsable(reason))) {
    std::fprintf(stderr, "zorvcfg: %s\n", VisibleText(reason).c_str());
    return 1;
  }
  if (keyTest) return RunKeyTest();
  if (!StartTerminalHost(reason)) {
    std::fprintf(stderr, "zorvcfg: %s\n", VisibleText(reason).c_str());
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
