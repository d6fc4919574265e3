#pragma once
// How the process ends. Every end goes through Halt or RunError, which unwind to the
// program's entry (or to a test) as a ProgramEnd; the entry runs the exit hooks, restores
// the terminal and then prints the end's message, so that it stays visible.
#include <string>

struct ProgramEnd {
  int exitCode = 0;
  std::string message; // printed after the terminal is restored; empty for none
};

[[noreturn]] void Halt(int exitCode);
// The run-time input/output failure: "Runtime error N: <what> (<error words>)".
[[noreturn]] void RunError(int dosError, const std::string& what);
// A line to be printed after the terminal is restored, however the program ends.
void NoteAtEnd(const std::string& line);
void ClearEndNotes();
// The run-time heap-overflow error, exit code 203.
[[noreturn]] void HeapOverflow();

// End-of-program hooks run once, most recently added first, however the program ends.
using ExitHook = void (*)();
void AddExitHook(ExitHook hook);
void RunExitHooks();
void ClearExitHooks(); // tests start without hooks
