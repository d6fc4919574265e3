// Writing ZORV.CFG in its one fixed layout. The save goes back to the file that was read and
// keeps the earlier file as a backup, since the layout drops comments and unknown lines.
#include "settings/config_writer.h"

#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/located_files.h"
#include "settings/settings_store.h"
#include "tui/text_utils.h"

namespace {

std::string NumberText(uint32_t value) { return IntToText(int32_t(value)); }

// Every code 1..255 of the set in ascending order; at most 70 letters.
std::string MaskText(const CharSet& mask) {
  std::string text;
  for (int code = 1; code <= 255 && text.size() < 70; ++code)
    if (InSet(mask, uint8_t(code))) text += char(code);
  return text;
}

} // namespace

std::vector<std::string> ConfigLines() {
  const Settings& s = settings;
  std::vector<std::string> lines = {
      "; ZORV Configure v1.00",
      "",
      "-- StartUp --",
      "TEMP=" + s.temp.text,
      "START_PATH=" + s.startPath.text,
      "ALWAYS_REREAD=" + BoolText(s.alwaysReread),
      "READ_ARCHIVES=" + BoolText(s.readArchives),
      "USE_DESCRIPTION=" + BoolText(s.useDescription),
      "ZORV_DIR=" + BoolText(s.zorvDir),
      "USE_LOGFILE=" + BoolText(s.useLogfile),
      "SCREENSAVER_TIMEOUT=" + NumberText(s.screensaverTimeout),
      "",
      "-- Ripper Setup --",
      "RIPPER_DEVICE=" + RipperDeviceName(s.ripperDevice),
      // The highest of the four hexadecimal digits is not written.
      "RIPPER_PORT=$" + HexWord(s.ripperPort).substr(1),
      "RIPPER_DMA=" + NumberText(s.ripperDma),
      "RIPPER_DIR=" + s.ripperDir.text,
      "",
      "-- Archivers --",
      "USE_ARJ=" + BoolText(s.useArj),
      "USE_ZIP=" + BoolText(s.useZip),
      "USE_LHA=" + BoolText(s.useLha),
      "USE_SQZ=" + BoolText(s.useSqz),
      "USE_LIMIT=" + BoolText(s.useLimit),
      "USE_HA=" + BoolText(s.useHa),
      "USE_ZOO=" + BoolText(s.useZoo),
      "USE_HYPER=" + BoolText(s.useHyper),
      "USE_RAR=" + BoolText(s.useRar),
      "USE_UC2=" + BoolText(s.useUc2),
      "USE_HPACK=" + BoolText(s.useHpack),
      "USE_PAK=" + BoolText(s.usePak),
      "",
      "ARJ_PATH=" + s.arjPath.text,
      "ZIP_PATH=" + s.zipPath.text,
      "UNZIP_PATH=" + s.unzipPath.text,
      "LHA_PATH=" + s.lhaPath.text,
      "SQZ_PATH=" + s.sqzPath.text,
      "LIMIT_PATH=" + s.limitPath.text,
      "HA_PATH=" + s.haPath.text,
      "ZOO_PATH=" + s.zooPath.text,
      "HYPER_PATH=" + s.hyperPath.text,
      "RAR_PATH=" + s.rarPath.text,
      "UC2_PATH=" + s.uc2Path.text,
      "HPACK_PATH=" + s.hpackPath.text,
      "PAK_PATH=" + s.pakPath.text,
      "",
      "-- Player Configs --",
  };
  for (int k = 1; k <= playerTable.count && k <= playerSlots; ++k) {
    const PlayerConfig& entry = playerTable.entries[k];
    lines.push_back("[" + entry.name.text + "]");
    lines.push_back("OPTIONS=" + entry.options.text);
    lines.push_back("LISTFILE=" + BoolText(entry.listFile));
    lines.push_back("FILEMASK=" + MaskText(entry.fileMask));
    lines.push_back("PLAYER=" + entry.playerPath.text);
    lines.push_back("");
  }
  return lines;
}

// The file that was read; only when none was found, a new ZORV.CFG in the start directory.
std::string ConfigSavePath() {
  if (!configFilePath.empty()) return configFilePath;
  if (startDirectory.empty() || startDirectory.back() == '/') return startDirectory + "ZORV.CFG";
  return startDirectory + "/ZORV.CFG";
}

// Same directory and base name, extension BAK in the letter case of the file's own extension,
// letter by letter (ZORV.CFG keeps ZORV.BAK, zorv.cfg keeps zorv.bak, Zorv.Cfg Zorv.Bak).
std::string ConfigBackupPath(const std::string& savePath) {
  size_t slash = savePath.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = savePath.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = savePath.size();
  std::string stem = savePath.substr(0, dot);
  std::string model = dot < savePath.size() ? savePath.substr(dot + 1) : stem.substr(nameStart);
  // Past the model's own letters, its last letter decides.
  bool lower = false;
  std::string extension = "BAK";
  for (size_t i = 0; i < extension.size(); ++i) {
    if (i < model.size()) {
      char c = model[i];
      if (c >= 'a' && c <= 'z') lower = true;
      else if (c >= 'A' && c <= 'Z') lower = false;
    }
    if (lower) extension[i] = char(extension[i] - 'A' + 'a');
  }
  return stem + "." + extension;
}

void WriteConfig() {
  std::string path = ConfigSavePath();
  SaveFile file;
  int code = SaveOpen(file, path, ConfigBackupPath(path));
  if (code == 0) {
    for (const std::string& line : ConfigLines()) {
      code = SaveWriteLine(file, line);
      if (code != 0) break;
    }
  }
  if (code == 0) code = SaveCommit(file);
  if (code != 0) {
    SaveAbandon(file);
    RunError(code, "cannot write " + path);
  }
}
