#pragma once
// Writing ZORV.CFG in its fixed layout.
#include <string>
#include <vector>

#include "platform/save.h"

// The lines of the layout for the current settings and player table, without line ends.
std::vector<std::string> ConfigLines();
// Saves the layout to the file that was read (configFilePath), or to ZORV.CFG in the start
// directory when none was found; stops the program with the run-time input/output failure
// when the save fails. While another program saves in the same directory it waits, saying
// so on the screen; false when it did not save because the user ended that wait (Escape),
// the wait gave up, another program changed the file or its directory in a way the save
// cannot go on from without losing a version, or another program's version would need a
// ZORV.Bnn and none is free (a box says why): every value stays as it was, to be saved again.
bool WriteConfig();
// How long a save waits for another program's save of the same directory, in milliseconds.
extern int saveWaitMs;
// The save's open with no screen (--set): while another program saves in the same
// directory, note is called once and the open is tried again as "5" tries it, for at most
// waitMs; the end signals end the program meanwhile, and nothing is written while it waits.
// The result of SaveOpen (file.busy still set when the wait gave up).
int OpenSaveWithoutScreen(SaveFile& file, const std::string& path, const FileAsRead* asRead,
                          int waitMs, void (*note)());
// The layout written into an open save and committed (abandoned on a failure): 0, or the
// DOS error number, file.failure saying why.
int SaveConfigLines(SaveFile& file);
// What a save kept besides the file, one line each, however it ended: another program's
// version of the file, a version an interrupted save had taken out of its place, the file
// saved where another program moved its directory. path: the file saved; each path in the
// lines as shown gives it (as it is where shown is null).
std::vector<std::string> SaveKeptLines(const SaveFile& file, const std::string& path,
                                       std::string (*shown)(const std::string&) = nullptr);
// The path the save goes to, and the backup kept of the earlier file beside it.
std::string ConfigSavePath();
std::string ConfigBackupPath(const std::string& savePath);
