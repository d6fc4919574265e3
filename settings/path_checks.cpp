// Every path of the settings looked up on the DOS drives, for --check: START_PATH and the keys
// that config_keys.h marks as directories (TEMP, RIPPER_DIR) must name directories, each
// player's program and each program path whose switch is on (UNZIP_PATH with ZIP's) a file.
// A path that names nothing is reported with the host path it was looked for at; the paths on
// a drive that cannot be looked into are reported once for that drive. Only with drives:
// without any, --check reads as it always did.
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

void Finding(const ConfigReading& r, int line, const std::string& message) {
  static const std::string noFile;
  findingSink(r.path ? *r.path : noFile, line, message, findingPath);
}

std::string Said(const std::string& what, const std::string& value) {
  return VisibleText(what + " '" + value + "'");
}

} // namespace

char AboveRootOf(const std::string& path) {
  char drive = DosPathDrive(path);
  if (drive == 0 || dosDrives[drive - 'A'].root.empty()) return 0;
  const DosDrive& d = dosDrives[drive - 'A'];
  std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  bool fromRoot = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  // From the root, or from the current directory: its names below the root first.
  std::string walk = (fromRoot ? "" : d.current.substr(std::min(d.root.size(), d.current.size())) + "/") + rest;
  int depth = 0;
  for (size_t at = 0; at <= walk.size();) {
    size_t end = std::min(walk.find_first_of("\\/", at), walk.size());
    std::string part = walk.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return drive;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return 0;
}

namespace {

// The host path a DOS path was looked for at, absolute; false when its drive cannot be
// looked into (the path then waits for its drive's finding) or when the path goes above the
// drive's root (found here, naming no host path outside the drive).
bool LookedAt(const ConfigReading& r, const std::string& path, const std::string& value, int line,
              const std::string& what, std::string& host) {
  if (char drive = AboveRootOf(path)) {
    Finding(r, line, Said(what, value) + VisibleText(": the path goes above the root of drive " + std::string(1, drive) + ":"));
    return false;
  }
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

// A path DOS does not find that names a directory or file by the host's long names: the
// name DOS knows that one by ("C:\\LONGDI~1"), with where it is; "" when there is none.
std::string NameDosKnows(const std::string& path, bool directory) {
  std::string host;
  struct stat st;
  if (DosMapPath(path, host, dosLongNamesToo) != 0 || stat(host.c_str(), &st) != 0 ||
      (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
    return std::string();
  std::string dos = DosNameOfHostPath(host);
  if (dos.empty()) return std::string();
  return VisibleText(": not a name DOS knows: it knows that " + std::string(directory ? "directory" : "file") +
                     " as " + dos + " (at " + host + ")");
}

// directory (value, as the line gives it, without its trailing backslashes) names a
// directory, tested as the reader tests a start path.
void CheckDirectory(const ConfigReading& r, const std::string& what, const std::string& value,
                    std::string directory, int line, const std::string& consequence = "") {
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  std::string host;
  if (!LookedAt(r, directory.empty() ? "\\" : directory, value, line, what, host)) return;
  if (FileExists(directory + "\\NUL")) return;
  struct stat st;
  bool file = stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  std::string known = NameDosKnows(directory.empty() ? "\\" : directory, true);
  Finding(r, line, Said(what, value) +
                    (!known.empty() ? known
                     : VisibleText(file ? ": not a directory (at " + host + ")"
                                        : ": no such directory (looked for at " + host + ")")) +
                    consequence);
}

// value names a program file.
void CheckFile(const ConfigReading& r, const std::string& what, const std::string& value, int line) {
  if (value.empty()) return;
  std::string host;
  if (!LookedAt(r, value, value, line, what, host)) return;
  if (FileExists(value)) return;
  std::string known = NameDosKnows(value, false);
  Finding(r, line, Said(what, value) +
                    (!known.empty() ? known
                     : VisibleText(IsDirectoryAt(host) ? ": a directory, not a file (at " + host + ")"
                                                       : ": no such file (looked for at " + host + ")")));
}

std::string KeyText(ConfigKey key) { return std::string(KeyRow(key).name); }

void CheckPathKey(const ConfigReading& r, const ConfigKeyRow& row) {
  const BoundedString& value = settings.*row.field.text;
  const ConfigKey key = ConfigKey(row.key);
  if (value.Empty()) return;
  if (row.path == pathDirectory)
    CheckDirectory(r, KeyText(key), value.text, value.text, r.keyLine[key]);
  else
    CheckFile(r, KeyText(key), value.text, r.keyLine[key]);
}

// One finding for each drive whose paths could not be looked for, at its first path's line.
void ReportUnseenDrives(const ConfigReading& r) {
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
    const MappedDrive* failed = FailedMountOf(drive);
    std::string why = mapped != nullptr && !mapped->unusable.empty()
                          ? "cannot be looked into (" + mapped->unusable + ", " +
                                mapped->directory + ", " + mapped->source + ")"
                      : mapped == nullptr && failed != nullptr
                          ? "is not in the map (its mount fails: " + failed->unusable + ", " +
                                failed->directory + ", " + failed->source + ")"
                          : "is not in the map";
    Finding(r, line, VisibleText("drive " + letter + " " + why + ", so " +
                              (count == 1 ? "its path is" : std::to_string(count) + " paths on it are") +
                              " not looked for (" + whats + "): map it with --drive " +
                              std::string(1, drive) + "=DIR or a mount line in the emulator's "
                              "configuration"));
  }
  unseenPaths.clear();
}

} // namespace

// Before the reader enters it: a relative start path goes from the directory current then.
void CheckStartPathOnDrives(const ConfigReading& r, const std::string& path) {
  CheckDirectory(r, KeyText(keyStartPath), settings.startPath.text, path, r.lineNumber,
                 ": the current directory stays");
}

// After the file: from the directory the reader leaves current, as the shell finds it.
void CheckSettingsPaths(const ConfigReading& r) {
  if (!FindingsCollected() || !DriveMapGiven()) {
    unseenPaths.clear();
    return;
  }
  // In the order of the written file: the archivers in the order of their page.
  for (const ConfigKeyRow& row : configKeys) {
    if (row.path == pathNone || (row.usedWhen != nullptr && !(settings.*row.usedWhen))) continue;
    CheckPathKey(r, row);
  }
  for (int k = 1; k <= playerTable.count; ++k) {
    const PlayerConfig& entry = playerTable.entries[k];
    CheckFile(r, KeyText(keyPlayer) + " of [" + entry.name.text + "]", entry.playerPath.text,
              r.playerLine[k]);
  }
  ReportUnseenDrives(r);
}
