// DOS services on a POSIX host: DOS-form paths mapped onto the host's directories, the
// pending input/output status of the file operations and bounded line reading. The save has
// files of its own, under save.h.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/host_paths.h"

int pendingIoStatus = 0;
DosDrive dosDrives[26];
char dosCurrentDrive = 0;

namespace {

constexpr size_t maxLineLength = 255;
constexpr int ctrlZ = 0x1A;

void SetPending(int code) {
  if (pendingIoStatus == 0) pendingIoStatus = code;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// 0..25 for a drive letter in either case, -1 for anything else.
int DriveIndex(char c) {
  return IsAsciiLetter(c) ? UpperAscii(c) - 'A' : -1;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a directory whose names equal name regardless of letter case, sorted so
// that the choice among several does not depend on the order of the directory.
std::vector<std::string> EntriesIgnoringCase(const std::string& directory, std::string_view name) {
  std::vector<std::string> found;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    // Out of descriptors the directory cannot be searched at all: that must not read as a
    // file that is not there.
    if (errno == EMFILE || errno == ENFILE) SetPending(dosTooManyOpenFiles);
    return found;
  }
  while (struct dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// Whether path is root itself or lies below it (both absolute, without trailing '/').
bool AtOrBelow(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The names of the directories from root down to path, which lies at or below it.
std::vector<std::string> NamesBelow(const std::string& path, const std::string& root) {
  std::vector<std::string> names;
  size_t start = root == "/" ? 1 : root.size() + 1;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

std::vector<std::string_view> SplitDosPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// directory, then the parts from the k-th on as they are spelt.
std::string WithRest(std::string directory, const std::vector<std::string_view>& parts, size_t k) {
  for (; k < parts.size(); ++k) directory = JoinPath(directory, parts[k]);
  return directory;
}

// The host entry a name of a DOS path stands for in a drive's directory: the entry whose DOS
// name it is, or with long names also the entry of that long name in any letter case; empty
// when there is none.
std::string EntryOnDrive(const std::string& directory, std::string_view part, bool longNames) {
  std::vector<DosNamedEntry> entries = DosNamesOfDirectory(directory);
  if (longNames) {
    for (const DosNamedEntry& e : entries)
      if (e.host == part) return e.host;
    for (const DosNamedEntry& e : entries)
      if (SameIgnoringCase(e.host, part)) return e.host;
  }
  const std::string dos = DosComponentName(part);
  for (const DosNamedEntry& e : entries)
    if (e.dos == dos) return e.host;
  return std::string();
}

// A path on a drive, from its root or from its current directory: each name as DOS knows it
// (its 8.3 name; with long names also the host's name in any letter case), "." and ".." taken
// as DOS takes them, never above the root.
int MapOnDrive(const DosDrive& drive, std::string_view rest, bool fromRoot, bool longNames,
               std::string& hostPath) {
  std::vector<std::string> names;
  if (!fromRoot) names = NamesBelow(drive.current, drive.root);
  auto here = [&]() {
    std::string directory = drive.root;
    for (const std::string& name : names) directory = JoinPath(directory, name);
    return directory;
  };
  std::vector<std::string_view> parts = SplitDosPath(rest);
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    bool last = k + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (names.empty()) {
        hostPath = WithRest(here(), parts, k);
        return dosPathNotFound;
      }
      names.pop_back();
      continue;
    }
    std::string directory = here();
    std::string entry = EntryOnDrive(directory, part, longNames);
    if (entry.empty()) {
      // The rest is kept as spelt, so that a caller may create a missing last part; a host
      // entry of that spelling that DOS knows by another name is not the path.
      hostPath = WithRest(directory, parts, k);
      return last && IsDirectory(directory) && !PathExists(hostPath) ? 0 : dosPathNotFound;
    }
    names.push_back(entry);
    if (!last && !IsDirectory(here())) {
      hostPath = WithRest(here(), parts, k + 1);
      return dosPathNotFound;
    }
  }
  hostPath = here();
  return 0;
}

// DOS wildcards in a last path component: '*' any run of characters, '?' any one.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether a regular file of directory matches pattern: on a drive (drive not null) by the
// name DOS knows it by, the pattern cut to 8.3 as DOS reads it (with long names also by its
// host name), as EntryOnDrive finds a plain name; elsewhere by its host name.
bool AnyRegularFileMatches(const std::string& directory, std::string_view pattern, const DosDrive* drive) {
  if (drive != nullptr) {
    const std::string dos = DosComponentName(pattern);
    for (const DosNamedEntry& e : DosNamesOfDirectory(directory))
      if ((WildcardMatch(dos, e.dos) || (drive->longNames && WildcardMatch(pattern, e.host))) &&
          IsRegularFile(JoinPath(directory, e.host)))
        return true;
    return false;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (struct dirent* entry = readdir(dir)) {
    if (WildcardMatch(pattern, entry->d_name) &&
        IsRegularFile(JoinPath(directory, entry->d_name))) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The error of a failed open or create of path: a missing file is 2, a missing directory
// on the way to it is 3.
int ErrorForPath(int err, const std::string& path, bool writing) {
  if (err == ENOENT && !IsDirectory(DirectoryPart(path))) return dosPathNotFound;
  return DosErrorFromErrno(err, writing);
}

// The error of a failed change of directory.
int DirectoryError(int err) {
  if (err == ENOENT || err == ENOTDIR) return dosPathNotFound;
  return DosErrorFromErrno(err, false);
}

} // namespace

// ---- Errors

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return dosOk;
    case ENOENT: return dosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dosDiskWriteError;
    default: return writing ? dosDiskWriteError : dosDiskReadError;
  }
}

// DosErrorText lives beside RunError in runtime.cpp, which prints it.

const char* ErrnoCause(int err) {
  switch (err) {
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case ENAMETOOLONG: return "the name is too long";
    case EMFILE:
    case ENFILE: return "out of file descriptors";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case EISDIR: return "is a directory";
    case ETXTBSY: return "the file is busy";
    case EEXIST: return "the name is already taken";
    case ELOOP: return "a symbolic link where none may be";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file size limit is reached";
    case EXDEV: return "on another file system";
    case EMLINK: return "the file has too many names (hard links)";
    case EBUSY: return "the file or the device is busy";
    case ENOTSUP: return "not supported by the file system";
    case ESTALE: return "the file is gone from the network file system";
    case EIO: return "input/output error of the device";
    case ENOMEM: return "out of memory";
    default: return "system error";
  }
}

// ---- Time

void DosGetTime(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths) {
  int32_t ms = host != nullptr ? host->MillisecondsOfDay() : LocalMillisecondsOfDay();
  if (ms < 0 || ms >= 86400000) ms = 0;
  hours = static_cast<uint8_t>(ms / 3600000);
  minutes = static_cast<uint8_t>(ms / 60000 % 60);
  seconds = static_cast<uint8_t>(ms / 1000 % 60);
  hundredths = static_cast<uint8_t>(ms % 1000 / 10);
}

// ---- Pending status

int IOResult() {
  int status = pendingIoStatus;
  pendingIoStatus = 0;
  return status;
}

// ---- Directories and paths

std::string DosAbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') absolute = JoinPath(DosCurrentDirectory(), path);
  std::vector<std::string_view> parts;
  std::string_view rest = absolute;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  return result.empty() ? "/" : result;
}

std::string DosCurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool DosMountDrive(char letter, const std::string& hostDirectory, bool longNames) {
  int d = DriveIndex(letter);
  if (d < 0) return false;
  char* real = realpath(hostDirectory.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string root(real);
  free(real);
  if (!IsDirectory(root)) return false;
  dosDrives[d].root = root;
  dosDrives[d].current = root;
  dosDrives[d].longNames = longNames;
  return true;
}

void DosClearDrives() {
  for (DosDrive& drive : dosDrives) drive = DosDrive{};
  dosCurrentDrive = 0;
}

bool DosHasDrives() {
  for (const DosDrive& drive : dosDrives)
    if (!drive.root.empty()) return true;
  return false;
}

void DosFollowCurrentDirectory() {
  std::string here = DosCurrentDirectory();
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = dosDrives[d].root;
    if (root.empty() || !AtOrBelow(here, root)) continue;
    if (best < 0 || root.size() > dosDrives[best].root.size()) best = d;
  }
  dosCurrentDrive = best < 0 ? 0 : char('A' + best);
  if (best >= 0) dosDrives[best].current = here;
}

char DosPathDrive(std::string_view path) {
  if (HasDriveLetter(path)) return UpperAscii(path[0]);
  if (path.empty() || path[0] == '/') return 0;
  return dosCurrentDrive;
}

namespace {

// The DOS names of the directories from a drive's root down to path, which lies at or below it,
// joined as "C:\\MYMODU~1\\ZORV" (the root alone as "C:\\").
std::string DosNameBelow(int d, const std::string& path) {
  std::string name = std::string(1, char('A' + d)) + ":";
  std::string directory = dosDrives[d].root;
  std::vector<std::string> names = NamesBelow(path, directory);
  if (names.empty()) return name + "\\";
  for (const std::string& part : names) {
    std::string dos;
    for (const DosNamedEntry& e : DosNamesOfDirectory(directory))
      if (e.host == part) dos = e.dos;
    name += '\\';
    name += dos.empty() ? UpperCaseAscii(part) : dos;
    directory = JoinPath(directory, part);
  }
  return name;
}

} // namespace

std::string DosDirectoryName(char letter) {
  int d = DriveIndex(letter);
  if (d < 0 || dosDrives[d].root.empty()) return std::string();
  return DosNameBelow(d, dosDrives[d].current);
}

std::string DosNameOfHostPath(const std::string& hostPath) {
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = dosDrives[d].root;
    if (root.empty() || !AtOrBelow(hostPath, root)) continue;
    if (best < 0 || root.size() > dosDrives[best].root.size()) best = d;
  }
  return best < 0 ? std::string() : DosNameBelow(best, hostPath);
}

int DosMapPath(std::string_view path, std::string& hostPath, DosNameRule names) {
  hostPath.clear();
  if (path.empty()) return dosPathNotFound;
  if (HasDriveLetter(path)) {
    const DosDrive& drive = dosDrives[DriveIndex(path[0])];
    if (drive.root.empty()) return dosInvalidDrive;
    std::string_view rest = path.substr(2);
    return MapOnDrive(drive, rest, !rest.empty() && IsSeparator(rest[0]),
                      drive.longNames || names == dosLongNamesToo, hostPath);
  }
  // On a current drive a DOS path stays on it; "/" begins a host path.
  if (dosCurrentDrive != 0 && path[0] != '/') {
    const DosDrive& drive = dosDrives[dosCurrentDrive - 'A'];
    return MapOnDrive(drive, path, path[0] == '\\', drive.longNames || names == dosLongNamesToo,
                      hostPath);
  }
  // A host path that exists as it is spelt needs no mapping (it may hold a backslash).
  std::string whole(path);
  if (PathExists(whole)) {
    hostPath = whole;
    return 0;
  }
  std::vector<std::string_view> parts = SplitDosPath(path);
  std::string mapped = IsSeparator(path[0]) ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    bool last = k + 1 == parts.size();
    std::string exact = JoinPath(mapped, part);
    if (part == "." || part == ".." || PathExists(exact)) {
      mapped = exact;
    } else {
      std::vector<std::string> matches = EntriesIgnoringCase(mapped, part);
      if (!matches.empty()) {
        mapped = JoinPath(mapped, matches.front());
      } else {
        // The rest is kept as spelt, so that a caller may create a missing last part.
        for (size_t r = k; r < parts.size(); ++r) mapped = JoinPath(mapped, parts[r]);
        hostPath = mapped;
        return last && IsDirectory(mapped.empty() ? "." : DirectoryPart(mapped))
                   ? 0
                   : dosPathNotFound;
      }
    }
    if (!last && !IsDirectory(mapped)) {
      for (size_t r = k + 1; r < parts.size(); ++r) mapped = JoinPath(mapped, parts[r]);
      hostPath = mapped;
      return dosPathNotFound;
    }
  }
  hostPath = mapped.empty() ? "." : mapped;
  return 0;
}

void DosChangeDirectory(std::string_view path) {
  if (pendingIoStatus != 0) return;
  // A drive letter and colon alone: that drive, at its own current directory.
  if (path.size() == 2 && HasDriveLetter(path)) {
    int d = DriveIndex(path[0]);
    if (dosDrives[d].root.empty()) {
      SetPending(dosInvalidDrive);
      return;
    }
    if (chdir(dosDrives[d].current.c_str()) != 0) {
      SetPending(DirectoryError(errno));
      return;
    }
    dosCurrentDrive = char('A' + d);
    return;
  }
  std::string hostPath;
  int error = DosMapPath(path, hostPath);
  if (error != 0) {
    SetPending(error);
    return;
  }
  if (chdir(hostPath.c_str()) != 0) {
    SetPending(DirectoryError(errno));
    return;
  }
  char drive = DosPathDrive(path);
  if (drive != 0) {
    dosDrives[drive - 'A'].current = hostPath;
    dosCurrentDrive = drive;
  } else if (DosHasDrives()) {
    DosFollowCurrentDirectory();
  }
}

int DosRestoreDirectory(const std::string& hostPath) {
  if (hostPath.empty()) return dosPathNotFound;
  if (chdir(hostPath.c_str()) != 0) return DirectoryError(errno);
  if (DosHasDrives()) DosFollowCurrentDirectory();
  return 0;
}

bool DosFindFirstFile(std::string_view path) {
  if (path.empty()) return false;
  if (HasDriveLetter(path) && dosDrives[DriveIndex(path[0])].root.empty()) return false;
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  if (cut == 0 && HasDriveLetter(path)) cut = 2; // "C:NAME": in that drive's current directory
  std::string_view name = path.substr(cut);
  std::string_view directory = path.substr(0, cut);
  // The directory the name is looked for in ("" the current one); false when there is none.
  auto findDirectory = [&](std::string& hostDirectory) {
    if (directory.empty()) return true;
    std::string_view d = directory;
    // The separator that ends the directory goes, unless it is the root ("\", "C:\").
    bool root = d.size() == 1 || (d.size() == 3 && HasDriveLetter(d));
    if (!root && IsSeparator(d.back())) d.remove_suffix(1);
    return DosMapPath(d, hostDirectory) == 0 && IsDirectory(hostDirectory);
  };
  std::string hostDirectory;
  // The NUL device is found in every existing directory.
  if (SameIgnoringCase(name, "NUL")) return findDirectory(hostDirectory);
  std::string hostPath;
  if (DosMapPath(path, hostPath) != 0) return false;
  if (IsRegularFile(hostPath)) return true;
  if (name.find_first_of("*?") != std::string_view::npos && !PathExists(hostPath)) {
    if (!findDirectory(hostDirectory)) return false;
    char letter = DosPathDrive(path);
    return AnyRegularFileMatches(hostDirectory, name, letter != 0 ? &dosDrives[letter - 'A'] : nullptr);
  }
  return false;
}

std::string DosFileSearch(std::string_view name, std::string_view pathList,
                          std::string* notRegular) {
  if (notRegular != nullptr) notRegular->clear();
  // A candidate that exists but is neither a regular file nor a directory is passed over.
  auto passOver = [&](const std::string& candidate) {
    struct stat st;
    if (notRegular != nullptr && notRegular->empty() && stat(candidate.c_str(), &st) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      *notRegular = DosAbsolutePath(candidate);
  };
  if (name.empty()) return std::string();
  std::vector<std::string> directories{""};
  size_t start = 0;
  for (size_t i = 0; i <= pathList.size(); ++i) {
    if (i == pathList.size() || pathList[i] == ':') {
      if (i > start) directories.emplace_back(pathList.substr(start, i - start));
      start = i + 1;
    }
  }
  bool plainName = name.find('/') == std::string_view::npos;
  // A directory named twice (a long PATH often repeats them) is searched once.
  std::vector<std::pair<dev_t, ino_t>> searched;
  for (const std::string& directory : directories) {
    std::string exact = JoinPath(directory, name);
    if (IsRegularFile(exact)) return DosAbsolutePath(exact);
    passOver(exact);
    if (!plainName) continue;
    struct stat st;
    if (stat(directory.empty() ? "." : directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::pair<dev_t, ino_t> identity{st.st_dev, st.st_ino};
    if (std::find(searched.begin(), searched.end(), identity) != searched.end()) continue;
    searched.push_back(identity);
    for (const std::string& entry : EntriesIgnoringCase(directory, name)) {
      std::string candidate = JoinPath(directory, entry);
      if (IsRegularFile(candidate)) return DosAbsolutePath(candidate);
      passOver(candidate);
    }
  }
  return std::string();
}

std::string DosPathSearch(std::string_view name, std::string_view dosPath, std::string* dosName) {
  if (dosName != nullptr) dosName->clear();
  size_t start = 0;
  while (start <= dosPath.size() && !name.empty()) {
    size_t end = std::min(dosPath.find(';', start), dosPath.size());
    std::string element(dosPath.substr(start, end - start));
    start = end + 1;
    if (element.empty()) continue;
    std::string candidate = element;
    if (candidate.back() != ':' && candidate.back() != '\\' && candidate.back() != '/') candidate += '\\';
    candidate += name;
    std::string host;
    if (DosMapPath(candidate, host) != 0 || !IsRegularFile(host)) continue;
    if (dosName != nullptr) *dosName = DosNameOfHostPath(DosAbsolutePath(host));
    return DosAbsolutePath(host);
  }
  return std::string();
}

// ---- Text files for reading

namespace {

// A megabyte at a time: smaller reads of a sparse file cost the kernel far more per byte.
constexpr size_t readBufferBytes = 1 << 20;

// Where the byte c lies next at or after from in the buffer, or the buffer's end.
size_t NextByte(const TextFile& file, char c, size_t from) {
  const void* found = std::memchr(file.buffer.data() + from, c, file.end - from);
  return found ? size_t(static_cast<const char*>(found) - file.buffer.data()) : file.end;
}

// Makes sure unread bytes are at hand, in the buffer or as a hole of the file (NUL bytes that
// need no reading); false at the end of the file or on a failure (left in the pending status).
bool Fill(TextFile& file) {
  if (file.start < file.end || file.holeLeft > 0) return true;
  file.start = file.end = 0;
  for (;;) {
    if (file.dataLeft == 0) {
      FileStretch stretch = StretchAt(file.fd, file.offset);
      if (stretch.length == 0) return false;
      if (stretch.hole) {
        file.holeLeft = stretch.length;
        file.offset += stretch.length;
        fileSystem->Seek(file.fd, off_t(file.offset), SEEK_SET);
        DigestHole(file.digest, stretch.length);
        file.asRead.bytesRead += stretch.length;
        return true;
      }
      file.dataLeft = stretch.length;
    }
    if (fileSystem->Fails(faultRead)) {
      SetPending(DosErrorFromErrno(errno, false));
      return false;
    }
    ssize_t got =
        fileSystem->Read(file.fd, file.buffer.data(), size_t(std::min<uint64_t>(file.buffer.size(), file.dataLeft)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetPending(DosErrorFromErrno(errno, false));
      return false;
    }
    if (got == 0) return false;
    file.end = size_t(got);
    file.dataLeft -= uint64_t(got);
    file.offset += uint64_t(got);
    DigestAdd(file.digest, file.buffer.data(), file.end);
    file.asRead.bytesRead += uint64_t(got);
    // Each line-ending byte is looked for once per occurrence, so a buffer costs one pass.
    file.nextCr = NextByte(file, '\r', 0);
    file.nextLf = NextByte(file, '\n', 0);
    file.nextEof = NextByte(file, char(ctrlZ), 0);
    return true;
  }
}

// The first line-ending byte at or after start: CR, LF or Ctrl-Z, or the buffer's end.
size_t LineEnd(TextFile& file) {
  if (file.nextCr < file.start) file.nextCr = NextByte(file, '\r', file.start);
  if (file.nextLf < file.start) file.nextLf = NextByte(file, '\n', file.start);
  if (file.nextEof < file.start) file.nextEof = NextByte(file, char(ctrlZ), file.start);
  return std::min({file.nextCr, file.nextLf, file.nextEof});
}

} // namespace

void TextOpenRead(TextFile& file, const std::string& path) {
  if (file.open) TextClose(file);
  file.path = path;
  file.atEnd = false;
  file.notRegular = false;
  file.start = file.end = 0;
  file.offset = file.dataLeft = file.holeLeft = 0;
  file.asRead = FileAsRead{};
  file.digest = ContentDigest{};
  if (pendingIoStatus != 0) return;
  if (path.empty()) {
    SetPending(dosFileNotFound);
    return;
  }
  // O_NONBLOCK keeps a FIFO from waiting for a writer; only regular files are read.
  int fd = fileSystem->Fails(faultReadOpen)
               ? -1
               : fileSystem->Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetPending(ErrorForPath(errno, path, false));
    return;
  }
  struct stat st;
  if (fileSystem->Fails(faultReadStat) || fileSystem->Stat(fd, st) != 0) {
    int err = errno;
    fileSystem->Close(fd);
    SetPending(DosErrorFromErrno(err, false));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    fileSystem->Close(fd);
    file.notRegular = true;
    SetPending(dosAccessDenied);
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.fd = fd;
  // No bigger than the file needs (a small file comes in one read).
  file.buffer.resize(std::min(readBufferBytes, std::max<size_t>(4096, size_t(st.st_size) + 1)));
  file.asRead.opened = true;
  file.asRead.device = uint64_t(st.st_dev);
  file.asRead.inode = uint64_t(st.st_ino);
  file.asRead.size = int64_t(st.st_size);
  file.asRead.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A save follows a link only where the file was read through one.
  struct stat named;
  file.asRead.throughLink =
      fileSystem->StatAt(AT_FDCWD, path.c_str(), named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode);
  file.open = true;
}

bool TextEof(TextFile& file) {
  if (!file.open || file.atEnd || pendingIoStatus != 0) return true;
  if (!Fill(file)) {
    file.atEnd = true;
    return true;
  }
  if (file.start < file.end && file.buffer[file.start] == char(ctrlZ)) {
    ++file.start; // taken, so that only what follows it is left
    file.atEnd = true;
    return true;
  }
  return false;
}

void TextReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (pendingIoStatus != 0) return;
  if (!file.open) {
    SetPending(dosFileNotOpen);
    return;
  }
  if (file.atEnd) return;
  for (;;) {
    if (!Fill(file)) {
      file.atEnd = true;
      return;
    }
    if (file.start == file.end) {
      // A hole: NUL bytes, none of them a line end.
      line.append(size_t(std::min<uint64_t>(file.holeLeft, maxLineLength - line.size())), '\0');
      file.holeLeft = 0;
      continue;
    }
    size_t stop = LineEnd(file);
    if (line.size() < maxLineLength) {
      size_t take = std::min(stop - file.start, maxLineLength - line.size());
      line.append(file.buffer.data() + file.start, take);
    }
    file.start = stop;
    if (stop == file.end) continue; // the line goes on in the next piece of the file
    char c = file.buffer[file.start++];
    if (c == char(ctrlZ)) {
      file.atEnd = true;
      return;
    }
    // A line feed right after a carriage return belongs to the line end.
    if (c == '\r' && Fill(file) && file.start < file.end && file.buffer[file.start] == '\n') ++file.start;
    return;
  }
}

void TextClose(TextFile& file) {
  if (!file.open) {
    SetPending(dosFileNotOpen);
    return;
  }
  // The descriptor is released even while a failure is pending, so none is ever leaked.
  bool injected = fileSystem->Fails(faultReadClose);
  int err = errno;
  if (fileSystem->Close(file.fd) != 0 && !injected) err = errno, injected = true;
  if (injected) SetPending(DosErrorFromErrno(err, false));
  file.asRead.digest = DigestValue(file.digest);
  file.fd = -1;
  file.open = false;
  file.atEnd = false;
  file.buffer.clear();
  file.buffer.shrink_to_fit();
}

bool TextBytesRemain(TextFile& file) {
  if (!file.open || !file.atEnd || pendingIoStatus != 0) return false;
  return Fill(file);
}

std::string_view TextReadPiece(TextFile& file) {
  if (!file.open || pendingIoStatus != 0 || !Fill(file)) return std::string_view();
  if (file.start == file.end) {
    static const char zeros[64 * 1024] = {};
    size_t take = size_t(std::min<uint64_t>(file.holeLeft, sizeof zeros));
    file.holeLeft -= take;
    return std::string_view(zeros, take);
  }
  std::string_view piece(file.buffer.data() + file.start, file.end - file.start);
  file.start = file.end;
  return piece;
}
