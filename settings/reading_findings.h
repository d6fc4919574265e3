#pragma once
// What the readers drop, cut or read otherwise than a line says, reported from the place
// where each rule is applied. The editor leaves the hook empty: the readers then build no
// message and behave exactly as without it. A checker sets it; with it set, a failure to
// read a file is reported through it in place of the error box.
#include <string>

enum FindingKind : int {
  findingPlain = 0,  // the file reads, but not as written
  findingUnread = 1, // the file could not be read whole (the error box of the editor)
  findingFatal = 2,  // the program cannot work with the file (a fatal format condition)
  findingPath = 3,   // a path of the settings names nothing on the DOS drives
};

// file: the path the reader read; line: from 1, 0 for the file as a whole.
using FindingHook = void (*)(const std::string& file, int line, const std::string& message,
                             FindingKind kind);
extern FindingHook findingHook;

// Out of file descriptors a file cannot be opened (nor its directory searched), and that must
// not read as a file that is empty or not there: the program stops with the run-time error
// (a fatal finding first, where the hook is set), before anything is edited that could not be
// saved. file: the path, or the bare name when the search itself failed.
[[noreturn]] void StopOutOfDescriptors(const std::string& file, bool searched);
