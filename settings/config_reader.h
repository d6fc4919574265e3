#pragma once
// Reading ZORV.CFG into the settings and the player table.
#include <cstdint>
#include <string>

#include "platform/save.h"
#include "settings/config_keys.h"
#include "settings/settings_store.h"

void ReadConfig(const std::string& configFilePath);
// Classifies one line by the keys of config_keys.h; line becomes the line's value (or
// section name).
ConfigKey ClassifyConfigLine(std::string& line);
// A player entry as the reader makes it of a section line with nothing after it.
void EntryOfEmptySection(PlayerConfig& entry, const std::string& name);

// The checks of --check for the paths of the settings as they stand now (changed from a
// script), to the finding sink that collects: START_PATH when reportStartPath, tested from the
// current directory as the reader tests it; then, from START_PATH where it names a directory,
// every directory and program path that a reading checks. The current directory stays.
void CheckPathsOfSettings(bool reportStartPath);
// The drive whose root a DOS path goes above ("C:\..\X" from the root, "..\.." from a
// current directory one below it), "." and ".." taken as DOS takes them; 0 for none, for a
// host path and for a drive that is not mapped.
char AboveRootOf(const std::string& path);

// What ReadConfig saw of the file, for the save: which file it was and the bytes it read, and
// the DOS error number of a reading that failed on a file that exists (0 when the file was
// read whole or was not there), for then the save must not replace it.
extern bool configWasRead; // ReadConfig ran (the file found or not)
extern FileAsRead configAsRead;
extern int configReadError;
