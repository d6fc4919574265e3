// The autoexec as DOSBox 0.74-3 runs it. Each rule here was tried on DOSBox itself (Debian's
// dosbox 0.74-3, headless), with a batch file in the autoexec that wrote its mount listing:
// which sections it reads, how its shell splits words, and what each command leaves. The
// files are untrusted text: every loop is bounded, and nothing of them is run or opened.
#include "settings/autoexec_run.h"

#include <pwd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/dos.h"

namespace {

// An expanded line is cut here, so that variables that double themselves stay bounded.
constexpr size_t lineCap = 4096;

std::string_view Trimmed(std::string_view text, const char* blanks = " \t\r") {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view SkipBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

// Words as DOSBox 0.74-3's shell splits a line: blanks between (a tab is part of a word); a
// word that begins with a double quote runs to the next one, or to the end of the line, and
// what follows the closing quote begins the next word.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      size_t end = close == std::string_view::npos ? line.size() : close;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    size_t end = std::min(line.find(' ', i), line.size());
    words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// The internal command a word names, in upper case: "mount", "@MOUNT", "Z:\MOUNT.COM"; empty
// for a program elsewhere (C:\UTIL\MOUNT.COM is another program, MOUNT.EXE no file of Z:).
std::string CommandName(std::string_view word) {
  while (!word.empty() && word[0] == '@') word.remove_prefix(1);
  std::string upper = UpperCaseAscii(word);
  size_t cut = upper.find_last_of("\\/");
  if (cut != std::string::npos) {
    std::string_view place = std::string_view(upper).substr(0, cut);
    while (!place.empty() && (place.back() == '\\' || place.back() == '/')) place.remove_suffix(1);
    if (place != "Z:") return std::string();
    upper.erase(0, cut + 1);
  } else if (upper.rfind("Z:", 0) == 0) {
    upper.erase(0, 2);
  }
  if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".COM") == 0) upper.resize(upper.size() - 4);
  return upper;
}

// The home directory of ~ or ~user, or false. Each user is looked up once: an autoexec that
// goes round asks again and again.
bool HomeOf(const std::string& user, const std::string& home, std::string& found) {
  if (user.empty()) {
    found = home;
    return !home.empty();
  }
  static std::unordered_map<std::string, std::string> homes;
  auto known = homes.find(user);
  if (known == homes.end()) {
    struct passwd entry, *result = nullptr;
    std::vector<char> buffer(16384);
    bool there = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr;
    if (homes.size() > 256) homes.clear();
    known = homes.emplace(user, there ? result->pw_dir : "").first;
  }
  found = known->second;
  return !found.empty();
}

// The host path a mount line's directory or image stands for; false with the reason when it
// names none.
bool HostPathOf(const std::string& written, const std::string& home, const std::string& base,
                MountLine& m) {
  if (written.find('\0') != std::string::npos) {
    m.reason = "a NUL byte in the directory";
    return false;
  }
  if (HasDriveLetter(written) ||
      written.rfind("\\\\", 0) == 0) {
    m.reason = "'" + written + "' is a Windows path, not one of this machine";
    return false;
  }
  if (written[0] == '~') {
    size_t slash = written.find('/');
    std::string user = written.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string found;
    if (!HomeOf(user, home, found)) {
      m.reason = user.empty() ? "'~' with no HOME" : "'" + written + "': no user " + user + " here";
      return false;
    }
    m.directory = DosAbsolutePath(found + (slash == std::string::npos ? "" : written.substr(slash)));
    return true;
  }
  if (written[0] == '/') {
    m.directory = DosAbsolutePath(written);
    return true;
  }
  m.directory = DosAbsolutePath(base + "/" + written); // a repeated "/" is resolved there
  m.given = written;
  return true;
}

// The drive word of a mount line: one letter, a colon allowed after it.
bool TakeLetter(const std::string& drive, MountLine& m) {
  if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':')) && IsAsciiLetter(drive[0])) {
    m.letter = UpperAscii(drive[0]);
    return true;
  }
  m.kind = mountSkipped;
  if (!drive.empty() && drive[0] >= '0' && drive[0] <= '9')
    m.reason = "drive number " + drive + " is a disk of the BIOS, not a DOS drive";
  else if (!drive.empty() && drive[0] == '-')
    m.reason = "DOSBox 0.74 takes '" + drive + "' for the drive letter: it reads this option only after the directory";
  else
    m.reason = "'" + drive + "' is no drive letter";
  return false;
}

// mount [-t TYPE] [-freesize N] [-size S] [-u] LETTER DIR: DOSBox takes those options (in
// lower case) wherever they stand, and the other words in order: the letter, the directory.
MountLine ReadDirectoryMount(const std::vector<std::string>& words, const std::string& home,
                             const std::string& base) {
  MountLine m;
  std::vector<std::string> positional;
  std::string type;
  bool unmount = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-u") {
      unmount = true;
    } else if (w == "-t" || w == "-freesize" || w == "-size") {
      if (i + 1 < words.size() && w == "-t") type = words[i + 1];
      if (i + 1 < words.size()) ++i;
    } else {
      positional.push_back(w);
    }
  }
  // "mount" alone lists the drives, "mount -cd" the CD-ROM drives: nothing is mounted.
  if (positional.empty() || positional[0] == "-cd") return m;
  if (!TakeLetter(positional[0], m)) return m;
  m.kind = mountSkipped;
  if (unmount) {
    m.kind = mountRemoved;
  } else if (positional.size() < 2 || positional[1].empty()) {
    m.reason = "no directory";
  } else if (type == "overlay") {
    m.reason = "an overlay over drive " + std::string(1, m.letter) + ": (the drive it covers stands)";
  } else if (!type.empty() && type != "dir" && type != "floppy" && type != "cdrom") {
    m.reason = "type '" + type + "' mounts no directory";
  } else if (HostPathOf(positional[1], home, base, m)) {
    m.kind = mountDirectory;
  }
  return m;
}

// imgmount LETTER FILE [options]: the image is named, never opened.
MountLine ReadImageMount(const std::vector<std::string>& words, const std::string& home,
                         const std::string& base) {
  MountLine m;
  std::vector<std::string> positional;
  bool unmount = false;
  static const char* const valued[] = {"-T", "-FS", "-SIZE", "-IDE", "-CHS", "-O", "-RESERVECYL", "-EL-TORITO"};
  for (size_t i = 1; i < words.size(); ++i) {
    std::string option = UpperCaseAscii(words[i]);
    if (words[i].size() < 2 || words[i][0] != '-') {
      positional.push_back(words[i]);
    } else if (option == "-U") {
      unmount = true;
    } else if (std::find(std::begin(valued), std::end(valued), option) != std::end(valued) && i + 1 < words.size()) {
      ++i;
    }
  }
  if (positional.empty() || !TakeLetter(positional[0], m)) return m;
  m.kind = mountSkipped;
  if (unmount)
    m.kind = mountRemoved;
  else if (positional.size() < 2 || positional[1].empty())
    m.reason = "no image file";
  else if (HostPathOf(positional[1], home, base, m))
    m.kind = mountImage;
  return m;
}

// ---- The run

// The files on DOSBox's own drive Z:, which is always there.
const char* const driveZ[] = {"COMMAND.COM", "AUTOEXEC.BAT", "KEYB.COM", "IMGMOUNT.COM",
                              "BOOT.COM", "INTRO.COM", "RESCAN.COM", "LOADFIX.COM",
                              "MEM.COM", "MOUNT.COM", "MIXER.COM", "CONFIG.COM", "NUL"};

struct RunLine {
  const ConfigFileText* file;
  int number;
  std::string text;
};

struct Runner {
  std::vector<RunLine> lines;
  std::unordered_map<std::string, size_t> labels; // the first line of each label
  std::vector<std::pair<std::string, std::string>> environment;
  std::string home;
  bool longNames = false;
  AutoexecRun* run = nullptr;
  size_t next = 0;
  bool ended = false;
};

std::string Source(const RunLine& line) { return line.file->shown + ":" + std::to_string(line.number); }

const std::string* Variable(const Runner& r, const std::string& name) {
  for (const auto& [key, value] : r.environment)
    if (key == name) return &value;
  return nullptr;
}

void SetVariable(Runner& r, const std::string& name, const std::string& value) {
  auto at = std::find_if(r.environment.begin(), r.environment.end(), [&](const auto& v) { return v.first == name; });
  if (at != r.environment.end()) r.environment.erase(at);
  if (!value.empty()) r.environment.emplace_back(name, value.substr(0, lineCap));
}

// %NAME% as the variable's value, %% as %, %0 to %9 as nothing (the autoexec has no
// parameters); a % with no closing one drops the rest of the line.
std::string Expand(const Runner& r, std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < lineCap; ++i) {
    if (text[i] != '%') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      ++i;
    } else {
      size_t close = text.find('%', i + 1);
      if (close == std::string_view::npos) break;
      if (const std::string* value = Variable(r, UpperCaseAscii(text.substr(i + 1, close - i - 1)))) out += *value;
      i = close;
    }
  }
  if (out.size() > lineCap) out.resize(lineCap);
  return out;
}

// Whether a path exists as DOSBox would answer at this point of the run: 1, 0, or -1 where
// that cannot be known here (a disk image, a path from the current drive, which the run does
// not follow).
int Exists(Runner& r, std::string_view path) {
  if (!HasDriveLetter(path)) return -1;
  char letter = UpperAscii(path[0]);
  if (letter == 'Z') {
    std::string name = UpperCaseAscii(Trimmed(path.substr(2), "\\/"));
    if (name.find_first_of("*?") != std::string::npos) return -1;
    return std::find(std::begin(driveZ), std::end(driveZ), name) != std::end(driveZ) ? 1 : 0;
  }
  const MappedDrive* drive = nullptr;
  for (const MappedDrive& d : r.run->mounted)
    if (d.letter == letter) drive = &d;
  if (drive == nullptr) return 0; // an invalid drive has no files
  if (!drive->unusable.empty()) return -1;
  DosClearDrives();
  for (const MappedDrive& d : r.run->mounted)
    if (d.unusable.empty()) DosMountDrive(d.letter, d.directory, d.longNames);
  return DosFindFirstFile(path) ? 1 : 0;
}

void Execute(Runner& r, const RunLine& line, std::string_view command);

// if [not] exist PATH COMMAND, if [not] errorlevel N COMMAND, if [not] A==B COMMAND.
void If(Runner& r, const RunLine& line, std::string_view whole, std::string_view rest) {
  rest = SkipBlanks(rest);
  bool negate = UpperCaseAscii(FirstWord(rest)) == "NOT";
  if (negate) rest = SkipBlanks(rest.substr(3));
  std::string first = UpperCaseAscii(FirstWord(rest));
  std::string_view command;
  int holds = -1;
  if (first == "EXIST" || first == "ERRORLEVEL") {
    rest = SkipBlanks(rest.substr(first.size()));
    std::string_view operand = FirstWord(rest);
    command = rest.substr(operand.size());
    if (first == "EXIST") holds = Exists(r, operand);
  } else {
    size_t equals = rest.find("==");
    if (equals == std::string_view::npos) return; // DOSBox: a syntax error, nothing runs
    std::string_view after = SkipBlanks(rest.substr(equals + 2));
    std::string_view right = FirstWord(after);
    command = after.substr(right.size());
    holds = Trimmed(rest.substr(0, equals), " ") == right ? 1 : 0;
  }
  if (holds < 0) {
    r.run->assumed.push_back(Source(line) + ": '" + std::string(whole) +
                             "': what DOSBox would find is not known here, so it is taken "
                             "not to hold");
    return;
  }
  if ((holds == 1) != negate) Execute(r, line, command);
}

void Goto(Runner& r, const RunLine& line, std::string_view rest) {
  std::string_view label = FirstWord(SkipBlanks(rest));
  while (!label.empty() && label[0] == ':') label.remove_prefix(1);
  auto at = r.labels.find(UpperCaseAscii(label));
  if (at != r.labels.end()) {
    r.next = at->second + 1;
    return;
  }
  r.ended = true;
  r.run->skipped.push_back(Source(line) + ": goto " + std::string(label) +
                           ": there is no such label, so DOSBox ends the autoexec here");
}

void Mount(Runner& r, const RunLine& line, std::string_view command) {
  MountLine m = ReadMountLine(command, r.home, line.file->base);
  std::vector<MappedDrive>& mounted = r.run->mounted;
  auto at = std::find_if(mounted.begin(), mounted.end(), [&](const MappedDrive& d) { return d.letter == m.letter; });
  if (m.kind == mountSkipped) r.run->skipped.push_back(Source(line) + ": " + m.reason);
  if (m.kind == mountRemoved && at != mounted.end()) mounted.erase(at);
  if (m.kind != mountDirectory && m.kind != mountImage) return;
  MappedDrive entry{m.letter, m.directory, m.given, Source(line), m.kind == mountImage ? "a disk image" : ""};
  entry.longNames = r.longNames;
  if (m.letter == 'Z' || at != mounted.end()) {
    entry.unusable = std::string(1, m.letter) + ": comes from " + (at != mounted.end() ? at->source : "DOSBox itself");
    r.run->refused.push_back(entry);
  } else if (m.kind == mountDirectory && !(entry.unusable = DirectoryFault(m.directory)).empty()) {
    r.run->failed.push_back(entry);
  } else {
    if (m.kind == mountImage)
      r.run->assumed.push_back(Source(line) + ": the disk image is never opened: taken to mount as DOSBox would");
    mounted.push_back(entry);
  }
}

void Execute(Runner& r, const RunLine& line, std::string_view command) {
  command = SkipBlanks(command);
  while (!command.empty() && command[0] == '@') command = SkipBlanks(command.substr(1));
  if (command.empty() || command[0] == ':') return;
  std::string_view word = command.substr(0, std::min(command.find_first_of(" =,;"), command.size()));
  std::string name = CommandName(word);
  std::string_view rest = command.substr(word.size());
  if (name == "MOUNT" || name == "IMGMOUNT") {
    Mount(r, line, command);
  } else if (name == "SET" || name == "PATH") {
    rest = name == "SET" ? SkipBlanks(rest) : Trimmed(rest, " =");
    size_t equals = name == "SET" ? rest.find('=') : 0;
    if (equals == std::string_view::npos || (name == "SET" && equals == 0) || (name == "PATH" && rest.empty())) return;
    std::string variable = name == "SET" ? UpperCaseAscii(rest.substr(0, equals)) : "PATH";
    SetVariable(r, variable, std::string(rest.substr(name == "SET" ? equals + 1 : 0)));
    if (variable == "PATH") r.run->dosPathSource = Source(line);
  } else if (name == "GOTO") {
    Goto(r, line, rest);
  } else if (name == "IF") {
    If(r, line, command, rest);
  } else if (name == "EXIT") {
    r.ended = true;
  } else if (name == "CD" || name == "CHDIR" || (word.size() == 2 && HasDriveLetter(word))) {
    r.run->assumed.push_back(Source(line) + ": '" + std::string(command) + "': the drive and directory the autoexec "
                             "ends on are not followed; the current drive is the one that holds DIR");
  } else if (name == "CALL") {
    r.run->assumed.push_back(Source(line) + ": '" + std::string(command) + "': the batch file is not read, so what it mounts is not known here");
  } else if (word.size() > 4 && UpperCaseAscii(word.substr(word.size() - 4)) == ".BAT") {
    r.ended = true;
    r.run->assumed.push_back(Source(line) + ": '" + std::string(word) + "': DOSBox goes on in this batch file and does not come back; it is not read, so what it mounts is not known here");
  }
}

} // namespace

MountLine ReadMountLine(std::string_view line, const std::string& home, const std::string& base) {
  std::vector<std::string> words = Words(Trimmed(line));
  if (words.empty()) return MountLine{};
  std::string command = CommandName(words[0]);
  if (command == "MOUNT") return ReadDirectoryMount(words, home, base);
  if (command == "IMGMOUNT") return ReadImageMount(words, home, base);
  return MountLine{};
}

void ReadConfigSections(std::string_view bytes, SectionRules rules, ConfigFileText& text) {
  static const char* const known[] = {"SDL", "DOSBOX", "RENDER", "CPU", "MIXER", "MIDI", "SBLASTER",
                                      "GUS", "SPEAKER", "JOYSTICK", "SERIAL", "DOS", "IPX", "AUTOEXEC"};
  std::string section;
  size_t start = 0;
  for (int number = 1; start < bytes.size(); ++number) {
    size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string_view line = Trimmed(bytes.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t close = line.find(']');
    if (line[0] == '[' && close != std::string_view::npos) {
      std::string name = UpperCaseAscii(line.substr(1, close - 1));
      if (rules == ownSections || std::find(std::begin(known), std::end(known), name) != std::end(known))
        section = name;
      continue;
    }
    if (section == "AUTOEXEC") {
      text.autoexec.push_back({number, std::string(line)});
    } else if (section == "DOS") {
      size_t equals = line.find('=');
      std::string key = UpperCaseAscii(Trimmed(line.substr(0, std::min(equals, line.size()))));
      std::string value(equals == std::string_view::npos ? "" : Trimmed(line.substr(equals + 1)));
      if (key == "LFN") text.lfn = value;
      if (key == "VER") text.ver = value;
    }
  }
}

void RunAutoexec(const std::vector<ConfigFileText>& files, const std::string& home, bool longNames,
                 AutoexecRun& run) {
  Runner r;
  r.home = home;
  r.longNames = longNames;
  r.run = &run;
  r.environment = {{"PATH", "Z:\\"}, {"COMSPEC", "Z:\\COMMAND.COM"}};
  for (const ConfigFileText& file : files)
    for (const ConfigFileText::Line& line : file.autoexec) r.lines.push_back({&file, line.number, line.text});
  for (size_t i = 0; i < r.lines.size(); ++i) {
    std::string_view text = r.lines[i].text;
    if (text.empty() || text[0] != ':') continue;
    r.labels.emplace(UpperCaseAscii(FirstWord(text.substr(1))), i);
  }
  // The drives of the DOS layer serve the run's "if exist"; they are put back after it.
  DosDrive drives[26];
  std::copy(std::begin(dosDrives), std::end(dosDrives), std::begin(drives));
  char currentDrive = dosCurrentDrive;
  // An autoexec that goes round (a goto back) runs for ever in DOSBox; here it is cut.
  const size_t bound = 2 * r.lines.size() + 200;
  for (size_t steps = 0; r.next < r.lines.size() && !r.ended; ++steps) {
    const RunLine& line = r.lines[r.next++];
    if (steps == bound) {
      run.assumed.push_back(Source(line) + ": the autoexec goes round here for ever (a goto back), as it would "
                            "in DOSBox; the drives mounted by then are taken");
      break;
    }
    Execute(r, line, Expand(r, line.text));
  }
  std::copy(std::begin(drives), std::end(drives), std::begin(dosDrives));
  dosCurrentDrive = currentDrive;
  const std::string* path = Variable(r, "PATH");
  run.dosPath = path != nullptr ? *path : "";
}
