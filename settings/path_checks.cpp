// Every path of the settings looked up on the DOS drives, for --check: START_PATH, TEMP and
// RIPPER_DIR must name directories, each player's program and each switched-on archiver's
// program (UNZIP_PATH with ZIP) a file. A path that names nothing is reported with the host
// path it was looked for at; the paths on a drive that cannot be looked into are reported
// once for that drive. Only with drives: without any, --check reads as it always did.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/dos.h"
#include "platform/visible_text.h"
#include "settings/config_checks.h"
#include "settings/drive_map.h"
#include "settings/reading_findings.h"
#include "tui/text_utils.h"

namespace {

// A path on a drive that cannot be looked into, for that drive's one finding.
struct UnseenPath {
  char drive;
  int line;
  std::string what;
};
std::vector<UnseenPath> unseenPaths;

void Finding(int line, const std::string& message) {
  static const std::string noFile;
  findingHook(configReadPath ? *configReadPath : noFile, line, message, findingPath);
}

// The host path a DOS path was looked for at, absolute; false when its drive cannot be
// looked into (the path then waits for its drive's finding).
bool LookedAt(const std::string& path, int line, const std::string& what, std::string& host) {
  if (DosMapPath(path, host) == dosInvalidDrive) {
    unseenPaths.push_back({DosPathDrive(path), line, what});
    return false;
  }
  if (host.empty() || host[0] != '/') host = DosCurrentDirectory() + "/" + host;
  return true;
}

bool IsDirectoryAt(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Said(const std::string& what, const std::string& value) {
  return VisibleText(what + " '" + value + "'");
}

// directory (value, as the line gives it, without its trailing backslashes) names a
// directory, tested as the reader tests a start path.
void CheckDirectory(const std::string& what, const std::string& value, std::string directory,
                    int line, const std::string& consequence = "") {
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  std::string host;
  if (!LookedAt(directory.empty() ? "\\" : directory, line, what, host)) return;
  if (FileExists(directory + "\\NUL")) return;
  struct stat st;
  bool file = stat(host.c_str(), &st) == 0;
  Finding(line, Said(what, value) +
                    VisibleText(file ? ": not a directory (at " + host + ")"
                                     : ": no such directory (looked for at " + host + ")") +
                    consequence);
}

// value names a program file.
void CheckFile(const std::string& what, const std::string& value, int line) {
  if (value.empty()) return;
  std::string host;
  if (!LookedAt(value, line, what, host)) return;
  if (FileExists(value)) return;
  Finding(line, Said(what, value) +
                    VisibleText(IsDirectoryAt(host) ? ": a directory, not a file (at " + host + ")"
                                                    : ": no such file (looked for at " + host + ")"));
}

std::string KeyText(ConfigKey key) { return std::string(configKeyTexts[key]); }

void CheckTextKey(ConfigKey key, const BoundedString& value, bool directory) {
  if (value.Empty()) return;
  if (directory)
    CheckDirectory(KeyText(key), value.text, value.text, configKeyLine[key]);
  else
    CheckFile(KeyText(key), value.text, configKeyLine[key]);
}

// One finding for each drive whose paths could not be looked for, at its first path's line.
void ReportUnseenDrives() {
  std::vector<char> drives;
  for (const UnseenPath& p : unseenPaths)
    if (std::find(drives.begin(), drives.end(), p.drive) == drives.end()) drives.push_back(p.drive);
  for (char drive : drives) {
    int line = 0;
    size_t count = 0;
    std::string whats;
    for (const UnseenPath& p : unseenPaths) {
      if (p.drive != drive) continue;
      if (count++ == 0) line = p.line;
      whats += (whats.empty() ? "" : ", ") + p.what;
    }
    const std::string letter = std::string(1, drive) + ":";
    const MappedDrive* mapped = MappedDriveOf(drive);
    std::string why = mapped != nullptr && !mapped->unusable.empty()
                          ? "cannot be looked into (" + mapped->unusable + ", " +
                                mapped->directory + ", " + mapped->source + ")"
                          : "is not in the map";
    Finding(line, VisibleText("drive " + letter + " " + why + ", so " +
                              (count == 1 ? "its path is" : std::to_string(count) + " paths on it are") +
                              " not looked for (" + whats + "): map it with --drive " +
                              std::string(1, drive) + "=DIR or a mount line in the emulator's "
                              "configuration"));
  }
  unseenPaths.clear();
}

} // namespace

// Before the reader enters it: a relative start path goes from the directory current then.
void CheckStartPathOnDrives(const std::string& path) {
  CheckDirectory("START_PATH", settings.startPath.text, path, configLineNumber,
                 ": the current directory stays");
}

// After the file: from the directory the reader leaves current, as the shell finds it.
void CheckSettingsPaths() {
  if (!DosHasDrives()) {
    unseenPaths.clear();
    return;
  }
  CheckTextKey(keyTemp, settings.temp, true);
  CheckTextKey(keyRipperDir, settings.ripperDir, true);
  // The archivers in the order of their page; UNZIP goes with ZIP.
  const struct {
    bool on;
    ConfigKey key;
    const BoundedString& path;
  } archivers[] = {
      {settings.useArj, keyArjPath, settings.arjPath},       {settings.useZip, keyZipPath, settings.zipPath},
      {settings.useZip, keyUnzipPath, settings.unzipPath},   {settings.useLha, keyLhaPath, settings.lhaPath},
      {settings.useSqz, keySqzPath, settings.sqzPath},       {settings.useLimit, keyLimitPath, settings.limitPath},
      {settings.useHa, keyHaPath, settings.haPath},          {settings.useZoo, keyZooPath, settings.zooPath},
      {settings.useHyper, keyHyperPath, settings.hyperPath}, {settings.useRar, keyRarPath, settings.rarPath},
      {settings.useUc2, keyUc2Path, settings.uc2Path},       {settings.useHpack, keyHpackPath, settings.hpackPath},
      {settings.usePak, keyPakPath, settings.pakPath},
  };
  for (const auto& a : archivers)
    if (a.on) CheckTextKey(a.key, a.path, false);
  for (int k = 1; k <= playerTable.count; ++k) {
    const PlayerConfig& entry = playerTable.entries[k];
    CheckFile("PLAYER of [" + entry.name.text + "]", entry.playerPath.text, configPlayerLine[k]);
  }
  ReportUnseenDrives();
}
