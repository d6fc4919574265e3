#pragma once
// Writing ZORV.CFG in its fixed layout.
#include <string>
#include <vector>

// The lines of the layout for the current settings and player table, without line ends.
std::vector<std::string> ConfigLines();
// Saves the layout to the file that was read (configFilePath), or to ZORV.CFG in the start
// directory when none was found; stops the program with the run-time input/output failure
// when the save fails.
void WriteConfig();
// The path the save goes to, and the backup kept of the earlier file beside it.
std::string ConfigSavePath();
std::string ConfigBackupPath(const std::string& savePath);
