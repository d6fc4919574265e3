#pragma once
// Inside the ZORV.CFG reader: its state while a file is read, and the checks it calls where
// each rule is applied. Each check does nothing unless a finding sink collects (--check), so
// that the reader calls them all without a test of its own. The checks live in files of their
// own, config_checks.cpp and path_checks.cpp, so that none of them shapes the reader's code.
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
  // Where each value was given (checking only): the section line, then keys 2, 3, 4, 20.
  int sectionLine = 0, playerLine = 0, optionsLine = 0, maskLine = 0, listFileLine = 0;
  bool markerAdded = false;   // " %S" was appended to the options
  bool maskDefaulted = false; // an empty FILEMASK became "M"
};

// Reader state, alive while ReadConfig runs.
extern PendingEntry pendingEntry;
extern int nextSlot;
extern uint16_t pendingPort;
// Checking only: the file, the line being applied, where each key outside the sections was
// last given.
extern const std::string* configReadPath;
extern int configLineNumber;
extern int configKeyLine[configKeyCount + 1];
extern int configPlayerLine[playerSlots + 1]; // each entry's PLAYER line (its section line without one)

enum PortFault : int { portLength, portNotHex, portDecimal };

// The checks.
void CheckReadingStart();                                          // nothing seen yet
void CheckClassifiedLine(ConfigKey key, const std::string& whole); // the key and its "="
void CheckIgnoredLine(const std::string& whole);                   // no key: the line is skipped
void CheckDefaultValue(ConfigKey key, const std::string& value);   // empty PLAYER
void CheckMaskDefault(bool empty);
void CheckOptionsMarker(const std::string& value, bool added);
void CheckConfigLine(const ConfigKeyRow& row, const std::string& value);    // before it applies
void CheckAppliedNumber(const ConfigKeyRow& row, const std::string& value); // after a number
void CheckPort(const std::string& value, uint16_t port, PortFault fault);
void CheckDeviceWord(const std::string& value, const std::string& word);
void CheckStartPathAgain();
void CheckStartPathValue(const std::string& value);
void CheckStartPathDirectory(const std::string& path);
void CheckOpenedSection(const std::string& name);
void CheckClosedSection(const PlayerConfig& entry);
void CheckReadingEnd(TextFile& file, bool endInLine);
void ReportReadFailure(const std::string& path, bool found, int status);
void CheckSpeakerPort();
// With DOS drives (path_checks.cpp): START_PATH where the reader tests it, and after the file
// every directory and program path of the settings, each that names nothing there reported
// with the host path looked at; the paths on a drive that cannot be looked into, once.
void CheckStartPathOnDrives(const std::string& path);
void CheckSettingsPaths();
