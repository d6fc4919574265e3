#pragma once
// Where the two files are: set by the shell before the readers run, read by the readers and
// the writer.
#include <string>

extern std::string formatFilePath; // absolute host path of ZORV.FMT, empty when not found
extern std::string configFilePath; // absolute host path of ZORV.CFG, empty when not found
// Where a file was not found: the first one of its name that the search passed over because
// it is not a regular file (a FIFO, a device), or empty. --check names it.
extern std::string formatFileNotRegular;
extern std::string configFileNotRegular;
// The DOS name of a file found along the DOS PATH of an emulator's autoexec (neither in the
// current directory nor along PATH), or empty.
extern std::string formatFileDosName;
extern std::string configFileDosName;
// The directory current at start (host path, kept whole): a new ZORV.CFG is created there
// when none was found, and the shell returns to it at the end.
extern std::string startDirectory;
