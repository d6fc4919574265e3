// The command line: options and the directory argument, and --check and --diff, which read
// the files exactly as the editor does but on no screen: the readers report what they drop,
// cut or read otherwise to the finding sink, and no error box waits for a key.
#include "shell/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/headless_host.h"
#include "platform/visible_text.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/drive_map.h"
#include "settings/format_file.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "settings/setting_names.h"
#include "settings/settings_store.h"
#include "shell/settings_commands.h"
#include "shell/startup.h"
#include "shell/unified_diff.h"
#include "shell/version.h"
#include "tui/text_utils.h"

const char* const usageText =
    "Usage: zorvcfg [--check | --diff] [--] [DIR]\n"
    "       zorvcfg --list | --get NAME | --names [--] [DIR]\n"
    "       zorvcfg --set NAME=VALUE... --unset '[ENTRY]'... [--dry-run] [--] [DIR]\n"
    "       zorvcfg --drives [--] [DIR]\n"
    "       zorvcfg --keytest | --help | --version\n"
    "\n"
    "ZORV Configure: the full-screen editor of the ZORV shell's settings. It edits\n"
    "ZORV.CFG with the formats of ZORV.FMT, both looked for in DIR (the current\n"
    "directory when none is given), then along PATH; DIR may also be the path of\n"
    "ZORV.CFG or ZORV.FMT inside it, or with DOS drives a DOS path (C:\\ZORV).\n"
    "The main menu opens the four pages; \"5. Exit & Save\" writes ZORV.CFG,\n"
    "Escape leaves without saving.\n"
    "\n"
    "  --check    print, as FILE:LINE: message, every line that the editor drops,\n"
    "             cuts or reads otherwise than it says, with no terminal; with DOS\n"
    "             drives, also every directory and program path that names\n"
    "             nothing; exit code 0 nothing found, 1 findings, 2 the files\n"
    "             cannot be checked\n"
    "  --diff     show what \"5. Exit & Save\" would write, as a unified diff\n"
    "             against the file on disk, writing nothing; exit code 0 the same\n"
    "             bytes, 1 a save changes the file, 2 the files cannot be read\n"
    "  --list     print every setting as the editor reads it, NAME=VALUE, one a\n"
    "             line in the file's order; NAME is a key of ZORV.CFG, for a\n"
    "             player entry's key its name in brackets and the key\n"
    "             ([Cubic Player].PLAYER)\n"
    "  --get NAME print that one value\n"
    "  --set NAME=VALUE  set a value as its field on the page would take it typed\n"
    "             (repeatable; a new [ENTRY] is added as the last player entry),\n"
    "             save as \"5. Exit & Save\" does and print what changed as --diff\n"
    "             does; a value the field would refuse or cut is named, and\n"
    "             nothing is written (exit code 2)\n"
    "  --unset '[ENTRY]'  remove that player entry (repeatable, with --set)\n"
    "  --dry-run  with --set and --unset: print the diff, write nothing; exit\n"
    "             code 0 the same bytes, 1 a save changes the file\n"
    "  --names    print the names that --get, --set and --unset take\n"
    "  --drive C=DIR  DOS drive C: is the directory DIR (repeatable; with all but\n"
    "             --keytest); before the drives that the autoexec of DOSBox,\n"
    "             DOSBox Staging and DOSBox-X mounts and dosemu2's\n"
    "             ~/.dosemu/drive_c give. The drives change where paths such as\n"
    "             START_PATH=C:\\MODS are looked for (--check, --set), never\n"
    "             the file\n"
    "  --drives   show the DOS drives, where each comes from, which files each\n"
    "             emulator reads and why, what the map assumes, and the current\n"
    "             drive and directory\n"
    "  --keytest  show the bytes each key sends and the key they become\n"
    "             (Escape twice ends it)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "  --         end of the options: what follows is DIR\n"
    "\n"
    "A wrong option, a second DIR or a DIR that cannot be entered ends with exit\n"
    "code 2. ESCDELAY sets the Escape delay in milliseconds (25); NO_COLOR shows\n"
    "the screen without colours.\n";

int diffOutputFd = -1;
bool outputToTerminal = false;

// Under the version: who holds the copyright and the licence, as LICENSE says.
const char* const licenceText =
    "Copyright (c) 2026 the ZORV Configure authors\n"
    "MIT License: you may use, copy, change and pass on this program, keeping\n"
    "this notice; it comes with no warranty. The full text is in LICENSE, or in\n"
    "/usr/share/doc/zorvcfg/copyright where the package is installed.\n";

namespace {
std::string callerDirectory; // the directory the program was started in
} // namespace

// Below the directory the program was started in, a path is shown relative to it.
std::string ShownPath(const std::string& path) {
  if (!callerDirectory.empty()) {
    std::string prefix = callerDirectory.back() == '/' ? callerDirectory : callerDirectory + "/";
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
      return path.substr(prefix.size());
  }
  return path;
}

namespace {

std::string UsageError(const std::string& what) {
  return "zorvcfg: " + what + "; try 'zorvcfg --help'\n";
}

bool IsFileName(const std::string& name) {
  std::string upper = UpperCase(name);
  return upper == "ZORV.CFG" || upper == "ZORV.FMT";
}

// ---- Findings

struct Finding {
  std::string file;
  int line;
  std::string message;
  FindingKind kind;
  bool ofConfig; // from the reading of ZORV.CFG
};
std::vector<Finding> findings;
bool readingConfig = false;
// --diff needs only the findings that stop it: the others, one a line of a file of any
// length, are not kept.
bool keepPlainFindings = true;
// The file whose reading ends the program, when one does.
std::string stoppedAt;

void CollectFinding(const std::string& file, int line, const std::string& message,
                    FindingKind kind) {
  if (kind == findingPlain && !keepPlainFindings) return;
  findings.push_back({file, line, message, kind, readingConfig});
}

// The program's state as start-up leaves it before the files are read, with no screen: the
// headless host shows nothing and has no input, and the readers show no error box while a
// sink collects their findings, so nothing here waits for a key.
void PrepareReading() {
  UseHeadlessHost();
  ResetProgramState();
  startDirectory = DosCurrentDirectory();
  findings.clear();
  keepPlainFindings = true;
  stoppedAt.clear();
  UseDriveMap();
}

// Both files as start-up reads them; false when the format definitions end the program.
bool ReadBothFiles() {
  findingSink = CollectFinding;
  bool read = true;
  try {
    formatFilePath = LocateFile("ZORV.FMT", &formatFileNotRegular, &formatFileDosName);
    stoppedAt = formatFilePath.empty() ? "ZORV.FMT" : formatFilePath;
    ReadFormats();
    configFilePath = LocateFile("ZORV.CFG", &configFileNotRegular, &configFileDosName);
    stoppedAt = configFilePath.empty() ? ConfigSavePath() : configFilePath;
    readingConfig = true;
    ReadConfig(configFilePath);
    stoppedAt.clear();
  } catch (const ProgramEnd&) {
    read = false;
  }
  readingConfig = false;
  findingSink = NoFindings;
  // The reader may have entered a START_PATH directory.
  DosRestoreDirectory(startDirectory);
  return read;
}

// One finding as a line for a person: the names and the file's bytes in it shown visibly.
std::string FindingLine(const Finding& f) {
  // A ZORV.CFG that was not found is named where a save would create it.
  std::string file = f.file == "ZORV.CFG" && configFilePath.empty() ? ShownPath(ConfigSavePath())
                                                                    : ShownPath(f.file);
  if (f.line <= 0) return VisibleText(file + ": " + f.message) + "\n";
  return VisibleText(file + ":" + std::to_string(f.line) + ": " + f.message) + "\n";
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

namespace {

// A name of --get, --set or --unset that the key table does not know, or of the wrong kind.
std::string NameError(const std::string& why) {
  return "zorvcfg: " + VisibleText(why) + "; try 'zorvcfg --list'\n";
}

// The value of an option that takes one, as "--option VALUE" or "--option=VALUE": 1 with
// value, 0 when the argument is not that option, -1 with the usage error when it has none.
int OptionValue(const std::vector<std::string>& arguments, size_t& a, const std::string& option,
                const char* needs, std::string& value, std::string& err) {
  const std::string& argument = arguments[a];
  if (argument == option) {
    if (a + 1 == arguments.size()) {
      err = UsageError(option + " needs " + needs);
      return -1;
    }
    value = arguments[++a];
    return 1;
  }
  if (argument.rfind(option + "=", 0) != 0) return 0;
  value = argument.substr(option.size() + 1);
  return 1;
}

// --get NAME, --set NAME=VALUE, --unset [NAME]: -1 with the setting kept, or 2.
int TakeSettingOption(const std::string& option, const std::string& value,
                      CommandLine& commandLine, std::string& err) {
  const bool set = option == "--set", unset = option == "--unset";
  // The name of --set ends at the first "=" after an entry's closing bracket.
  size_t equals = value.find('=', value.empty() || value[0] != '[' ? 0 : std::min(value.find(']'), value.size()));
  if (set && equals == std::string::npos) {
    err = UsageError("--set takes NAME=VALUE: not " + VisibleText(Quoted(value)));
    return 2;
  }
  const std::string name = set ? value.substr(0, equals) : value;
  SettingName parsed;
  std::string why;
  if (!ParseSettingName(name, parsed, why)) {
    err = NameError(why);
    return 2;
  }
  if (unset != (parsed.row == nullptr)) {
    err = unset ? UsageError("--unset takes a player entry, '[NAME]': not " + VisibleText(Quoted(name)))
                : "zorvcfg: " + VisibleText(Quoted(name)) + " is a player entry: its settings are named [NAME].KEY; "
                  "try 'zorvcfg --list'\n";
    return 2;
  }
  if (option == "--get") {
    if (commandLine.mode == runGet) {
      err = UsageError("--get takes one NAME at a time");
      return 2;
    }
    commandLine.getName = name;
  } else {
    commandLine.changes.push_back({name, set ? value.substr(equals + 1) : "", unset});
  }
  return -1;
}

// The option at arguments[a], with its value (which may be the next argument): -1 to go on,
// mode set where it chooses a way of running; otherwise the exit code.
int TakeOption(const std::vector<std::string>& arguments, size_t& a, CommandLine& commandLine,
               RunMode& mode, std::string& out, std::string& err) {
  const std::string& argument = arguments[a];
  static const struct { const char* option; RunMode mode; } modes[] = {
      {"--keytest", runKeyTest}, {"--check", runCheck}, {"--diff", runDiff},
      {"--drives", runDrives},   {"--list", runList},   {"--names", runNames},
  };
  for (const auto& m : modes)
    if (argument == m.option) mode = m.mode;
  if (mode != runEditor) return -1;
  if (argument == "--help" || argument == "-h") {
    out = usageText;
    return 0;
  }
  if (argument == "--version") {
    out = std::string("zorvcfg ") + ZORV_VERSION + "\n" + licenceText;
    return 0;
  }
  if (argument == "--dry-run") {
    commandLine.dryRun = true;
    return -1;
  }
  static const struct { const char* option; const char* needs; RunMode mode; } valued[] = {
      {"--drive", "a value, C=DIR", runEditor}, {"--get", "a NAME", runGet},
      {"--set", "NAME=VALUE", runSet}, {"--unset", "a player entry, '[NAME]'", runSet},
  };
  for (const auto& v : valued) {
    std::string value;
    int taken = OptionValue(arguments, a, v.option, v.needs, value, err);
    if (taken < 0) return 2;
    if (taken == 0) continue;
    if (v.mode != runEditor) {
      int code = TakeSettingOption(v.option, value, commandLine, err);
      mode = v.mode;
      return code;
    }
    if (!IsDriveOption(value)) {
      err = UsageError("--drive takes C=DIR, a drive letter and a directory: not '" + VisibleText(value) + "'");
      return 2;
    }
    commandLine.drives.push_back(value);
    return -1;
  }
  err = UsageError("unknown option '" + VisibleText(argument) + "'");
  return 2;
}

// What cannot go together once all arguments are read: -1, or 2 with the usage error.
int CheckCombination(const CommandLine& commandLine, std::string& err) {
  if (commandLine.mode == runKeyTest && commandLine.directoryGiven) {
    err = UsageError("--keytest takes no directory: unexpected argument '" +
                     VisibleText(commandLine.directory) + "'");
    return 2;
  }
  if (commandLine.mode == runKeyTest && !commandLine.drives.empty()) {
    err = UsageError("--keytest takes no --drive");
    return 2;
  }
  if (commandLine.dryRun && commandLine.mode != runSet) {
    err = UsageError("--dry-run goes with --set or --unset");
    return 2;
  }
  return -1;
}

} // namespace

int ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                     std::string& out, std::string& err) {
  commandLine = CommandLine{};
  bool optionsEnded = false;
  std::string modeArgument;
  for (size_t a = 0; a < arguments.size(); ++a) {
    const std::string argument = arguments[a];
    bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (commandLine.directoryGiven) {
        err = UsageError("one directory only: unexpected argument '" + VisibleText(argument) + "'");
        return 2;
      }
      commandLine.directoryGiven = true;
      commandLine.directory = argument;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    RunMode mode = runEditor;
    int code = TakeOption(arguments, a, commandLine, mode, out, err);
    if (code >= 0) return code;
    if (mode == runEditor) continue;
    const std::string shown = argument.substr(0, argument.find('='));
    if (commandLine.mode != runEditor && commandLine.mode != mode) {
      err = UsageError("'" + VisibleText(shown) + "' cannot be combined with '" + VisibleText(modeArgument) + "'");
      return 2;
    }
    commandLine.mode = mode;
    modeArgument = shown;
  }
  return CheckCombination(commandLine, err);
}

int EnterDirectoryArgument(const std::string& argument, std::string& err) {
  std::string directory = argument;
  struct stat st;
  bool exists = !argument.empty() && stat(argument.c_str(), &st) == 0;
  if (!exists || !S_ISDIR(st.st_mode)) {
    // The path of ZORV.CFG or ZORV.FMT, in any letter case, names its directory; the file
    // itself need not be there yet.
    size_t slash = argument.rfind('/');
    std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    std::string parent = slash == std::string::npos ? "." : argument.substr(0, slash + 1);
    struct stat parentSt;
    if (IsFileName(name) && stat(parent.c_str(), &parentSt) == 0 && S_ISDIR(parentSt.st_mode)) {
      directory = parent;
    } else if (exists) {
      err = "zorvcfg: " + VisibleText(argument) + ": not a directory (nor ZORV.CFG or ZORV.FMT)\n";
      return 2;
    } else {
      err = "zorvcfg: cannot enter " + VisibleText(argument) + ": " + std::strerror(ENOENT) + "\n";
      return 2;
    }
  }
  if (chdir(directory.c_str()) != 0) {
    err = "zorvcfg: cannot enter " + VisibleText(argument) + ": " + std::strerror(errno) + "\n";
    return 2;
  }
  return 0;
}

// Which files were found along the DOS PATH, and as what, in a line of their own.
std::string DosPathFinds() {
  std::string finds;
  if (!formatFileDosName.empty()) finds = "ZORV.FMT as " + formatFileDosName;
  if (!configFileDosName.empty()) finds += (finds.empty() ? "" : ", ") + ("ZORV.CFG as " + configFileDosName);
  if (finds.empty()) return finds;
  return VisibleText("found along the DOS PATH of " + driveMap.dosPathSource + ": " + finds) + "\n";
}

namespace {

// A DOS path as the directory argument ("C:\\ZORV", or its ZORV.CFG), through the drive map
// found where the program was started: never above a drive's root.
int EnterDosDirectory(const std::string& argument, std::string& err) {
  const std::string shown = VisibleText(argument);
  const char letter = UpperAscii(argument[0]);
  std::string path = argument, host;
  size_t cut = path.find_last_of("\\/");
  std::string name = cut == std::string::npos ? path.substr(2) : path.substr(cut + 1);
  if (IsFileName(name)) path.resize(cut == std::string::npos ? 2 : cut + 1);
  int error = DosMapPath(path, host);
  struct stat st;
  if (error == dosInvalidDrive) {
    err = "zorvcfg: cannot enter " + shown + ": drive " + std::string(1, letter) + ": is not in the map; map it with "
          "--drive " + std::string(1, letter) + "=DIR or a mount line in the emulator's configuration\n";
  } else if (AboveRootOf(path) != 0) { // named as --check names it: no host path outside the drive
    err = "zorvcfg: cannot enter " + shown + ": the path goes above the root of drive " + std::string(1, letter) + ":\n";
  } else if (error != 0 || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = "zorvcfg: cannot enter " + shown + ": no such directory on drive " + std::string(1, letter) +
          ": (looked for at " + VisibleText(host) + ")\n";
  } else if (chdir(host.c_str()) != 0) {
    err = "zorvcfg: cannot enter " + shown + ": " + std::strerror(errno) + "\n";
  } else {
    DosFollowCurrentDirectory();
    return 0;
  }
  return 2;
}

} // namespace

int CheckFiles(std::string& out) {
  PrepareReading();
  bool read = ReadBothFiles();
  out += DosPathFinds();
  // In file order: ZORV.FMT first, then ZORV.CFG, each by line (a section's cut name is
  // found only when the section closes, after its later lines).
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& x, const Finding& y) {
    if (x.ofConfig != y.ofConfig) return y.ofConfig;
    return x.line < y.line;
  });
  size_t plain = 0, paths = 0;
  bool fatal = !read;
  std::string unread; // a file that is there but could not be read whole: not checked
  // With no ZORV.FMT here or along PATH, the last line says so: the reader's "not found" and
  // the stop that follows it ("No formats supported!") would only say it twice more.
  bool noFormatFile = formatFilePath.empty() && stoppedAt == "ZORV.FMT";
  for (const Finding& f : findings) {
    if (noFormatFile && !f.ofConfig &&
        (f.message == "not found" || f.message.rfind("No formats supported!", 0) == 0))
      continue;
    out += FindingLine(f);
    if (f.kind == findingFatal) fatal = true;
    else if (f.kind == findingPath) ++paths;
    else ++plain;
    bool found = f.file == formatFilePath || f.file == configFilePath;
    if (f.kind == findingUnread && found && unread.empty()) unread = f.file;
  }
  if (fatal) {
    out += formatFilePath.empty() && stoppedAt == "ZORV.FMT"
               ? "cannot check: no ZORV.FMT here or along PATH\n"
               : "cannot check: the editor stops at " + VisibleText(ShownPath(stoppedAt)) + "\n";
    return 2;
  }
  if (!unread.empty()) {
    out += "cannot check: " + VisibleText(ShownPath(unread)) + " could not be read whole\n";
    return 2;
  }
  const char* onDrives = DosHasDrives() ? ", every path found on the DOS drives" : "";
  if (findings.empty()) {
    out += "no findings: " + Count(formatTable.count, "format", "formats") + ", " +
           Count(playerTable.count, "player", "players") + ", every line read as written" +
           onDrives + "\n";
    return 0;
  }
  if (paths == 0)
    out += Count(plain, "finding", "findings") + ": the editor reads these lines otherwise than "
           "they say, and a save writes what it read\n";
  else if (plain == 0)
    out += Count(paths, "finding", "findings") + ": paths not found on the DOS drives; a save "
           "writes them as they are\n";
  else
    out += Count(plain + paths, "finding", "findings") + ": " + Count(plain, "line", "lines") +
           " the editor reads otherwise than " + (plain == 1 ? "it says" : "they say") +
           ", and a save writes what it read; " +
           Count(paths, "path", "paths") + " not found on the DOS drives\n";
  return 1;
}

namespace {

int writeErrno = 0; // of a failed write of the diff

// Where the diff goes as it is made: to diffOutputFd, or into out.
bool Emit(std::string& text, std::string& out) {
  if (diffOutputFd < 0) {
    out += text;
    text.clear();
    return true;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(diffOutputFd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErrno = n < 0 ? errno : EIO;
      return false;
    }
    done += size_t(n);
  }
  text.clear();
  return true;
}

std::string WriteFailure() {
  return "zorvcfg: cannot write the diff: " + std::string(ErrnoCause(writeErrno)) + "\n";
}

// A diff's pieces are cut to this size, so that what is waiting to be written stays small.
constexpr size_t diffPieceBytes = 64 * 1024;

// One pass over the file on disk, opened and read as the readers do. Returns 0, or 2 with
// the line for standard error; missing is set when there is no file. second: the hunks are
// written, and the file must be what the first pass read (digest and length).
int DiffPass(const std::string& path, UnifiedDiff& diff, bool second, FileAsRead& asRead,
             bool& missing, std::string& text, std::string& out, std::string& err) {
  const std::string shown = VisibleText(ShownPath(path));
  TextFile file;
  TextOpenRead(file, path);
  int status = IOResult();
  missing = status == dosFileNotFound && !second;
  if (missing) return 0;
  if (file.notRegular) {
    err = "zorvcfg: cannot compare: " + shown + ": not a regular file\n";
    return 2;
  }
  bool written = true;
  for (std::string_view piece; status == 0 && written && !(piece = TextReadPiece(file)).empty();) {
    for (size_t at = 0; at < piece.size() && written; at += diffPieceBytes) {
      std::string_view part = piece.substr(at, diffPieceBytes);
      if (second) {
        DiffWriteOld(diff, part, text);
        written = Emit(text, out);
      } else {
        DiffTakeOld(diff, part);
      }
    }
  }
  if (file.open) TextClose(file);
  if (status == 0) status = IOResult();
  if (status != 0) {
    err = "zorvcfg: cannot compare: cannot read " + shown + " (error " + std::to_string(status) +
          ", " + DosErrorText(status) + ")\n";
    return 2;
  }
  if (second && written) written = DiffWriteEnd(diff, text) && Emit(text, out);
  if (!written) {
    err = WriteFailure();
    return 2;
  }
  if (second && (file.asRead.digest != asRead.digest || file.asRead.bytesRead != asRead.bytesRead)) {
    err = "zorvcfg: cannot compare: " + shown + " changed while it was compared\n";
    return 2;
  }
  asRead = file.asRead;
  return 0;
}

} // namespace

int ReadFilesAsTheEditor(const char* what, std::string& err) {
  PrepareReading();
  keepPlainFindings = false;
  bool read = ReadBothFiles();
  const std::string cannot = std::string("zorvcfg: cannot ") + what + ": ";
  for (const Finding& f : findings) {
    // A ZORV.CFG that was not found reads as the defaults, also in the place of a file that is
    // not one; any other failure to read stops.
    bool missingConfig = f.kind == findingUnread && f.ofConfig && configFilePath.empty();
    if (f.kind == findingFatal || (f.kind == findingUnread && !missingConfig)) {
      err = cannot + FindingLine(f);
      return 2;
    }
  }
  if (!read) {
    err = cannot + "ZORV.FMT gives no formats\n";
    return 2;
  }
  return 0;
}

int DiffFirstPass(ConfigDiff& d, std::string& err) {
  d.savePath = ConfigSavePath();
  std::vector<DiffLine> saved;
  for (const std::string& line : ConfigLines()) saved.push_back({line, "\r\n"});
  d.diff = UnifiedDiff{};
  DiffStart(d.diff, std::move(saved), outputToTerminal);
  d.asRead = FileAsRead{};
  d.missing = false;
  std::string text, out;
  int code = DiffPass(d.savePath, d.diff, false, d.asRead, d.missing, text, out, err);
  if (code == 0) DiffAlign(d.diff);
  return code;
}

bool DiffChangesNothing(const ConfigDiff& d) { return !d.missing && DiffSame(d.diff); }

int DiffShow(ConfigDiff& d, const std::string& oldPath, std::string& out, std::string& err) {
  std::string shown = DiffFileName(ShownPath(d.savePath), outputToTerminal);
  std::string text = "--- " + (d.missing ? "/dev/null" : shown) + "\n+++ " + shown + " (as saved)\n";
  if (!d.missing) return DiffPass(oldPath, d.diff, true, d.asRead, d.missing, text, out, err);
  if (!DiffWriteEnd(d.diff, text) || !Emit(text, out)) {
    err = WriteFailure();
    return 2;
  }
  return 0;
}

int DiffConfig(std::string& out, std::string& err) {
  int code = ReadFilesAsTheEditor("compare", err);
  if (code != 0) return code;
  ConfigDiff d;
  code = DiffFirstPass(d, err);
  if (code != 0) return code;
  if (DiffChangesNothing(d)) return 0;
  code = DiffShow(d, d.savePath, out, err);
  return code != 0 ? code : 1;
}

int RunCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                   std::string& out, std::string& err) {
  int code = ParseCommandLine(arguments, commandLine, out, err);
  if (code >= 0) return code;
  callerDirectory = DosCurrentDirectory();
  // A DOS path needs the map to be entered: it is found where the program was started.
  struct stat st;
  const std::string& directory = commandLine.directory;
  bool dosDirectory = commandLine.directoryGiven && HasDriveLetter(directory) && stat(directory.c_str(), &st) != 0 &&
                      commandLine.mode != runKeyTest;
  if (commandLine.directoryGiven && !dosDirectory) {
    code = EnterDirectoryArgument(directory, err);
    if (code != 0) return code;
  }
  if (commandLine.mode != runKeyTest) {
    if (!FindDriveMap(commandLine.drives, callerDirectory, err)) return 2;
    UseDriveMap();
  }
  if (dosDirectory && (code = EnterDosDirectory(directory, err)) != 0) return code;
  if (commandLine.mode == runDrives) {
    out = DriveMapText();
    return 0;
  }
  switch (commandLine.mode) {
  case runCheck: return CheckFiles(out);
  case runDiff: return DiffConfig(out, err);
  case runList: return ListSettings(out, err);
  case runGet: return GetSetting(commandLine.getName, out, err);
  case runSet: return ChangeSettings(commandLine.changes, commandLine.dryRun, out, err);
  case runNames: return NameSettings(out);
  default: return -1;
  }
}
