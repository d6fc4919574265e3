// The command line: options and the directory argument, and --check and --diff, which read
// the files exactly as the editor does but on no screen: the readers report what they drop,
// cut or read otherwise through their finding hook, and no error box waits for a key.
#include "shell/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "platform/visible_text.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/drive_map.h"
#include "settings/format_file.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_utils.h"

#ifndef ZORV_VERSION
#define ZORV_VERSION "unknown"
#endif

const char* const usageText =
    "Usage: zorvcfg [--check | --diff] [--] [DIR]\n"
    "       zorvcfg --drives [--] [DIR]\n"
    "       zorvcfg --keytest | --help | --version\n"
    "\n"
    "ZORV Configure: the full-screen editor of the ZORV shell's settings. It edits\n"
    "ZORV.CFG with the formats of ZORV.FMT, both looked for in DIR (the current\n"
    "directory when none is given), then along PATH; DIR may also be the path of\n"
    "ZORV.CFG or ZORV.FMT inside it. The main menu opens the four pages;\n"
    "\"5. Exit & Save\" writes ZORV.CFG, Escape leaves without saving.\n"
    "\n"
    "  --check    print, as FILE:LINE: message, every line that the editor drops,\n"
    "             cuts or reads otherwise than it says, with no terminal; with DOS\n"
    "             drives, also every directory and program path that names\n"
    "             nothing; exit code 0 nothing found, 1 findings, 2 the files\n"
    "             cannot be checked\n"
    "  --diff     show what \"5. Exit & Save\" would write, as a unified diff\n"
    "             against the file on disk, writing nothing; exit code 0 the same\n"
    "             bytes, 1 a save changes the file, 2 the files cannot be read\n"
    "  --drive C=DIR  DOS drive C: is the directory DIR (repeatable; with the\n"
    "             editor, --check, --diff and --drives); before the drives that\n"
    "             DOSBox's, DOSBox Staging's and DOSBox-X's mount lines and\n"
    "             dosemu2's ~/.dosemu/drive_c give. The drives change where paths\n"
    "             such as START_PATH=C:\\MODS are looked for, never the file\n"
    "  --drives   show the DOS drives, where each comes from, and the current\n"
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

// Under the version: who holds the copyright and the licence, as LICENSE says.
const char* const licenceText =
    "Copyright (c) 2026 the ZORV Configure authors\n"
    "MIT License: you may use, copy, change and pass on this program, keeping\n"
    "this notice; it comes with no warranty. The full text is in LICENSE, or in\n"
    "/usr/share/doc/zorvcfg/copyright where the package is installed.\n";

namespace {

std::string UsageError(const std::string& what) {
  return "zorvcfg: " + what + "; try 'zorvcfg --help'\n";
}

// ---- Paths as the user sees them

std::string callerDirectory; // the directory the program was started in

// Below the directory the program was started in, a path is shown relative to it.
std::string ShownPath(const std::string& path) {
  if (!callerDirectory.empty()) {
    std::string prefix = callerDirectory.back() == '/' ? callerDirectory : callerDirectory + "/";
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
      return path.substr(prefix.size());
  }
  return path;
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
};
std::vector<Finding> findings;

void CollectFinding(const std::string& file, int line, const std::string& message,
                    FindingKind kind) {
  findings.push_back({file, line, message, kind});
}

// The program's state as start-up leaves it before the files are read, with no screen:
// the scripted host answers nothing, and the readers show no error box while the hook is
// set, so nothing here can wait for a key.
void PrepareReading() {
  UseScriptedHost();
  ResetProgramState();
  startDirectory = DosCurrentDirectory();
  findings.clear();
  UseDriveMap();
}

// Both files as start-up reads them; false when the format definitions end the program.
bool ReadBothFiles() {
  findingHook = CollectFinding;
  bool read = true;
  try {
    formatFilePath = LocateFile("ZORV.FMT");
    ReadFormats();
    configFilePath = LocateFile("ZORV.CFG");
    ReadConfig(configFilePath);
  } catch (const ProgramEnd&) {
    read = false;
  }
  findingHook = nullptr;
  // The reader may have entered a START_PATH directory.
  DosRestoreDirectory(startDirectory);
  return read;
}

std::string FindingLine(const Finding& f) {
  // A ZORV.CFG that was not found is named where a save would create it.
  std::string file = f.file == "ZORV.CFG" && configFilePath.empty() ? ShownPath(ConfigSavePath())
                                                                    : ShownPath(f.file);
  if (f.line <= 0) return file + ": " + f.message + "\n";
  return file + ":" + std::to_string(f.line) + ": " + f.message + "\n";
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- Unified diff

struct DiffLine {
  std::string text; // without its line end
  std::string end;  // "\r\n", "\n", or "" for a last line without one
};

std::vector<DiffLine> SplitLines(const std::string& bytes) {
  std::vector<DiffLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({bytes.substr(start), ""});
      break;
    }
    size_t end = lf;
    bool cr = end > start && bytes[end - 1] == '\r';
    if (cr) --end;
    lines.push_back({bytes.substr(start, end - start), cr ? "\r\n" : "\n"});
    start = lf + 1;
  }
  return lines;
}

bool Same(const DiffLine& a, const DiffLine& b) { return a.text == b.text && a.end == b.end; }

// One step of the edit script: ' ' both, '-' old only, '+' new only.
struct Step {
  char kind;
  size_t oldIndex, newIndex;
};

// The longest common subsequence between the common head and tail; the files are small
// (a saved one has at most 347 lines), and beyond a few million cells the middle is taken
// as wholly changed.
std::vector<Step> EditScript(const std::vector<DiffLine>& a, const std::vector<DiffLine>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && Same(a[head], b[head])) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         Same(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    ++tail;
  size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<Step> steps;
  for (size_t i = 0; i < head; ++i) steps.push_back({' ', i, i});
  if (n * m <= 4000000) {
    std::vector<uint32_t> table((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        at(i, j) = Same(a[head + i], b[head + j]) ? at(i + 1, j + 1) + 1
                                                   : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && Same(a[head + i], b[head + j])) {
        steps.push_back({' ', head + i++, head + j++});
      } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
        steps.push_back({'+', head + i, head + j++});
      } else {
        steps.push_back({'-', head + i++, head + j});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) steps.push_back({'-', head + i, head});
    for (size_t j = 0; j < m; ++j) steps.push_back({'+', head + n, head + j});
  }
  for (size_t k = 0; k < tail; ++k)
    steps.push_back({' ', a.size() - tail + k, b.size() - tail + k});
  return steps;
}

std::string Range(size_t start, size_t count) {
  // An empty range names the line before it, as diff -u does.
  size_t first = count == 0 ? start : start + 1;
  return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

void PutLine(std::string& out, char kind, const DiffLine& line) {
  out += kind;
  out += line.text;
  if (line.end.empty())
    out += "\n\\ No newline at end of file\n";
  else
    out += line.end;
}

// Hunks with three lines of context, as diff -u writes them.
std::string UnifiedDiff(const std::vector<DiffLine>& a, const std::vector<DiffLine>& b) {
  const size_t context = 3;
  std::vector<Step> steps = EditScript(a, b);
  std::string out;
  size_t k = 0;
  while (k < steps.size()) {
    if (steps[k].kind == ' ') {
      ++k;
      continue;
    }
    size_t begin = k >= context ? k - context : 0;
    while (begin < k && steps[begin].kind != ' ') ++begin;
    // The hunk runs on while the next change is within twice the context.
    size_t end = k;
    for (;;) {
      while (end < steps.size() && steps[end].kind != ' ') ++end;
      size_t same = end;
      while (same < steps.size() && steps[same].kind == ' ') ++same;
      if (same < steps.size() && same - end <= 2 * context) {
        end = same;
        continue;
      }
      end = std::min(end + context, same);
      break;
    }
    size_t oldCount = 0, newCount = 0;
    for (size_t s = begin; s < end; ++s) {
      if (steps[s].kind != '+') ++oldCount;
      if (steps[s].kind != '-') ++newCount;
    }
    out += "@@ -" + Range(steps[begin].oldIndex, oldCount) + " +" +
           Range(steps[begin].newIndex, newCount) + " @@\n";
    for (size_t s = begin; s < end; ++s) {
      const Step& step = steps[s];
      PutLine(out, step.kind, step.kind == '+' ? b[step.newIndex] : a[step.oldIndex]);
    }
    k = end;
  }
  return out;
}

} // namespace

int ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                     std::string& out, std::string& err) {
  commandLine = CommandLine{};
  bool optionsEnded = false;
  std::string modeArgument;
  for (size_t a = 0; a < arguments.size(); ++a) {
    const std::string& argument = arguments[a];
    bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (commandLine.directoryGiven) {
        err = UsageError("one directory only: unexpected argument '" + argument + "'");
        return 2;
      }
      commandLine.directoryGiven = true;
      commandLine.directory = argument;
      continue;
    }
    RunMode mode = runEditor;
    if (argument == "--") {
      optionsEnded = true;
      continue;
    } else if (argument == "--help" || argument == "-h") {
      out = usageText;
      return 0;
    } else if (argument == "--version") {
      out = std::string("zorvcfg ") + ZORV_VERSION + "\n" + licenceText;
      return 0;
    } else if (argument == "--keytest") {
      mode = runKeyTest;
    } else if (argument == "--check") {
      mode = runCheck;
    } else if (argument == "--diff") {
      mode = runDiff;
    } else if (argument == "--drives") {
      mode = runDrives;
    } else if (argument == "--drive" || argument.rfind("--drive=", 0) == 0) {
      bool joined = argument != "--drive";
      if (!joined && a + 1 == arguments.size()) {
        err = UsageError("--drive needs a value, C=DIR");
        return 2;
      }
      std::string value = joined ? argument.substr(8) : arguments[++a];
      if (!IsDriveOption(value)) {
        err = UsageError("--drive takes C=DIR, a drive letter and a directory: not '" +
                         VisibleText(value) + "'");
        return 2;
      }
      commandLine.drives.push_back(value);
      continue;
    } else {
      err = UsageError("unknown option '" + argument + "'");
      return 2;
    }
    if (commandLine.mode != runEditor && commandLine.mode != mode) {
      err = UsageError("'" + argument + "' cannot be combined with '" + modeArgument + "'");
      return 2;
    }
    commandLine.mode = mode;
    modeArgument = argument;
  }
  if (commandLine.mode == runKeyTest && commandLine.directoryGiven) {
    err = UsageError("--keytest takes no directory: unexpected argument '" +
                     commandLine.directory + "'");
    return 2;
  }
  if (commandLine.mode == runKeyTest && !commandLine.drives.empty()) {
    err = UsageError("--keytest takes no --drive");
    return 2;
  }
  return -1;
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
      err = "zorvcfg: " + argument + ": not a directory (nor ZORV.CFG or ZORV.FMT)\n";
      return 2;
    } else {
      err = "zorvcfg: cannot enter " + argument + ": " + std::strerror(ENOENT) + "\n";
      return 2;
    }
  }
  if (chdir(directory.c_str()) != 0) {
    err = "zorvcfg: cannot enter " + argument + ": " + std::strerror(errno) + "\n";
    return 2;
  }
  return 0;
}

int CheckFiles(std::string& out) {
  PrepareReading();
  bool read = ReadBothFiles();
  // In file order: ZORV.FMT first, then ZORV.CFG, each by line (a section's cut name is
  // found only when the section closes, after its later lines).
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& x, const Finding& y) {
    bool xFormats = x.file == formatFilePath || x.file == "ZORV.FMT";
    bool yFormats = y.file == formatFilePath || y.file == "ZORV.FMT";
    if (xFormats != yFormats) return xFormats;
    return x.line < y.line;
  });
  size_t plain = 0, paths = 0;
  bool fatal = !read;
  std::string unread; // a file that is there but could not be read whole: not checked
  for (const Finding& f : findings) {
    out += FindingLine(f);
    if (f.kind == findingFatal) fatal = true;
    else if (f.kind == findingPath) ++paths;
    else ++plain;
    bool found = f.file == formatFilePath || f.file == configFilePath;
    if (f.kind == findingUnread && found && unread.empty()) unread = f.file;
  }
  if (fatal) {
    out += formatFilePath.empty()
               ? "cannot check: no ZORV.FMT here or along PATH\n"
               : "cannot check: the editor stops at " + ShownPath(formatFilePath) + "\n";
    return 2;
  }
  if (!unread.empty()) {
    out += "cannot check: " + ShownPath(unread) + " could not be read whole\n";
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

// The whole of a file, read with plain reads (no streams: they would cost every start of the
// program memory). opened tells whether it could be opened; false when a read failed.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& opened) {
  bytes.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  opened = fd >= 0;
  if (!opened) return true;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return ok;
}

int DiffConfig(std::string& out, std::string& err) {
  PrepareReading();
  bool read = ReadBothFiles();
  for (const Finding& f : findings) {
    // A missing ZORV.CFG compares as an empty one; any other failure to read stops.
    bool missingConfig = f.kind == findingUnread && configFilePath.empty() && f.file == "ZORV.CFG";
    if (f.kind == findingFatal || (f.kind == findingUnread && !missingConfig)) {
      err = "zorvcfg: cannot compare: " + FindingLine(f);
      return 2;
    }
  }
  if (!read) {
    err = "zorvcfg: cannot compare: ZORV.FMT gives no formats\n";
    return 2;
  }
  std::string savePath = ConfigSavePath();
  std::string earlier;
  bool hadFile = false;
  if (!ReadWholeFile(savePath, earlier, hadFile)) {
    err = "zorvcfg: cannot compare: cannot read " + ShownPath(savePath) + "\n";
    return 2;
  }
  std::string saved;
  for (const std::string& line : ConfigLines()) saved += line + "\r\n";
  if (hadFile && saved == earlier) return 0;
  std::string shown = ShownPath(savePath);
  out += "--- " + (hadFile ? shown : "/dev/null") + "\n";
  out += "+++ " + shown + " (as saved)\n";
  out += UnifiedDiff(SplitLines(earlier), SplitLines(saved));
  return 1;
}

int RunCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                   std::string& out, std::string& err) {
  int code = ParseCommandLine(arguments, commandLine, out, err);
  if (code >= 0) return code;
  callerDirectory = DosCurrentDirectory();
  if (commandLine.directoryGiven) {
    code = EnterDirectoryArgument(commandLine.directory, err);
    if (code != 0) return code;
  }
  if (commandLine.mode != runKeyTest) {
    if (!FindDriveMap(commandLine.drives, callerDirectory, err)) return 2;
    UseDriveMap();
  }
  if (commandLine.mode == runDrives) {
    out = DriveMapText();
    return 0;
  }
  if (commandLine.mode == runCheck) return CheckFiles(out);
  if (commandLine.mode == runDiff) return DiffConfig(out, err);
  return -1;
}
