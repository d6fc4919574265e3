#pragma once
// The command line: the options, the directory argument, the DOS drives (--drive), and the
// ways of running that need no terminal (--check, --diff, --drives). All of it runs before
// the screen starts.
#include <string>
#include <vector>

enum RunMode : int { runEditor = 0, runKeyTest, runCheck, runDiff, runDrives };

struct CommandLine {
  RunMode mode = runEditor;
  bool directoryGiven = false;
  std::string directory; // as given: a directory, or ZORV.CFG / ZORV.FMT inside one
  std::vector<std::string> drives; // each --drive value, C=DIR, in order
};

extern const char* const usageText;

// Reads the arguments (without the program name). Returns -1 when the program goes on with
// commandLine set; otherwise the exit code, with the text for standard output or standard
// error (--help, --version, a usage error: 2).
int ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                     std::string& out, std::string& err);
// Makes the directory argument the current directory, as if the program had been started
// there. Returns 0, or 2 with one line for standard error.
int EnterDirectoryArgument(const std::string& argument, std::string& err);
// Both files read exactly as the editor reads them, every finding as "FILE:LINE: message"
// and a one-line summary, names and the files' bytes shown visibly. 0 no finding, 1 findings,
// 2 the files cannot be checked.
int CheckFiles(std::string& out);
// What "5. Exit & Save" would write, against the file on disk, as a unified diff; nothing is
// written. 0 the same bytes, 1 a save changes them, 2 the files cannot be read. The file on
// disk is opened and read as the readers do, and streamed: memory stays bounded whatever it
// holds. The diff goes to diffOutputFd as it is made (into out while that is -1); on a
// terminal (diffToTerminal) the file's bytes are shown visibly, elsewhere they are kept as
// they are, so that patch applies the diff byte for byte.
int DiffConfig(std::string& out, std::string& err);
extern int diffOutputFd;
extern bool diffToTerminal;
// The drive map (settings/drive_map.h) found and given to the DOS layer, then --drives.
// All of the above in order. Returns -1 when the screen is to start (for the editor or the
// key test), otherwise the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                   std::string& out, std::string& err);
