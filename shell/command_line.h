#pragma once
// The command line: the options, the directory argument, the DOS drives (--drive), and the
// ways of running that need no terminal (--check, --diff, --drives, and the settings by
// name: --list, --get, --set, --unset, --names). All of it runs before the screen starts.
#include <string>
#include <vector>

#include "platform/save.h"
#include "shell/unified_diff.h"

enum RunMode : int {
  runEditor = 0, runKeyTest, runCheck, runDiff, runDrives, runList, runGet, runSet, runNames,
};

// One --set NAME=VALUE or --unset NAME, as given.
struct SettingChange {
  std::string name;
  std::string value;
  bool unset = false;
};

struct CommandLine {
  RunMode mode = runEditor;
  bool directoryGiven = false;
  std::string directory; // as given: a directory, or ZORV.CFG / ZORV.FMT inside one
  std::vector<std::string> drives; // each --drive value, C=DIR, in order
  std::string getName;               // --get NAME
  std::vector<SettingChange> changes; // each --set and --unset, in order
  bool dryRun = false;               // --dry-run: show what --set would write, write nothing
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
// terminal (outputToTerminal) the file's bytes are shown visibly, elsewhere they are kept as
// they are, so that patch applies the diff byte for byte. The values of --list and --get
// are shown so too.
int DiffConfig(std::string& out, std::string& err);
extern int diffOutputFd;
extern bool outputToTerminal;

// Shared with the settings commands (settings_commands.cpp).
// A path as the user sees it: below the directory the program was started in, relative to it.
std::string ShownPath(const std::string& path);
// Both files read exactly as start-up reads them, on the headless host. 0, or 2 with the line
// for standard error ("zorvcfg: cannot WHAT: ...") when the editor would stop at ZORV.FMT or
// a file that is there could not be read whole. A ZORV.CFG that is not there reads as the
// editor's defaults (configFilePath is then empty).
int ReadFilesAsTheEditor(const char* what, std::string& err);
// What a save of the settings as they are now writes, against the file it replaces: made in
// a first pass over that file, shown in a second over the same bytes.
struct ConfigDiff {
  std::string savePath; // the file the save replaces (ConfigSavePath)
  UnifiedDiff diff;
  FileAsRead asRead;    // what the first pass read
  bool missing = false; // no such file: every line is new
};
// The first pass, over savePath: 0, or 2 with the line for standard error.
int DiffFirstPass(ConfigDiff& d, std::string& err);
bool DiffChangesNothing(const ConfigDiff& d); // a save would write the bytes there
// The headers and the hunks, the earlier bytes read again from oldPath (savePath, or a copy
// of what the first pass read: they must be those bytes). 0, or 2 with the line for standard
// error.
int DiffShow(ConfigDiff& d, const std::string& oldPath, std::string& out, std::string& err);
// The drive map (settings/drive_map.h) found and given to the DOS layer, then --drives.
// All of the above in order. Returns -1 when the screen is to start (for the editor or the
// key test), otherwise the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                   std::string& out, std::string& err);
