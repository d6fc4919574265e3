#pragma once
// Inside the ZORV.CFG reader: its state while a file is read, and the checks it calls where
// each rule is applied. The reader fills the state and hands it to each check, which reads
// it. Each check does nothing unless a finding sink collects (--check), so that the reader
// calls them all without a test of its own. The checks live in files of their own,
// config_checks.cpp and path_checks.cpp, so that none of them shapes the reader's code.
// Only config_reader.cpp, config_checks.cpp and path_checks.cpp include this.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "settings/config_reader.h"
#include "settings/settings_store.h"

// The player section being collected; a section is open while its name is not empty.
struct PendingEntry {
  std::string name;
  std::string options;
  std::string playerPath;
  std::string mask;
  bool listFile = false;
  // Where each value was given: the section line, then keys 2, 3, 4, 20.
  int sectionLine = 0, playerLine = 0, optionsLine = 0, maskLine = 0, listFileLine = 0;
  bool markerAdded = false;   // " %S" was appended to the options
  bool maskDefaulted = false; // an empty FILEMASK became "M"
};

// What the reader knows while it reads a file, filled as each line is applied.
struct ConfigReading {
  const std::string* path = nullptr; // the file, for the findings (none for a change by name)
  int lineNumber = 0;                // the line being applied, from 1
  PendingEntry entry;                // the player section being collected
  int nextSlot = 1;                  // the slot of the player table it closes into
  uint16_t port = speakerPort;       // RIPPER_PORT as read: the device decides whether it counts
  int startPathStatus = 0;           // a failed change to START_PATH, reported once the file is read
  int keyLine[configKeyCount + 1] = {}; // where each key outside the sections was last given
  int playerLine[playerSlots + 1] = {}; // each entry's PLAYER line (its section line without one)
};

enum PortFault : int { portLength, portNotHex, portDecimal };

// The checks.
void CheckClassifiedLine(const ConfigReading& r, ConfigKey key, const std::string& whole); // the key and its "="
void CheckIgnoredLine(const ConfigReading& r, const std::string& whole); // no key: the line is skipped
void CheckDefaultValue(const ConfigReading& r, ConfigKey key, const std::string& value); // empty PLAYER
void CheckMaskDefault(const ConfigReading& r);
void CheckOptionsMarker(const ConfigReading& r, const std::string& value);
void CheckConfigLine(const ConfigReading& r, const ConfigKeyRow& row, const std::string& value); // before it applies
void CheckAppliedNumber(const ConfigReading& r, const ConfigKeyRow& row, const std::string& value); // after a number
void CheckPort(const ConfigReading& r, const std::string& value, uint16_t port, PortFault fault);
void CheckDeviceWord(const ConfigReading& r, const std::string& value, const std::string& word);
void CheckStartPathAgain(const ConfigReading& r);
void CheckStartPathValue(const ConfigReading& r, const std::string& value);
void CheckStartPathDirectory(const ConfigReading& r, const std::string& path);
void CheckOpenedSection(const ConfigReading& r, const std::string& name);
void CheckClosedSection(const ConfigReading& r, const PlayerConfig& entry);
void CheckReadingEnd(const ConfigReading& r, TextFile& file, bool endInLine);
void ReportReadFailure(const ConfigReading& r, const std::string& path, bool found, int status);
void CheckSpeakerPort(const ConfigReading& r);
// With DOS drives (path_checks.cpp): START_PATH where the reader tests it, and after the file
// every directory and program path of the settings, each that names nothing there reported
// with the host path looked at; the paths on a drive that cannot be looked into, once.
void CheckStartPathOnDrives(const ConfigReading& r, const std::string& path);
void CheckSettingsPaths(const ConfigReading& r);
