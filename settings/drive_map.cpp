// The drive map and its sources. The emulators' configuration files are read as untrusted
// text: a size cap, one read, any bytes; their autoexec is followed as the emulator runs it
// (settings/autoexec_run.cpp), but nothing in them is run, and a disk image that a line names
// is never opened.
#include "settings/drive_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/host_paths.h"
#include "platform/visible_text.h"
#include "settings/autoexec_run.h"
#include "settings/emulator_files.h"

// Builds one table, driveMap, from DOS drive letters to host directories, and keeps the reason for
// each entry that was passed over. FindDriveMap empties and refills it: --drive values first, then
// the emulators' files, then the directories an emulator takes as drives. Offer keeps the first
// entry for a letter, so the order of these calls is the precedence. UseDriveMap must come after
// it, since it mounts the usable entries and can still mark one unusable. DriveMapText reports the
// result, including the current drive that the DOS layer then holds.
DriveMap driveMap;

namespace {

// The configuration files are a few dozen kilobytes; DOSBox-X's with every option, about 150.
constexpr size_t configFileCap = 1 << 20;

// An unset variable and an empty one both give "", so callers need only one test; a null pointer
// must not reach the std::string constructor.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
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
  // The spare byte shows whether the file grew after fstat. With a size of 100 the buffer holds
  // 101: an unchanged file gives 100 bytes and then a read of 0, while a grown one fills the
  // buffer and ends the loop.
  bytes.resize(size_t(st.st_size) + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The cause is taken before close, which may change errno.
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

// Compares the letter as it stands, so callers pass upper case. The pointer leads into
// driveMap.drives and does not outlive a push_back or the sort there.
MappedDrive* Standing(char letter) {
  for (MappedDrive& drive : driveMap.drives)
    if (drive.letter == letter) return &drive;
  return nullptr;
}

// An entry joins the map unless an earlier source has its letter (the same line read again
// by another emulator adds nothing).
void Offer(MappedDrive entry) {
  // An entry that arrives with a reason keeps it. A drive with a fault still joins the map and
  // holds its letter, so a later source cannot take the letter over.
  if (entry.unusable.empty()) entry.unusable = DirectoryFault(entry.directory);
  if (const MappedDrive* earlier = Standing(entry.letter)) {
    if (earlier->source == entry.source) return;
    entry.unusable = std::string(1, entry.letter) + ": comes from " + earlier->source;
    driveMap.unused.push_back(entry);
    return;
  }
  driveMap.drives.push_back(entry);
}

// Compares whole items: for a MappedDrive that is every field, so two entries that differ only in
// their source line both stay. Emulators that read the same file thus report its lines once.
template <typename T>
void AddNew(std::vector<T>& list, const T& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// One emulator: its files read, its autoexec run over all of them, its drives offered.
void ReadEmulator(const EmulatorFiles& emulator, const std::string& home) {
  // Here why holds the places looked at; when there are files it is a sentence about them, which
  // goes to emulators instead.
  if (emulator.files.empty()) {
    AddNew(driveMap.absent, emulator.why);
    return;
  }
  driveMap.emulators.push_back(emulator.why);
  if (!emulator.assumed.empty()) AddNew(driveMap.assumed, emulator.assumed);
  std::vector<ConfigFileText> texts;
  for (const std::string& path : emulator.files) {
    std::string bytes, why;
    // A file that cannot be read is noted with its reason, and the emulator's other files still
    // count.
    if (!ReadSmallFile(path, bytes, why)) {
      AddNew(driveMap.found, HomeShown(path) + ": " + why);
      continue;
    }
    texts.push_back(ConfigFileText{HomeShown(path), DirectoryPart(path), {}, "", ""});
    ReadConfigSections(bytes, emulator.rules, texts.back());
  }
  AutoexecRun run;
  // Runs only after the loop has read every file, because the last file that sets lfn or ver
  // decides about long names.
  RunAutoexec(texts, home, emulator.dosboxX && DosBoxXLongNames(texts), run);
  for (const ConfigFileText& text : texts) {
    std::string letters;
    // A source reads "FILE:LINE", so the file's shown name plus the colon picks out its own
    // drives; the colon keeps a name that merely begins another from matching.
    for (const MappedDrive& d : run.mounted)
      if (d.source.rfind(text.shown + ":", 0) == 0) letters += std::string(" ") + d.letter + ":";
    AddNew(driveMap.found, text.shown + ":" + (letters.empty() ? " no mount line" : letters));
  }
  for (const MappedDrive& entry : run.mounted) Offer(entry);
  for (const MappedDrive& entry : run.refused) AddNew(driveMap.unused, entry);
  for (const MappedDrive& entry : run.failed) AddNew(driveMap.failed, entry);
  for (const std::string& s : run.skipped) AddNew(driveMap.skipped, s);
  for (const std::string& s : run.assumed) AddNew(driveMap.assumed, s);
  // The first emulator whose autoexec sets a PATH wins. The source serves as the flag, and both
  // fields change together so that the text names the right line.
  if (driveMap.dosPathSource.empty() && !run.dosPathSource.empty()) {
    driveMap.dosPath = run.dosPath;
    driveMap.dosPathSource = run.dosPathSource;
  }
}

// Expects values that IsDriveOption accepts. Only the first "=" splits, so "C=/a=b" gives the
// directory "/a=b". Unlike a faulty directory from another source, which stays in the map with its
// reason, one given here ends the whole search.
bool AddDriveOptions(const std::vector<std::string>& driveOptions, const std::string& callerDirectory,
                     const std::string& home, std::string& err) {
  for (const std::string& option : driveOptions) {
    std::string directory = option.substr(option.find('=') + 1);
    // "~" as a shell leaves it after the "=" (sh does; bash expands it itself).
    if (!home.empty() && (directory == "~" || directory.rfind("~/", 0) == 0)) directory = home + directory.substr(1);
    directory = DosAbsolutePath(directory[0] == '/' ? directory : JoinPath(callerDirectory, directory));
    MappedDrive entry{UpperAscii(option[0]), directory, "", "--drive", ""};
    std::string fault = DirectoryFault(directory);
    if (!fault.empty()) {
      err = VisibleText("zorvcfg: --drive " + option + ": " + fault) + "\n";
      return false;
    }
    Offer(entry);
  }
  return true;
}

std::string DriveLine(const MappedDrive& d) {
  std::string where = d.source;
  if (!d.given.empty()) where += ": " + d.given + ", from the file's directory";
  return VisibleText(std::string(1, d.letter) + ": " + d.directory + "  (" + where + ")");
}

// The lines of what the map could not take as it is: the drives that cannot be looked into,
// the entries not used, the mounts that fail or mount nothing, what it assumes.
std::string ExceptionLines() {
  // The unusable field means something different in each list: why the directory cannot be used in
  // drives, which source holds the letter for an entry Offer turned away, and why the mount fails
  // in failed.
  std::string out;
  for (const MappedDrive& d : driveMap.drives) {
    if (d.unusable.empty()) continue;
    out += VisibleText(std::string(1, d.letter) + ": cannot be looked into: " + d.unusable + ", " +
                       d.directory + "  (" + d.source + ")") + "\n";
  }
  for (const MappedDrive& d : driveMap.unused)
    out += VisibleText("not used: " + std::string(1, d.letter) + ": " + d.directory + "  (" +
                       d.source + "): " + d.unusable) + "\n";
  for (const MappedDrive& d : driveMap.failed)
    out += VisibleText("failed: " + d.source + ": " + std::string(1, d.letter) + ": " + d.directory +
                       ": " + d.unusable + ", so the mount fails and " + d.letter + ": stays free") + "\n";
  for (const std::string& s : driveMap.skipped) out += VisibleText("skipped: " + s) + "\n";
  for (const std::string& s : driveMap.assumed) out += VisibleText("assumed: " + s) + "\n";
  return out;
}

} // namespace

std::string DirectoryFault(const std::string& directory) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory passes and a dangling one counts as "no
  // such directory". Only existence and type are tested, not whether the directory may be read.
  if (stat(directory.c_str(), &st) != 0) return errno == ENOENT ? "no such directory" : ErrnoCause(errno);
  return S_ISDIR(st.st_mode) ? "" : "not a directory";
}

bool IsDriveOption(std::string_view text) {
  size_t equals = text.find('=');
  // Refuses "C=" for its empty directory. Finding "=" first also proves that text is not empty, so
  // text[0] can be read. "C:=DIR" passes with equals at 2, while "CD=DIR" fails because its second
  // character is no colon.
  if (equals == std::string_view::npos || equals + 1 == text.size() || !IsAsciiLetter(text[0])) return false;
  return equals == 1 || (equals == 2 && text[1] == ':');
}

std::string HomeShown(const std::string& path) {
  std::string home = Environment("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // The character after the prefix must be a slash: with HOME "/home/u", "/home/u/x" becomes "~/x"
  // but "/home/user/x" stays whole. HOME itself, and any path when HOME is "/" or unset, comes
  // back unchanged.
  if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
      path[home.size()] == '/')
    return "~" + path.substr(home.size());
  return path;
}

bool FindDriveMap(const std::vector<std::string>& driveOptions, const std::string& callerDirectory,
                  std::string& err) {
  // Starts from an empty map, so a second call does not pile its entries on those of the first.
  driveMap = DriveMap{};
  std::string home = Environment("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (!AddDriveOptions(driveOptions, callerDirectory, home, err)) return false;
  std::string config = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks. Without HOME the value has
  // no effect, as EmulatorsFiles then returns before using it.
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  for (const EmulatorFiles& emulator : EmulatorsFiles(home, config, DosCurrentDirectory()))
    ReadEmulator(emulator, home);
  for (const DriveDirectory& d : DriveDirectories(home)) {
    struct stat st;
    // A directory that is not there is merely listed as absent; offering it would let a drive
    // nobody set up hold the letter.
    if (stat(d.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      driveMap.found.push_back(d.shown + ": " + d.letter + ":");
      Offer(MappedDrive{d.letter, d.path, "", d.shown, ""});
    } else {
      driveMap.absent.push_back(d.shown);
    }
  }
  // Sorting waits until every source has been offered. Offer lets each letter in once, so there
  // are no ties.
  std::sort(driveMap.drives.begin(), driveMap.drives.end(),
            [](const MappedDrive& a, const MappedDrive& b) { return a.letter < b.letter; });
  return true;
}

void UseDriveMap() {
  DosClearDrives();
  for (MappedDrive& drive : driveMap.drives) {
    if (!drive.unusable.empty()) continue;
    // The directory can vanish between the search and the mount. Marking the entry moves it to the
    // "cannot be looked into" lines of DriveMapText.
    if (!DosMountDrive(drive.letter, drive.directory, drive.longNames)) drive.unusable = "no such directory";
  }
  if (DosHasDrives()) DosFollowCurrentDirectory();
}

bool DriveMapGiven() {
  return !driveMap.drives.empty() || !driveMap.failed.empty();
}

// The pointer leads into driveMap and holds only until FindDriveMap rebuilds it.
const MappedDrive* MappedDriveOf(char letter) {
  return Standing(UpperAscii(letter));
}

// Gives the first failure recorded for the letter. Another source may still have mapped that
// letter, so ask MappedDriveOf to learn whether it is free.
const MappedDrive* FailedMountOf(char letter) {
  for (const MappedDrive& d : driveMap.failed)
    if (d.letter == UpperAscii(letter)) return &d;
  return nullptr;
}

std::string DriveMapText() {
  std::string out;
  // Set once a usable drive is listed; a map of unusable entries alone gets the "no DOS drive"
  // hint and no line about names.
  bool any = false;
  for (const MappedDrive& d : driveMap.drives) {
    if (!d.unusable.empty()) continue;
    out += DriveLine(d) + "\n";
    any = true;
  }
  if (!any)
    out += "no DOS drive: map one with --drive C=DIR, or with a mount line in the [autoexec] "
           "section of an emulator's configuration\n";
  out += ExceptionLines();
  for (const std::string& s : driveMap.emulators) out += VisibleText(s) + "\n";
  for (const std::string& s : driveMap.found) out += VisibleText("read: " + s) + "\n";
  if (!driveMap.absent.empty()) {
    std::string places;
    for (const std::string& s : driveMap.absent) places += (places.empty() ? "" : ", ") + s;
    out += VisibleText("not there: " + places) + "\n";
  }
  // Collects letters with a blank between them: long names on C and E give "C: E:".
  std::string longNames;
  for (const MappedDrive& d : driveMap.drives)
    if (d.longNames && d.unusable.empty()) longNames += std::string(longNames.empty() ? "" : " ") + d.letter + ":";
  if (any)
    out += longNames.empty() ? "names: 8.3, as DOSBox gives them to the host's files\n"
                             : VisibleText("names: 8.3, as DOSBox gives them to the host's files; long names too on " +
                                           longNames + " (DOSBox-X's lfn)") + "\n";
  if (!driveMap.dosPathSource.empty())
    out += VisibleText("DOS PATH " + driveMap.dosPath + "  (" + driveMap.dosPathSource + ")") + "\n";
  std::string here = DosCurrentDirectory();
  // A current drive of 0 means that no mapped drive holds the current directory, so there is no
  // DOS directory name to show.
  if (dosCurrentDrive != 0)
    out += VisibleText("current drive " + std::string(1, dosCurrentDrive) + ":, directory " +
                       DosDirectoryName(dosCurrentDrive) + "  (" + here + ")") + "\n";
  else
    out += VisibleText("current directory " + here + ": on no drive") + "\n";
  return out;
}
