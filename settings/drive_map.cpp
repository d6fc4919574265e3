// The drive map and its sources. The emulators' configuration files are read as untrusted
// text: a size cap, one read, any bytes, and of each line only its words; nothing in them is
// run, and a disk image that a line names is never opened.
#include "settings/drive_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/visible_text.h"

DriveMap driveMap;

namespace {

// The configuration files are a few dozen kilobytes; DOSBox-X's with every option, about 150.
constexpr size_t configFileCap = 1 << 20;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string LowerText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Lower(c);
  return result;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Words as a DOS command line has them: blanks and tabs between, double quotes around a word
// with blanks (the quotes themselves are not part of it).
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        word += line[i];
    }
    words.push_back(word);
  }
  return words;
}

// The command a word names: MOUNT and IMGMOUNT also as Z:\MOUNT.COM, mount.exe.
std::string CommandName(std::string word) {
  if (!word.empty() && word[0] == '@') word.erase(0, 1);
  size_t cut = word.find_last_of("\\/");
  if (cut != std::string::npos) word.erase(0, cut + 1);
  std::string lower = LowerText(word);
  for (const char* extension : {".com", ".exe"}) {
    size_t n = std::char_traits<char>::length(extension);
    if (lower.size() > n && lower.compare(lower.size() - n, n, extension) == 0) lower.resize(lower.size() - n);
  }
  return lower;
}

// The host path a mount line's directory or image stands for; false with the reason when the
// reader cannot take it.
bool HostPathOf(const std::string& written, const std::string& home, const std::string& base,
                MountLine& m) {
  if (written.find('\0') != std::string::npos) {
    m.reason = "a NUL byte in the directory";
    return false;
  }
  if ((written.size() >= 2 && IsLetter(written[0]) && written[1] == ':') ||
      written.rfind("\\\\", 0) == 0) {
    m.reason = "'" + written + "' is a Windows path, not one of this machine";
    return false;
  }
  if (written == "~" || written.rfind("~/", 0) == 0) {
    if (home.empty()) {
      m.reason = "'~' with no HOME";
      return false;
    }
    m.directory = DosAbsolutePath(home + written.substr(1));
    return true;
  }
  if (written[0] == '~') {
    m.reason = "'" + written + "': another user's ~ is not looked up; write the whole path";
    return false;
  }
  if (written[0] == '/') {
    m.directory = DosAbsolutePath(written);
    return true;
  }
  m.directory = DosAbsolutePath(Join(base, written));
  m.given = written;
  return true;
}

// Reads a file of at most configFileCap bytes in one go; false with the reason otherwise.
bool ReadSmallFile(const std::string& path, std::string& bytes, std::string& why) {
  // O_NONBLOCK: a FIFO in the file's place must not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = ErrnoCause(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  if (uint64_t(st.st_size) > configFileCap) {
    close(fd);
    why = "larger than 1 MiB: not read";
    return false;
  }
  bytes.resize(size_t(st.st_size) + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = ErrnoCause(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  close(fd);
  bytes.resize(std::min(got, configFileCap)); // a file that grew meanwhile is cut at the cap
  return true;
}

// Of the files in directory whose names begin with prefix and end with ".conf", the one
// changed last (the emulator keeps one per version).
std::string NewestConf(const std::string& directory, const std::string& prefix) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::string();
  std::string best;
  int64_t bestTime = 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 5, 5, ".conf") != 0)
      continue;
    struct stat st;
    std::string path = Join(directory, name);
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int64_t time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (best.empty() || time > bestTime || (time == bestTime && path > best)) {
      best = path;
      bestTime = time;
    }
  }
  closedir(dir);
  return best;
}

MappedDrive* Standing(char letter) {
  for (MappedDrive& drive : driveMap.drives)
    if (drive.letter == letter) return &drive;
  return nullptr;
}

// Why a directory cannot be looked into, or "".
std::string DirectoryFault(const std::string& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) return errno == ENOENT ? "no such directory" : ErrnoCause(errno);
  return S_ISDIR(st.st_mode) ? "" : "not a directory";
}

// An entry joins the map unless an earlier source has its letter.
void Offer(MappedDrive entry) {
  if (entry.unusable.empty()) entry.unusable = DirectoryFault(entry.directory);
  if (const MappedDrive* earlier = Standing(entry.letter)) {
    entry.unusable = std::string(1, entry.letter) + ": comes from " + earlier->source;
    driveMap.unused.push_back(entry);
    return;
  }
  driveMap.drives.push_back(entry);
}

// The [autoexec] lines of one configuration file, run in order as the emulator runs them: a
// letter mounted twice keeps the first, one unmounted is free again.
void ReadConfigurationFile(const std::string& path, const std::string& home) {
  std::string bytes, why;
  const std::string shown = HomeShown(path);
  if (!ReadSmallFile(path, bytes, why)) {
    driveMap.found.push_back(shown + ": " + why);
    return;
  }
  const std::string base = DirectoryOf(path);
  std::vector<MappedDrive> mounted;
  std::vector<MappedDrive> again;
  bool autoexec = false;
  size_t start = 0;
  for (int number = 1; start < bytes.size(); ++number) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    std::string_view trimmed = line.substr(first);
    size_t last = trimmed.find_last_not_of(" \t");
    if (trimmed[0] == '[' && trimmed[last] == ']') {
      std::string name = LowerText(trimmed.substr(1, last - 1));
      name.erase(0, name.find_first_not_of(" \t"));
      name.erase(name.find_last_not_of(" \t") + 1);
      autoexec = name == "autoexec";
      continue;
    }
    if (!autoexec) continue;
    MountLine m = ReadMountLine(line, home, base);
    const std::string source = shown + ":" + std::to_string(number);
    auto at = std::find_if(mounted.begin(), mounted.end(),
                           [&](const MappedDrive& d) { return d.letter == m.letter; });
    switch (m.kind) {
    case mountNone: break;
    case mountSkipped: driveMap.skipped.push_back(source + ": " + m.reason); break;
    case mountRemoved:
      if (at != mounted.end()) mounted.erase(at);
      break;
    case mountDirectory:
    case mountImage: {
      MappedDrive entry{m.letter, m.directory, m.given, source,
                        m.kind == mountImage ? "a disk image" : ""};
      if (at != mounted.end()) {
        entry.unusable = std::string(1, m.letter) + ": comes from " + at->source;
        again.push_back(entry);
      } else {
        mounted.push_back(entry);
      }
      break;
    }
    }
  }
  std::string letters;
  for (const MappedDrive& entry : mounted) letters += std::string(" ") + entry.letter + ":";
  driveMap.found.push_back(shown + ":" + (letters.empty() ? " no mount line" : letters));
  for (const MappedDrive& entry : mounted) Offer(entry);
  for (const MappedDrive& entry : again) driveMap.unused.push_back(entry);
}

std::string DriveLine(const MappedDrive& d) {
  std::string where = d.source;
  if (!d.given.empty()) where += ": " + d.given + ", from the file's directory";
  return VisibleText(std::string(1, d.letter) + ": " + d.directory + "  (" + where + ")");
}

} // namespace

MountLine ReadMountLine(std::string_view line, const std::string& home, const std::string& base) {
  MountLine m;
  std::vector<std::string> words = Words(line);
  if (words.empty()) return m;
  std::string command = CommandName(words[0]);
  bool image = command == "imgmount";
  if (!image && command != "mount") return m;
  std::vector<std::string> positional;
  std::string type;
  bool unmount = false;
  // The options that take a value; any other "-word" is a switch.
  static const char* const valued[] = {"-t", "-label", "-freesize", "-size", "-usecd", "-fs",
                                       "-ide", "-chs", "-o", "-reservecyl", "-el-torito"};
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2 || w[0] != '-') {
      positional.push_back(w);
      continue;
    }
    std::string option = LowerText(w);
    if (option == "-u") {
      unmount = true;
      continue;
    }
    if (std::find(std::begin(valued), std::end(valued), option) != std::end(valued) &&
        i + 1 < words.size()) {
      if (option == "-t") type = LowerText(words[i + 1]);
      ++i;
    }
  }
  // "mount" alone lists the drives, "mount -cd" the CD-ROM drives: nothing is mounted.
  if (positional.empty()) return m;
  const std::string& drive = positional[0];
  if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':')) && IsLetter(drive[0])) {
    m.letter = Upper(drive[0]);
  } else {
    m.kind = mountSkipped;
    m.reason = !drive.empty() && drive[0] >= '0' && drive[0] <= '9'
                   ? "drive number " + drive + " is a disk of the BIOS, not a DOS drive"
                   : "'" + drive + "' is no drive letter";
    return m;
  }
  if (unmount) {
    m.kind = mountRemoved;
    return m;
  }
  if (positional.size() < 2 || positional[1].empty()) {
    m.kind = mountSkipped;
    m.reason = image ? "no image file" : "no directory";
    return m;
  }
  if (!image && type == "overlay") {
    m.kind = mountSkipped;
    m.reason = "an overlay over drive " + std::string(1, m.letter) + ": (the drive it covers stands)";
    return m;
  }
  if (!image && !type.empty() && type != "dir" && type != "floppy" && type != "cdrom") {
    m.kind = mountSkipped;
    m.reason = "type '" + type + "' mounts no directory";
    return m;
  }
  if (!HostPathOf(positional[1], home, base, m)) {
    m.kind = mountSkipped;
    return m;
  }
  m.kind = image ? mountImage : mountDirectory;
  return m;
}

bool IsDriveOption(std::string_view text) {
  size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals + 1 == text.size() || !IsLetter(text[0])) return false;
  return equals == 1 || (equals == 2 && text[1] == ':');
}

std::string HomeShown(const std::string& path) {
  std::string home = Environment("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
      path[home.size()] == '/')
    return "~" + path.substr(home.size());
  return path;
}

bool FindDriveMap(const std::vector<std::string>& driveOptions, const std::string& callerDirectory,
                  std::string& err) {
  driveMap = DriveMap{};
  std::string home = Environment("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  for (const std::string& option : driveOptions) {
    std::string directory = option.substr(option.find('=') + 1);
    // "~" as a shell leaves it after the "=" (sh does; bash expands it itself).
    if (!home.empty() && (directory == "~" || directory.rfind("~/", 0) == 0)) directory = home + directory.substr(1);
    directory = DosAbsolutePath(directory[0] == '/' ? directory : Join(callerDirectory, directory));
    MappedDrive entry{Upper(option[0]), directory, "", "--drive", ""};
    std::string fault = DirectoryFault(directory);
    if (!fault.empty()) {
      err = VisibleText("zorvcfg: --drive " + option + ": " + fault) + "\n";
      return false;
    }
    Offer(entry);
  }
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  std::vector<std::pair<std::string, std::string>> files; // path, or the place looked at
  if (!home.empty()) {
    files.emplace_back(NewestConf(home + "/.dosbox", "dosbox-"), "~/.dosbox/dosbox-*.conf");
    files.emplace_back(config + "/dosbox/dosbox-staging.conf", "");
    files.emplace_back(home + "/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf", "");
    files.emplace_back(NewestConf(config + "/dosbox-x", "dosbox-x"), HomeShown(config) + "/dosbox-x/dosbox-x*.conf");
    files.emplace_back(NewestConf(home + "/.var/app/com.dosbox_x.DOSBox-X/config/dosbox-x", "dosbox-x"),
                       "~/.var/app/com.dosbox_x.DOSBox-X/config/dosbox-x/dosbox-x*.conf");
  }
  files.emplace_back(DosCurrentDirectory() + "/dosbox.conf", "");
  for (const auto& [path, place] : files) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
      driveMap.absent.push_back(place.empty() ? HomeShown(path) : place);
      continue;
    }
    ReadConfigurationFile(path, home);
  }
  if (!home.empty()) {
    std::string dosemu = home + "/.dosemu/drive_c";
    struct stat st;
    if (stat(dosemu.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      driveMap.found.push_back("~/.dosemu/drive_c: C:");
      Offer(MappedDrive{'C', dosemu, "", "~/.dosemu/drive_c", ""});
    } else {
      driveMap.absent.push_back("~/.dosemu/drive_c");
    }
  }
  std::sort(driveMap.drives.begin(), driveMap.drives.end(),
            [](const MappedDrive& a, const MappedDrive& b) { return a.letter < b.letter; });
  return true;
}

void UseDriveMap() {
  DosClearDrives();
  for (MappedDrive& drive : driveMap.drives) {
    if (!drive.unusable.empty()) continue;
    if (!DosMountDrive(drive.letter, drive.directory)) drive.unusable = "no such directory";
  }
  if (DosHasDrives()) DosFollowCurrentDirectory();
}

const MappedDrive* MappedDriveOf(char letter) {
  return Standing(Upper(letter));
}

std::string DriveMapText() {
  std::string out;
  bool any = false;
  for (const MappedDrive& d : driveMap.drives) {
    if (!d.unusable.empty()) continue;
    out += DriveLine(d) + "\n";
    any = true;
  }
  if (!any)
    out += "no DOS drive: map one with --drive C=DIR, or with a mount line in the [autoexec] "
           "section of an emulator's configuration\n";
  for (const MappedDrive& d : driveMap.drives) {
    if (d.unusable.empty()) continue;
    out += VisibleText(std::string(1, d.letter) + ": cannot be looked into: " + d.unusable + ", " +
                       d.directory + "  (" + d.source + ")") +
           "\n";
  }
  for (const MappedDrive& d : driveMap.unused)
    out += VisibleText("not used: " + std::string(1, d.letter) + ": " + d.directory + "  (" +
                       d.source + "): " + d.unusable) +
           "\n";
  for (const std::string& s : driveMap.skipped) out += VisibleText("skipped: " + s) + "\n";
  for (const std::string& s : driveMap.found) out += VisibleText("read: " + s) + "\n";
  if (!driveMap.absent.empty()) {
    std::string places;
    for (const std::string& s : driveMap.absent) places += (places.empty() ? "" : ", ") + s;
    out += VisibleText("not there: " + places) + "\n";
  }
  std::string here = DosCurrentDirectory();
  if (dosCurrentDrive != 0)
    out += VisibleText("current drive " + std::string(1, dosCurrentDrive) + ":, directory " +
                       DosDirectoryName(dosCurrentDrive) + "  (" + here + ")") +
           "\n";
  else
    out += VisibleText("current directory " + here + ": on no drive") + "\n";
  return out;
}
