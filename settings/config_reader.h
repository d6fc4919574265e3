#pragma once
// Reading ZORV.CFG into the settings and the player table.
#include <cstdint>
#include <string>

#include "platform/save.h"

// Key numbers 1..43 in the order they are tried; 0 is no key.
enum ConfigKey : uint16_t {
  keyNone = 0, keyTemp = 1, keyPlayer, keyOptions, keyFilemask, keySection, keyRipperPort,
  keyRipperDir, keyRipperDma, keyRipperDevice, keyZipPath, keyUnzipPath, keyArjPath,
  keyLhaPath, keyLimitPath, keySqzPath, keyStartPath, keyAlwaysReread, keyRipperIrq,
  keyReadArchives, keyListfile, keyUseDescription, keyHaPath, keyHyperPath, keyHpackPath,
  keyUc2Path, keyZooPath, keyZorvDir, keyUseZip, keyUseArj, keyUseLha, keyUseLimit,
  keyUseSqz, keyUseHa, keyUseHyper, keyUseHpack, keyUseUc2, keyUseZoo, keyUsePak,
  keyPakPath, keyUseLogfile, keyRarPath, keyUseRar, keyScreensaverTimeout = 43,
};

void ReadConfig(const std::string& configFilePath);
// Classifies one line; line becomes the line's value (or section name).
ConfigKey ClassifyConfigLine(std::string& line);

// What ReadConfig saw of the file, for the save: which file it was and the bytes it read, and
// the DOS error number of a reading that failed on a file that exists (0 when the file was
// read whole or was not there), for then the save must not replace it.
extern bool configWasRead; // ReadConfig ran (the file found or not)
extern FileAsRead configAsRead;
extern int configReadError;
