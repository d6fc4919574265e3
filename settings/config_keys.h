#pragma once
// The keys of ZORV.CFG: one table, one row a key, walked by the reader (config_reader.cpp),
// the writer (config_writer.cpp) and the checks of --check (config_checks.cpp, path_checks.cpp).
// The rows stand in the order of the written file. Each gives
//   key    the key's number: its place in the order in which the reader tries the keys on a
//          line. No key begins with another one's text, so the first key that a line begins
//          with is the only one; the order still counts for a "[" line without "]", whose value
//          is tried only against the keys after "[". A new key takes the next free number.
//   name   the key text, upper case; a line of any letter case that begins with it matches.
//   form   how its value is read and written, and what the value changes.
//   block  the part of the written file it stands in; the save writes the rows of a block in
//          the order of this table (a player entry's rows once for each entry).
//   field  the Settings field that it sets and the save writes, of the type its form names; a
//          text is cut to its field's capacity (settings_store.h). The keys of a player entry
//          act on the entry being read and have none here.
//   path   what --check looks for at the field's path on the DOS drives; a program path is
//          looked for only while its switch (usedWhen) is on.
// Adding a key is one row here and its field in Settings.
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "settings/settings_store.h"

enum ValueForm : uint8_t {
  formText,       // a text into its field
  formSwitch,     // a boolean: TRUE exactly for "TRUE" in any case
  formNumber,     // a 16-bit number (a text that is not one gives 65535)
  formChannel,    // an 8-bit number; -1 (a text that is not a number) gives 1
  formPort,       // "$" and hexadecimal digits, or a number; fixed for the speaker
  formDevice,     // a configuration word of RipperDevice; any other leaves the device
  formStartPath,  // a directory, taken only while none is set, entered when it exists
  formSection,    // "[" name "]": closes the open player entry and opens the next
  formPlayerPath, // of the open entry; empty reads as HUX.EXE
  formOptions,    // of the open entry; " %S" added where none of %S, %P, %K is
  formFileMask,   // of the open entry: mask letters; empty reads as M
  formListFile,   // of the open entry: its list-file switch
  formIgnored,    // accepted, never kept and never written
};

// The parts of the written file, in their order. Before each stands an empty line and then its
// banner (the archiver paths have none); the players' block holds the entries.
enum LayoutBlock : uint8_t {
  blockStartUp, blockRipper, blockArchivers, blockArchiverPaths, blockPlayers,
  blockNotWritten,
};
inline constexpr std::string_view blockBanners[blockNotWritten] = {
    "-- StartUp --", "-- Ripper Setup --", "-- Archivers --", "", "-- Player Configs --"};

enum PathCheck : uint8_t { pathNone, pathDirectory, pathProgram };

// A key's field in Settings: the one member of the type its form stores.
struct ConfigField {
  BoundedString Settings::*text = nullptr; // formText, formStartPath
  bool Settings::*flag = nullptr;          // formSwitch
  uint16_t Settings::*number = nullptr;    // formNumber, formPort
  uint8_t Settings::*byte = nullptr;       // formChannel, formDevice
  constexpr ConfigField() = default;
  constexpr ConfigField(BoundedString Settings::*field) : text(field) {}
  constexpr ConfigField(bool Settings::*field) : flag(field) {}
  constexpr ConfigField(uint16_t Settings::*field) : number(field) {}
  constexpr ConfigField(uint8_t Settings::*field) : byte(field) {}
};

struct ConfigKeyRow {
  uint16_t key;
  std::string_view name;
  ValueForm form;
  LayoutBlock block;
  ConfigField field = {};
  PathCheck path = pathNone;
  bool Settings::*usedWhen = nullptr;
};

inline constexpr ConfigKeyRow configKeys[] = {
    {1, "TEMP", formText, blockStartUp, &Settings::temp, pathDirectory},
    {16, "START_PATH", formStartPath, blockStartUp, &Settings::startPath},
    {17, "ALWAYS_REREAD", formSwitch, blockStartUp, &Settings::alwaysReread},
    {19, "READ_ARCHIVES", formSwitch, blockStartUp, &Settings::readArchives},
    {21, "USE_DESCRIPTION", formSwitch, blockStartUp, &Settings::useDescription},
    {27, "ZORV_DIR", formSwitch, blockStartUp, &Settings::zorvDir},
    {40, "USE_LOGFILE", formSwitch, blockStartUp, &Settings::useLogfile},
    {43, "SCREENSAVER_TIMEOUT", formNumber, blockStartUp, &Settings::screensaverTimeout},

    {9, "RIPPER_DEVICE", formDevice, blockRipper, &Settings::ripperDevice},
    {6, "RIPPER_PORT", formPort, blockRipper, &Settings::ripperPort},
    {8, "RIPPER_DMA", formChannel, blockRipper, &Settings::ripperDma},
    {7, "RIPPER_DIR", formText, blockRipper, &Settings::ripperDir, pathDirectory},

    // The archivers in the order of their page; UNZIP has a path and uses ZIP's switch.
    {29, "USE_ARJ", formSwitch, blockArchivers, &Settings::useArj},
    {28, "USE_ZIP", formSwitch, blockArchivers, &Settings::useZip},
    {30, "USE_LHA", formSwitch, blockArchivers, &Settings::useLha},
    {32, "USE_SQZ", formSwitch, blockArchivers, &Settings::useSqz},
    {31, "USE_LIMIT", formSwitch, blockArchivers, &Settings::useLimit},
    {33, "USE_HA", formSwitch, blockArchivers, &Settings::useHa},
    {37, "USE_ZOO", formSwitch, blockArchivers, &Settings::useZoo},
    {34, "USE_HYPER", formSwitch, blockArchivers, &Settings::useHyper},
    {42, "USE_RAR", formSwitch, blockArchivers, &Settings::useRar},
    {36, "USE_UC2", formSwitch, blockArchivers, &Settings::useUc2},
    {35, "USE_HPACK", formSwitch, blockArchivers, &Settings::useHpack},
    {38, "USE_PAK", formSwitch, blockArchivers, &Settings::usePak},

    {12, "ARJ_PATH", formText, blockArchiverPaths, &Settings::arjPath, pathProgram, &Settings::useArj},
    {10, "ZIP_PATH", formText, blockArchiverPaths, &Settings::zipPath, pathProgram, &Settings::useZip},
    {11, "UNZIP_PATH", formText, blockArchiverPaths, &Settings::unzipPath, pathProgram, &Settings::useZip},
    {13, "LHA_PATH", formText, blockArchiverPaths, &Settings::lhaPath, pathProgram, &Settings::useLha},
    {15, "SQZ_PATH", formText, blockArchiverPaths, &Settings::sqzPath, pathProgram, &Settings::useSqz},
    {14, "LIMIT_PATH", formText, blockArchiverPaths, &Settings::limitPath, pathProgram, &Settings::useLimit},
    {22, "HA_PATH", formText, blockArchiverPaths, &Settings::haPath, pathProgram, &Settings::useHa},
    {26, "ZOO_PATH", formText, blockArchiverPaths, &Settings::zooPath, pathProgram, &Settings::useZoo},
    {23, "HYPER_PATH", formText, blockArchiverPaths, &Settings::hyperPath, pathProgram, &Settings::useHyper},
    {41, "RAR_PATH", formText, blockArchiverPaths, &Settings::rarPath, pathProgram, &Settings::useRar},
    {25, "UC2_PATH", formText, blockArchiverPaths, &Settings::uc2Path, pathProgram, &Settings::useUc2},
    {24, "HPACK_PATH", formText, blockArchiverPaths, &Settings::hpackPath, pathProgram, &Settings::useHpack},
    {39, "PAK_PATH", formText, blockArchiverPaths, &Settings::pakPath, pathProgram, &Settings::usePak},

    // One player entry, written for each entry.
    {5, "[", formSection, blockPlayers},
    {3, "OPTIONS", formOptions, blockPlayers},
    {20, "LISTFILE", formListFile, blockPlayers},
    {4, "FILEMASK", formFileMask, blockPlayers},
    {2, "PLAYER", formPlayerPath, blockPlayers},

    {18, "RIPPER_IRQ", formIgnored, blockNotWritten},
};

inline constexpr uint16_t configKeyCount = uint16_t(std::size(configKeys));

// A key number, 1 to configKeyCount; 0 is no key (a line that begins with none).
enum ConfigKey : uint16_t { keyNone = 0 };

// The row of each key number, 1 to configKeyCount (keyNone has none).
inline constexpr std::array<uint8_t, configKeyCount + 1> configKeyRows = [] {
  std::array<uint8_t, configKeyCount + 1> rows{};
  for (size_t i = 0; i < std::size(configKeys); ++i) rows[configKeys[i].key] = uint8_t(i);
  return rows;
}();
constexpr const ConfigKeyRow& KeyRow(ConfigKey key) { return configKeys[configKeyRows[key]]; }

// The rows of each written block, which stand together: first .. end - 1.
struct BlockRows {
  uint8_t first = 0, end = 0;
};
inline constexpr std::array<BlockRows, blockNotWritten + 1> configBlockRows = [] {
  std::array<BlockRows, blockNotWritten + 1> blocks{};
  for (size_t i = std::size(configKeys); i-- > 0;) {
    BlockRows& b = blocks[configKeys[i].block];
    if (b.end == 0) b.end = uint8_t(i + 1);
    b.first = uint8_t(i);
  }
  return blocks;
}();

// The key of a name, for the keys that the code names.
consteval ConfigKey ConfigKeyNamed(std::string_view name) {
  for (const ConfigKeyRow& row : configKeys)
    if (row.name == name) return ConfigKey(row.key);
  throw "no such key in the table";
}
inline constexpr ConfigKey keyTemp = ConfigKeyNamed("TEMP");
inline constexpr ConfigKey keyPlayer = ConfigKeyNamed("PLAYER");
inline constexpr ConfigKey keyOptions = ConfigKeyNamed("OPTIONS");
inline constexpr ConfigKey keyFilemask = ConfigKeyNamed("FILEMASK");
inline constexpr ConfigKey keySection = ConfigKeyNamed("[");
inline constexpr ConfigKey keyRipperPort = ConfigKeyNamed("RIPPER_PORT");
inline constexpr ConfigKey keyRipperDma = ConfigKeyNamed("RIPPER_DMA");
inline constexpr ConfigKey keyRipperDevice = ConfigKeyNamed("RIPPER_DEVICE");
inline constexpr ConfigKey keyUnzipPath = ConfigKeyNamed("UNZIP_PATH");
inline constexpr ConfigKey keyStartPath = ConfigKeyNamed("START_PATH");
inline constexpr ConfigKey keyRipperIrq = ConfigKeyNamed("RIPPER_IRQ");
inline constexpr ConfigKey keyListfile = ConfigKeyNamed("LISTFILE");
inline constexpr ConfigKey keyUseZip = ConfigKeyNamed("USE_ZIP");
inline constexpr ConfigKey keyScreensaverTimeout = ConfigKeyNamed("SCREENSAVER_TIMEOUT");

// What the reader and the writer rely on, tested as the table is compiled: every number from 1
// on once; names in upper case, none the beginning of another; each form with its field and
// each field with one key; the rows of a block together, the unwritten ones last.
consteval bool ConfigKeysHold() {
  bool numbered[configKeyCount + 1] = {};
  for (const ConfigKeyRow& row : configKeys) {
    if (row.key < 1 || row.key > configKeyCount || numbered[row.key]) return false;
    numbered[row.key] = true;
  }
  for (const ConfigKeyRow& row : configKeys) {
    if (row.name.empty()) return false;
    for (char c : row.name)
      if (c >= 'a' && c <= 'z') return false;
    for (const ConfigKeyRow& other : configKeys)
      if (&other != &row && other.name.substr(0, row.name.size()) == row.name) return false;
  }
  for (const ConfigKeyRow& row : configKeys) {
    const ConfigField& f = row.field;
    int fields = (f.text != nullptr) + (f.flag != nullptr) + (f.number != nullptr) + (f.byte != nullptr);
    bool settingForm = row.form <= formStartPath;
    if (fields != (settingForm ? 1 : 0)) return false;
    if ((row.form == formText || row.form == formStartPath) != (f.text != nullptr)) return false;
    if ((row.form == formSwitch) != (f.flag != nullptr)) return false;
    if ((row.form == formNumber || row.form == formPort) != (f.number != nullptr)) return false;
    if ((row.form == formChannel || row.form == formDevice) != (f.byte != nullptr)) return false;
    if ((row.block == blockPlayers) != (row.form >= formSection && row.form <= formListFile)) return false;
    if (row.path != pathNone && row.form != formText) return false;
    if ((row.path == pathProgram) != (row.usedWhen != nullptr)) return false;
    for (const ConfigKeyRow& other : configKeys) {
      if (&other == &row) continue;
      const ConfigField& g = other.field;
      if ((f.text && f.text == g.text) || (f.flag && f.flag == g.flag) ||
          (f.number && f.number == g.number) || (f.byte && f.byte == g.byte))
        return false;
    }
  }
  for (size_t i = 1; i < std::size(configKeys); ++i)
    if (configKeys[i].block < configKeys[i - 1].block) return false;
  return true;
}
static_assert(ConfigKeysHold(), "the table of ZORV.CFG keys breaks a rule of its header");
