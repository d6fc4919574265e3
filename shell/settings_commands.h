#pragma once
// The settings by name, from a script: --list, --get, --set and --unset, --names. Each reads
// both files exactly as start-up does, with no screen. What the program prints goes to
// standard output (out) as the file's bytes, or shown visibly where that is a terminal
// (outputToTerminal); the reasons and warnings to standard error (err).
#include <string>
#include <vector>

#include "shell/command_line.h"

// Every setting as NAME=VALUE, one a line, in the order of the written file. 0, or 2 when
// the files cannot be read.
int ListSettings(std::string& out, std::string& err);
// The one value. 0; 2 when the files cannot be read or the player entry named is not there
// (or is there twice).
int GetSetting(const std::string& name, std::string& out, std::string& err);
// The changes, in order, each value taken as its field editor takes it. On any refusal
// nothing is written and every refused change is named: 2. Otherwise saved as "5. Exit &
// Save" saves, the file read again and the changes made again where another program saved it
// meanwhile, and what changed shown as --diff shows it: 0, or the DOS error number of a save
// that failed. dryRun: the diff alone, nothing written, 0 when a save would write the same
// bytes, 1 when it would change the file.
int ChangeSettings(const std::vector<SettingChange>& changes, bool dryRun, std::string& out,
                   std::string& err);
// The names that --get, --set and --unset take, one a line, for the completions: the
// settings' own, then each player entry's keys and the entry itself, where ZORV.CFG can be
// read. Names that hold a byte a terminal would act on are left out. Always 0.
int NameSettings(std::string& out);
// Where the one line that says a save waits for another program goes as it waits (-1: into
// the err of ChangeSettings).
extern int waitNoteFd;
