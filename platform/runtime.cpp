// Program ends: every end unwinds to the entry as a ProgramEnd.
#include "platform/runtime.h"

#include <vector>

#include "platform/dos.h"
#include "platform/visible_text.h"

static std::vector<ExitHook> exitHooks;

static std::string endNotes;

// The notes come after the end's own message, one a line.
static std::string WithNotes(std::string message) {
  if (!endNotes.empty()) message += (message.empty() ? "" : "\n") + endNotes;
  endNotes.clear();
  return message;
}

// The texts of a note and of a run-time error name files and directories: each is made visible
// as it is taken (no byte of a name may drive the terminal or break its line in two).
void NoteAtEnd(const std::string& line) {
  if (!endNotes.empty()) endNotes += '\n';
  endNotes += VisibleText(line);
}

void ClearEndNotes() { endNotes.clear(); }

void Halt(int exitCode) { throw ProgramEnd{exitCode, WithNotes("")}; }

void RunError(int dosError, const std::string& what) {
  throw ProgramEnd{dosError, WithNotes("Runtime error " + std::to_string(dosError) + ": " + VisibleText(what) + " (" +
                                       DosErrorText(dosError) + ")")};
}

void HeapOverflow() { throw ProgramEnd{203, WithNotes("Runtime error 203: heap overflow (out of memory)")}; }

void AddExitHook(ExitHook hook) { exitHooks.push_back(hook); }

void RunExitHooks() {
  // Each hook runs once, even when one of them ends the program again.
  while (!exitHooks.empty()) {
    ExitHook hook = exitHooks.back();
    exitHooks.pop_back();
    hook();
  }
}

void ClearExitHooks() { exitHooks.clear(); }

const char* DosErrorText(int code) {
  switch (code) {
  case dosFileNotFound: return "file not found";
  case dosPathNotFound: return "path not found";
  case dosTooManyOpenFiles: return "too many open files";
  case dosAccessDenied: return "access denied";
  case dosInvalidDrive: return "invalid drive";
  case dosDiskReadError: return "disk read error";
  case dosDiskWriteError: return "disk write error";
  case dosFileNotAssigned: return "file not assigned";
  case dosFileNotOpen: return "file not open";
  case dosFileNotOpenForInput: return "file not open for input";
  case dosFileNotOpenForOutput: return "file not open for output";
  case 203: return "heap overflow";
  default: return "input/output error";
  }
}
