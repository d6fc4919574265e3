#pragma once
// Reading ZORV.CFG into the settings and the player table.
#include <cstdint>
#include <string>

#include "platform/save.h"
#include "settings/config_keys.h"

void ReadConfig(const std::string& configFilePath);
// Classifies one line by the keys of config_keys.h; line becomes the line's value (or
// section name).
ConfigKey ClassifyConfigLine(std::string& line);

// What ReadConfig saw of the file, for the save: which file it was and the bytes it read, and
// the DOS error number of a reading that failed on a file that exists (0 when the file was
// read whole or was not there), for then the save must not replace it.
extern bool configWasRead; // ReadConfig ran (the file found or not)
extern FileAsRead configAsRead;
extern int configReadError;
