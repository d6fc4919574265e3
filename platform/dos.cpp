// DOS services on a POSIX host: DOS-form paths mapped onto the host's directories, the
// pending input/output status of the file operations, bounded line reading, and the save
// that never loses the earlier file.
#include "platform/dos.h"

#include <signal.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/host.h"

int pendingIoStatus = 0;
FileFaults fileFaults;

namespace {

constexpr size_t maxLineLength = 255;
constexpr int ctrlZ = 0x1A;
constexpr size_t saveBufferBytes = 4096;

void SetPending(int code) {
  if (pendingIoStatus == 0) pendingIoStatus = code;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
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

// "" stands for the current directory, so that relative paths stay relative.
std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The entries of a directory whose names equal name regardless of letter case, sorted so
// that the choice among several does not depend on the order of the directory.
std::vector<std::string> EntriesIgnoringCase(const std::string& directory, std::string_view name) {
  std::vector<std::string> found;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return found;
  while (struct dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// Resolves '.', '..' and repeated separators of an absolute path without looking at the
// disk, so that symbolic links stay as the user named them.
std::string LexicalAbsolute(const std::string& path) {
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

bool AnyRegularFileMatches(const std::string& directory, std::string_view pattern) {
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

// ---- Fault injection: each counted operation may be told to fail once.

bool Injected(int& count, int failAt, int err) {
  ++count;
  if (failAt != 0 && count == failAt) {
    errno = err;
    return true;
  }
  return false;
}

int CountedCreate(const std::string& path, int flags, mode_t mode) {
  if (Injected(fileFaults.creates, fileFaults.failCreate, fileFaults.createErrno)) return -1;
  return open(path.c_str(), flags | O_CLOEXEC, mode);
}

bool CountedLink(const std::string& from, const std::string& to) {
  if (Injected(fileFaults.creates, fileFaults.failCreate, fileFaults.createErrno)) return false;
  return link(from.c_str(), to.c_str()) == 0;
}

// Writes all of data, retrying short writes; each write(2) is one counted write.
bool CountedWriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    if (Injected(fileFaults.writes, fileFaults.failWrite, EIO)) return false;
    if (fileFaults.diskFull) {
      errno = ENOSPC;
      return false;
    }
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool CountedFlush(int fd) {
  if (Injected(fileFaults.flushes, fileFaults.failFlush, EIO)) return false;
  return fsync(fd) == 0;
}

// Closes fd in every case; reports whether the close succeeded.
bool CountedClose(int fd) {
  bool injected = Injected(fileFaults.closes, fileFaults.failClose, EIO);
  int saved = errno;
  bool closed = close(fd) == 0;
  if (injected) {
    errno = saved;
    return false;
  }
  return closed;
}

bool CountedRename(const std::string& from, const std::string& to) {
  if (Injected(fileFaults.renames, fileFaults.failRename, EIO)) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd); // best effort: the rename is already done
  close(fd);
}

// A name beside path that no file has yet: ".NAME.~pid.n". Opened with O_EXCL, so a
// name taken meanwhile is skipped.
std::string TemporaryName(const std::string& path, int attempt) {
  std::string directory = DirectoryPart(path);
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return JoinPath(directory, "." + base + ".~" + std::to_string(getpid()) + "." +
                                 std::to_string(attempt));
}

int CreateTemporary(const std::string& path, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TemporaryName(path, attempt);
    int fd = CountedCreate(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Follows a chain of symbolic links to the file that a save must replace; a dangling link
// gives the path that it names.
int ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t length = readlink(resolved.c_str(), buffer.data(), buffer.size());
    if (length < 0) return DosErrorFromErrno(errno, true);
    std::string target(buffer.data(), static_cast<size_t>(length));
    if (target.empty() || target[0] != '/') target = JoinPath(DirectoryPart(resolved), target);
    resolved = target;
  }
  return dosPathNotFound; // a loop of links
}

// Copies the bytes of the file at from into a new file at to, flushed and closed.
int CopyFileTo(const std::string& from, const std::string& to, int flags) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return DosErrorFromErrno(errno, false);
  int out = CountedCreate(to, O_WRONLY | O_CREAT | flags, 0600);
  if (out < 0) {
    int err = ErrorForPath(errno, to, true);
    close(in);
    return err;
  }
  struct stat st;
  if (fstat(in, &st) == 0) fchmod(out, st.st_mode & 07777);
  char buffer[16384];
  int error = 0;
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = DosErrorFromErrno(errno, false);
      break;
    }
    if (got == 0) break;
    if (!CountedWriteAll(out, std::string_view(buffer, static_cast<size_t>(got)))) {
      error = DosErrorFromErrno(errno, true);
      break;
    }
  }
  close(in);
  if (error == 0 && !CountedFlush(out)) error = DosErrorFromErrno(errno, true);
  if (!CountedClose(out) && error == 0) error = DosErrorFromErrno(errno, true);
  return error;
}

// Keeps the earlier file as backupPath, replacing an older backup only once the new one
// holds every byte: a hard link (or a copy where links are not possible) under a temporary
// name, then renamed over the old backup.
int MakeBackup(const std::string& target, const std::string& backupPath) {
  std::string tempBackup;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TemporaryName(backupPath, attempt);
    if (!PathExists(candidate)) {
      tempBackup = candidate;
      break;
    }
  }
  if (tempBackup.empty()) return dosAccessDenied;
  if (!CountedLink(target, tempBackup)) {
    int err = errno;
    if (err != EXDEV && err != EPERM && err != EMLINK && err != ENOTSUP) {
      return ErrorForPath(err, tempBackup, true);
    }
    int error = CopyFileTo(target, tempBackup, O_EXCL);
    if (error != 0) {
      unlink(tempBackup.c_str());
      return error;
    }
  }
  if (!CountedRename(tempBackup, backupPath)) {
    int error = DosErrorFromErrno(errno, true);
    unlink(tempBackup.c_str());
    return error;
  }
  // A rename between two links of one file does nothing and leaves the old name.
  unlink(tempBackup.c_str());
  return 0;
}

// In place there is no new directory entry to be had, so the older backup is overwritten
// with the earlier file's bytes before the target is touched.
int MakeBackupInPlace(const std::string& target, const std::string& backupPath) {
  // A backup that is another link of the target would be cut along with it.
  struct stat t, b;
  if (stat(target.c_str(), &t) == 0 && stat(backupPath.c_str(), &b) == 0 &&
      t.st_dev == b.st_dev && t.st_ino == b.st_ino) {
    return dosAccessDenied;
  }
  return CopyFileTo(target, backupPath, O_TRUNC);
}

// The signals that end the program are held while a save is under way, so that the save
// either completes or is abandoned (its new file removed) before the program ends.
sigset_t maskBeforeSave;
bool endSignalsHeld = false;

void HoldEndSignals() {
  if (endSignalsHeld) return;
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) sigaddset(&held, sig);
  if (sigprocmask(SIG_BLOCK, &held, &maskBeforeSave) == 0) endSignalsHeld = true;
}

void ReleaseEndSignals() {
  if (!endSignalsHeld) return;
  endSignalsHeld = false;
  sigprocmask(SIG_SETMASK, &maskBeforeSave, nullptr);
}

// The whole of a file's bytes; false when it cannot be read.
bool ReadAllBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      return got == 0;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// After a failed rewrite in place: the earlier bytes go back, the file cut to them first so
// that they fit wherever they fitted before. Best effort, and past the fault injection: the
// failure being reported is the one that counts.
void PutBackInPlace(const std::string& path, const std::string& earlier) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  std::string_view rest = earlier;
  while (!rest.empty()) {
    ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<size_t>(written));
  }
  fsync(fd);
  close(fd);
}

void ResetSaveFile(SaveFile& file) {
  ReleaseEndSignals();
  file.fd = -1;
  file.tempPath.clear();
  file.pending.clear();
  file.inPlace = false;
}

// Ends a failed save: the new file goes, the target was never touched.
int FailSave(SaveFile& file, int error) {
  if (file.fd >= 0) close(file.fd);
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
  ResetSaveFile(file);
  return error;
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

// ---- Time

void DosGetTime(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths) {
  int32_t ms = 0;
  if (host != nullptr) {
    ms = host->MillisecondsOfDay();
  } else {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    ms = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
         static_cast<int32_t>(now.tv_nsec / 1000000);
  }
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

std::string DosCurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

int DosMapPath(std::string_view path, std::string& hostPath) {
  hostPath.clear();
  if (path.empty()) return dosPathNotFound;
  if (HasDriveLetter(path)) return dosInvalidDrive;
  // A host path that exists as it is spelt needs no mapping (it may hold a backslash).
  std::string whole(path);
  if (PathExists(whole)) {
    hostPath = whole;
    return 0;
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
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
  std::string hostPath;
  int error = DosMapPath(path, hostPath);
  if (error != 0) {
    SetPending(error);
    return;
  }
  if (chdir(hostPath.c_str()) != 0) SetPending(DirectoryError(errno));
}

int DosRestoreDirectory(const std::string& hostPath) {
  if (hostPath.empty()) return dosPathNotFound;
  if (chdir(hostPath.c_str()) != 0) return DirectoryError(errno);
  return 0;
}

bool DosFindFirstFile(std::string_view path) {
  if (path.empty() || HasDriveLetter(path)) return false;
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  std::string_view name = path.substr(cut);
  std::string_view directory = path.substr(0, cut);
  // The NUL device is found in every existing directory.
  if (SameIgnoringCase(name, "NUL")) {
    if (directory.empty()) return true;
    if (directory.size() == 1) return true; // the root
    std::string hostDirectory;
    if (DosMapPath(directory.substr(0, directory.size() - 1), hostDirectory) != 0) return false;
    return IsDirectory(hostDirectory);
  }
  std::string hostPath;
  if (DosMapPath(path, hostPath) != 0) return false;
  if (IsRegularFile(hostPath)) return true;
  if (name.find_first_of("*?") != std::string_view::npos && !PathExists(hostPath)) {
    std::string hostDirectory;
    if (directory.empty()) return AnyRegularFileMatches("", name);
    if (directory.size() == 1) return AnyRegularFileMatches("/", name);
    if (DosMapPath(directory.substr(0, directory.size() - 1), hostDirectory) != 0) return false;
    return AnyRegularFileMatches(hostDirectory, name);
  }
  return false;
}

std::string DosFileSearch(std::string_view name, std::string_view pathList) {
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
  for (const std::string& directory : directories) {
    std::string exact = JoinPath(directory, name);
    if (IsRegularFile(exact)) return LexicalAbsolute(exact);
    if (!plainName) continue;
    for (const std::string& entry : EntriesIgnoringCase(directory, name)) {
      std::string candidate = JoinPath(directory, entry);
      if (IsRegularFile(candidate)) return LexicalAbsolute(candidate);
    }
  }
  return std::string();
}

// ---- Text files for reading

// Files are read by the one program thread only, so the stream needs no locking.
void TextOpenRead(TextFile& file, const std::string& path) {
  if (file.open) TextClose(file);
  file.path = path;
  file.atEnd = false;
  if (pendingIoStatus != 0) return;
  if (path.empty()) {
    SetPending(dosFileNotFound);
    return;
  }
  // O_NONBLOCK keeps a FIFO from waiting for a writer; only regular files are read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetPending(ErrorForPath(errno, path, false));
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetPending(dosAccessDenied);
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.handle = fdopen(fd, "rb");
  if (file.handle == nullptr) {
    int err = errno;
    close(fd);
    SetPending(DosErrorFromErrno(err, false));
    return;
  }
  file.open = true;
}

bool TextEof(TextFile& file) {
  if (!file.open || file.atEnd || pendingIoStatus != 0) return true;
  int c = getc_unlocked(file.handle);
  if (c == EOF) {
    if (ferror(file.handle)) SetPending(DosErrorFromErrno(errno, false));
    file.atEnd = true;
    return true;
  }
  if (c == ctrlZ) {
    file.atEnd = true;
    return true;
  }
  ungetc(c, file.handle);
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
    int c = getc_unlocked(file.handle);
    if (c == EOF) {
      if (ferror(file.handle)) SetPending(DosErrorFromErrno(errno, false));
      file.atEnd = true;
      return;
    }
    if (c == ctrlZ) {
      file.atEnd = true;
      return;
    }
    if (c == '\r') {
      int next = getc_unlocked(file.handle);
      if (next != '\n' && next != EOF) ungetc(next, file.handle);
      return;
    }
    if (c == '\n') return;
    if (line.size() < maxLineLength) line.push_back(static_cast<char>(c));
  }
}

void TextClose(TextFile& file) {
  if (!file.open) {
    SetPending(dosFileNotOpen);
    return;
  }
  // The handle is released even while a failure is pending, so none is ever leaked.
  if (fclose(file.handle) != 0) SetPending(DosErrorFromErrno(errno, false));
  file.handle = nullptr;
  file.open = false;
  file.atEnd = false;
}

bool TextBytesRemain(TextFile& file) {
  if (!file.open || !file.atEnd || pendingIoStatus != 0) return false;
  int c = getc_unlocked(file.handle);
  if (c == EOF) return false;
  ungetc(c, file.handle);
  return true;
}

// ---- Saving

int SaveOpen(SaveFile& file, const std::string& targetPath, const std::string& backupPath) {
  ResetSaveFile(file);
  file.backupPath = backupPath;
  file.hadTarget = false;
  file.mode = 0644;
  if (targetPath.empty()) return dosPathNotFound;
  int error = ResolveLinks(targetPath, file.targetPath);
  if (error != 0) return error;
  struct stat st;
  if (stat(file.targetPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return dosAccessDenied;
    // All write bits off is the read-only attribute; checked apart from access(), which
    // lets root write anything.
    if ((st.st_mode & 0222) == 0 || access(file.targetPath.c_str(), W_OK) != 0) {
      return dosAccessDenied;
    }
    file.hadTarget = true;
    file.mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return ErrorForPath(errno, file.targetPath, true);
  }
  HoldEndSignals();
  file.fd = CreateTemporary(file.targetPath, file.tempPath);
  if (file.fd < 0) {
    int err = errno;
    // A directory that takes no new file: the target itself is written, as DOS did.
    if ((err == EACCES || err == EPERM) && file.hadTarget) {
      file.fd = CountedCreate(file.targetPath, O_WRONLY, 0);
      if (file.fd < 0) return FailSave(file, ErrorForPath(errno, file.targetPath, true));
      file.inPlace = true;
      return 0;
    }
    return FailSave(file, ErrorForPath(err, file.targetPath, true));
  }
  if (file.hadTarget) {
    fchmod(file.fd, file.mode);
    if (fchown(file.fd, st.st_uid, st.st_gid) != 0) {
      // Only root may give the file away; anyone else keeps it as the owner.
    }
  }
  return 0;
}

int SaveWriteLine(SaveFile& file, std::string_view line) {
  if (file.fd < 0) return dosFileNotOpen;
  file.pending.append(line);
  file.pending.append("\r\n");
  // In place nothing reaches the target before the commit, so a failure leaves it whole.
  if (!file.inPlace && file.pending.size() >= saveBufferBytes) {
    if (!CountedWriteAll(file.fd, file.pending)) {
      return FailSave(file, DosErrorFromErrno(errno, true));
    }
    file.pending.clear();
  }
  return 0;
}

int SaveCommit(SaveFile& file) {
  if (file.fd < 0) return dosFileNotOpen;
  if (file.inPlace) {
    if (!file.backupPath.empty()) {
      int error = MakeBackupInPlace(file.targetPath, file.backupPath);
      if (error != 0) return FailSave(file, error);
    }
    // A failure once the rewrite has begun puts the earlier bytes back, so that a failed
    // save never leaves a mixture of the new and the earlier file.
    std::string earlier;
    bool haveEarlier = ReadAllBytes(file.targetPath, earlier);
    // Overwritten from the start and cut afterwards, so that blocks the earlier file
    // already holds are reused and a full disk fails as late as possible.
    if (lseek(file.fd, 0, SEEK_SET) != 0 || !CountedWriteAll(file.fd, file.pending) ||
        ftruncate(file.fd, static_cast<off_t>(file.pending.size())) != 0 ||
        !CountedFlush(file.fd)) {
      int error = DosErrorFromErrno(errno, true);
      if (haveEarlier) PutBackInPlace(file.targetPath, earlier);
      return FailSave(file, error);
    }
    int fd = file.fd;
    file.fd = -1;
    if (!CountedClose(fd)) {
      int error = DosErrorFromErrno(errno, true);
      if (haveEarlier) PutBackInPlace(file.targetPath, earlier);
      return FailSave(file, error);
    }
    ResetSaveFile(file);
    return 0;
  }
  if (!CountedWriteAll(file.fd, file.pending) || !CountedFlush(file.fd)) {
    return FailSave(file, DosErrorFromErrno(errno, true));
  }
  file.pending.clear();
  int fd = file.fd;
  file.fd = -1;
  if (!CountedClose(fd)) return FailSave(file, DosErrorFromErrno(errno, true));
  if (file.hadTarget && !file.backupPath.empty()) {
    int error = MakeBackup(file.targetPath, file.backupPath);
    if (error != 0) return FailSave(file, error);
  }
  if (!CountedRename(file.tempPath, file.targetPath)) {
    return FailSave(file, DosErrorFromErrno(errno, true));
  }
  SyncDirectory(DirectoryPart(file.targetPath));
  ResetSaveFile(file);
  return 0;
}

void SaveAbandon(SaveFile& file) {
  FailSave(file, 0);
}
