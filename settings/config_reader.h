#pragma once
// Reading ZORV.CFG into the settings and the player table.
#include <cstdint>
#include <string>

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
