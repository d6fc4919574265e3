// The drive map from any bytes: the text as DOSBox's configuration in a scratch HOME, as the
// dosbox.conf of the directory the program works in, and as DOSBox-X's configuration, each
// through --drives and --check of a small DOS tree; the input's first byte sets beside it a
// --drive, dosemu2's drive C and a file of DOSBox Staging's. Whatever the text holds:
//   - the map names each letter once, A to Z, each with an absolute directory;
//   - every DOS path the DOS layer maps lies at or below the root of its drive (a fixed set
//     of paths that try to climb out, and the DOS paths of the text's own words);
//   - --drives and --check end as documented and print no byte that drives a terminal;
//   - the 8.3 names of the text's words are upper case, without blanks, of at most 12
//     characters (8, a dot, 3).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "settings/drive_map.h"
#include "shell/command_line.h"

namespace {

// The fixed part of the scratch directory: a DOS tree with long and short names, its ZORV.FMT
// and a ZORV.CFG whose paths take both.
void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  namespace fs = std::filesystem;
  for (const char* d : {"dos/zorv", "dos/my modules", "dos/longdirectory", "dos/UTIL", "home/.dosbox",
                        "home/.config/dosbox-x", "home/dos"})
    fs::create_directories(FuzzPath(d));
  FuzzWriteFile(FuzzPath("dos/UTIL/arj.exe"), "");
  FuzzWriteFile(FuzzPath("dos/zorv/ZORV.FMT"), "[MOD]\r\nFORMAT=MOD\r\nMASK=M\r\n");
  FuzzWriteFile(FuzzPath("dos/zorv/ZORV.CFG"),
                "START_PATH=C:\\MYMODU~1\r\nTEMP=C:\\LONGDIRECTORY\r\nRIPPER_DIR=D:\\\r\nUSE_ARJ=TRUE\r\n"
                "ARJ_PATH=C:\\UTIL\\ARJ.EXE\r\nUSE_ZIP=TRUE\r\nZIP_PATH=..\\..\\..\\PKZIP.EXE\r\n"
                "[Cubic]\r\nPLAYER=E:\\CP\\CP.EXE\r\n");
}

// Paths that try to leave a drive, and the words of the text that look like DOS paths.
std::vector<std::string> ProbePaths(std::string_view input) {
  std::vector<std::string> paths = {"C:\\..", "C:..\\..\\..", "\\..\\..", "..\\..\\..\\etc", "C:\\MYMODU~1\\..\\..",
                                    "D:\\.\\..\\x", "C:\\LONGDI~1", "C:", "\\", "Z:\\MOUNT.COM"};
  size_t start = 0;
  while (start < input.size() && paths.size() < 30) {
    size_t end = input.find_first_of(" \t\r\n\"", start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view word = input.substr(start, end - start);
    start = end + 1;
    if (!word.empty() && word.size() < 200 && word.find('\0') == std::string_view::npos &&
        (word.find('\\') != std::string_view::npos || (word.size() >= 2 && word[1] == ':')))
      paths.emplace_back(word);
  }
  return paths;
}

void CheckTheMap(std::string_view input) {
  bool seen[26] = {};
  for (const MappedDrive& d : driveMap.drives) {
    if (d.letter < 'A' || d.letter > 'Z') FuzzFail("a drive that is no letter", std::string(1, d.letter));
    if (seen[d.letter - 'A']) FuzzFail("a letter mapped twice", std::string(1, d.letter));
    seen[d.letter - 'A'] = true;
    if (d.directory.empty() || d.directory[0] != '/') FuzzFail("a drive's directory is not absolute", d.directory);
  }
  for (const std::string& path : ProbePaths(input)) {
    std::string host;
    if (DosMapPath(path, host) != 0) continue; // a path not mapped gives where it was looked for
    char letter = DosPathDrive(path);
    if (letter == 0 || host.empty()) continue;
    const std::string& root = dosDrives[letter - 'A'].root;
    std::string absolute = DosAbsolutePath(host);
    bool below = root == "/" || absolute == root || absolute.rfind(root + "/", 0) == 0;
    if (!root.empty() && !below) FuzzFail("a DOS path mapped above its drive's root", path + " -> " + absolute + " (root " + root + ")");
  }
}

// The first byte of an input: which other sources stand beside the text.
enum Beside : uint8_t { withDriveOption = 1, withDosemu = 2, withStaging = 4 };
uint8_t beside = 0;

void RunAs(const char* mode, std::string_view input) {
  CommandLine commandLine;
  std::string out, err;
  if (chdir(FuzzWorkDir().c_str()) != 0) FuzzFail("cannot enter the work directory");
  std::vector<std::string> arguments = {mode, "dos/zorv"};
  if (beside & withDriveOption) arguments.insert(arguments.begin(), {"--drive", "d=dos/UTIL"});
  int code = RunCommandLine(arguments, commandLine, out, err);
  bool drives = std::string_view(mode) == "--drives";
  if ((drives && code != 0) || (!drives && (code < 0 || code > 2)) || !err.empty())
    FuzzFail("ended otherwise than documented", std::string(mode) + " " + std::to_string(code) + " " + err);
  if (!HarmlessOnATerminal(out)) FuzzFail("a byte that drives a terminal", std::string(mode) + ": " + Escaped(out));
  if (drives) CheckTheMap(input);
  if (chdir(FuzzWorkDir().c_str()) != 0) FuzzFail("cannot enter the work directory");
}

void CheckShortNames(std::string_view input) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < input.size() && names.size() < 40) {
    size_t end = std::min(input.find('\n', start), input.size());
    std::string name(input.substr(start, std::min<size_t>(end - start, 64)));
    start = end + 1;
    if (!name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos) names.push_back(name);
  }
  std::vector<std::string> dos = DosNamesInOrder(names);
  for (size_t i = 0; i < dos.size(); ++i) {
    if (names[i] == "." || names[i] == "..") continue;
    const std::string& n = dos[i];
    if (n.size() > 12 || n.find(' ') != std::string::npos) FuzzFail("an 8.3 name out of shape", Escaped(names[i]) + " -> " + Escaped(n));
    for (char c : n)
      if (c >= 'a' && c <= 'z') FuzzFail("an 8.3 name in lower case", Escaped(names[i]) + " -> " + Escaped(n));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  beside = data[0];
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  FuzzResetSystem();
  MakeTree();
  setenv("HOME", FuzzPath("home").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  const std::string dosemu = FuzzPath("home/.dosemu/drive_c");
  if (beside & withDosemu)
    std::filesystem::create_directories(dosemu);
  else
    std::filesystem::remove_all(FuzzPath("home/.dosemu"));
  // DOSBox Staging's file with a drive of its own, beside the text where asked.
  const std::string staging = FuzzPath("home/.config/dosbox/dosbox-staging.conf");
  std::filesystem::create_directories(FuzzPath("home/.config/dosbox"));
  if (beside & withStaging)
    FuzzWriteFile(staging, "[autoexec]\nmount c ../../dos\nmount e ../../dos/UTIL\n");
  else
    FuzzRemove(staging);
  const std::string places[] = {FuzzPath("home/.dosbox/dosbox-0.74-3.conf"), FuzzPath("dos/zorv/dosbox.conf"),
                                FuzzPath("home/.config/dosbox-x/dosbox-x-2024.10.01.conf")};
  for (const std::string& place : places) {
    for (const std::string& other : places) FuzzRemove(other);
    FuzzWriteFile(place, input);
    RunAs("--drives", input);
    RunAs("--check", input);
  }
  for (const std::string& place : places) FuzzRemove(place);
  CheckShortNames(input);
  return 0;
}
