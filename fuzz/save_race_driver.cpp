// The driver of fuzz/race_saves.sh: an editor session (read ZORV.CFG, change a value,
// WriteConfig) races another program that changes ZORV.CFG at a random moment of the save,
// many times over, and after each run it looks where every version went.
//
//   save_race_driver KIND DIR RUNS [MAX_DELAY_US [SEED]]     (MAX_DELAY_US 0: as below)
//
// KIND is mv (the other program renames a new version over the file, as mv does) or
// rewrite (it opens the file, cutting it, and writes a new version into it, as a shell's >
// does). The other program is a process of its own, started before the session reads and
// told to go just before WriteConfig; it waits a random time from 0 to MAX_DELAY_US
// microseconds (by default twice the time the last saves took) and acts. No delay is put
// into the save. The versions of a run:
//   the version read (R0)  the session's ZORV.CFG when it read it
//   the other's (O)        the version the other program put in place
//   the result (S)         what the session saved
// After each run: R0 must be the final ZORV.CFG, ZORV.BAK or a ZORV.Bnn named in the closing
// lines, unless the other program's rewrite went into that very file; O must be the final
// ZORV.CFG or a named ZORV.Bnn (ZORV.BAK alone is what the next save overwrites); S must have
// been saved unless the other program's change came after the save (then O is the final
// ZORV.CFG); every ZORV.Bnn must be named and every name must be there. One line of counts.
//
// A rewrite opens the file by its name and cuts it inside one open(2): when that call began
// before the save put its file in the target's place and ended after, the kernel may have
// found the earlier file by the name and cut it once it was no longer ZORV.CFG, so that the
// other version never was on disk as ZORV.CFG. Such runs are counted apart, not judged. The
// moment of the replacement is taken from the save's own rename(2) calls, on a file system
// of the driver's own (platform/file_system.h) that times them, so that the driver needs
// nothing of the save but WriteConfig.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz/save_driver_support.h"
#include "platform/dos.h"
#include "platform/file_system.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"

namespace fs = std::filesystem;

// The save's renames, timed: the last one that gave ZORV.CFG a file.
int64_t replacedFromNs = 0, replacedToNs = 0;

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool NamesTarget(const char* path) {
  std::string name = path;
  size_t slash = name.rfind('/');
  return (slash == std::string::npos ? name : name.substr(slash + 1)) == "ZORV.CFG";
}

// The host's file system, the save's renames timed.
struct TimedRenames : PosixFileSystem {
  int Rename(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override {
    int64_t start = NowNs();
    int result = PosixFileSystem::Rename(fromDirectory, from, toDirectory, to, flags);
    if (result == 0 && NamesTarget(to)) replacedFromNs = start, replacedToNs = NowNs();
    return result;
  }
};
TimedRenames timedRenames;

namespace {

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A configuration of fifty players whose TEMP names the version.
std::string Version(const std::string& name) {
  FiftyPlayers("C:\\" + name);
  return Layout();
}

int64_t NowUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

uint64_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

struct Session {
  int64_t tookUs = 0; // from go to the end of the save
  bool saved = false;
  std::string notes;  // the lines printed after the end
  std::string result; // what it saved
};

// One editor session: read, change TEMP, save; the other program is told to go just before.
Session RunSession(const std::string& dir, const std::string& name, int go) {
  Session session;
  Fresh();
  startDirectory = dir;
  configFilePath = dir + "/ZORV.CFG";
  ScriptKeys("x"); // for an error box, should the file be unreadable
  ReadConfig(configFilePath);
  settings.temp = "C:\\" + name;
  session.result = Layout();
  char byte = 1;
  int64_t start = NowUs();
  if (write(go, &byte, 1) != 1) std::exit(2);
  try {
    WriteConfig();
    session.tookUs = NowUs() - start;
    session.saved = true;
    Halt(0); // to collect the lines the end would print
  } catch (const ProgramEnd& end) {
    if (!session.saved) session.tookUs = NowUs() - start;
    session.notes = end.message;
  }
  return session;
}

// What the other program did: the inode it rewrote (0 for a rename) and when its open(2) or
// rename(2) began and ended.
struct Action {
  uint64_t inode = 0;
  int64_t fromNs = 0, toNs = 0;
};

// The other program: waits for go, then for delay microseconds (spinning, to be exact), then
// acts; reports what it did on report.
[[noreturn]] void OtherProgram(const std::string& dir, bool rename, const std::string& bytes, int64_t delayUs,
                               int go, int report) {
  std::string target = dir + "/ZORV.CFG", staged = dir + "/other.new";
  if (rename) Put(staged, bytes);
  char byte;
  if (read(go, &byte, 1) != 1) _exit(2);
  int64_t until = NowUs() + delayUs;
  while (NowUs() < until) {
  }
  Action action;
  action.fromNs = NowNs();
  if (rename) {
    if (::rename(staged.c_str(), target.c_str()) != 0) _exit(3);
    action.toNs = NowNs();
  } else {
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC);
    action.toNs = NowNs();
    if (fd < 0) _exit(3);
    struct stat st;
    if (fstat(fd, &st) == 0) action.inode = uint64_t(st.st_ino);
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) _exit(3);
    close(fd);
  }
  if (write(report, &action, sizeof action) != sizeof action) _exit(2);
  _exit(0);
}

// Reads exactly one value from fd.
bool ReadValue(int fd, Action& value) {
  size_t got = 0;
  char* p = reinterpret_cast<char*>(&value);
  while (got < sizeof value) {
    ssize_t n = read(fd, p + got, sizeof value - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

struct Counts {
  int runs = 0;
  int versionsLost = 0, onlyInBackup = 0, resultsLost = 0, keptNotNamed = 0;
  int otherKeptNamed = 0, otherFinal = 0, readDestroyedByOther = 0, resultReplacedByOther = 0;
  int strays = 0;
  int notJudged = 0, notJudgedOtherAside = 0;
};

// The paths the closing lines name as kept.
std::set<std::string> NamedPaths(const std::string& notes, const std::string& dir) {
  std::set<std::string> named;
  size_t at = 0;
  while ((at = notes.find(dir + "/ZORV.B", at)) != std::string::npos) {
    size_t end = at + dir.size() + 1;
    while (end < notes.size() && notes[end] != ' ' && notes[end] != '\n') ++end;
    named.insert(notes.substr(at, end - at));
    at = end;
  }
  return named;
}

// One run; returns how long the save took.
int64_t OneRun(const std::string& dir, bool rename, int run, int64_t delayUs, Counts& counts) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cfg = dir + "/ZORV.CFG", bak = dir + "/ZORV.BAK";
  std::string older = Version("OLDER" + std::to_string(run));
  std::string read = Version("READ" + std::to_string(run));
  std::string other = Version("OTHER" + std::to_string(run));
  Put(bak, older);
  Put(cfg, read);
  uint64_t readInode = InodeOf(cfg);
  int go[2], report[2];
  if (pipe(go) != 0 || pipe(report) != 0) std::exit(2);
  pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    close(report[0]);
    OtherProgram(dir, rename, other, delayUs, go[0], report[1]);
  }
  close(go[0]);
  close(report[1]);
  replacedFromNs = replacedToNs = 0;
  Session session = RunSession(dir, "SAVED" + std::to_string(run), go[1]);
  close(go[1]);
  Action action;
  bool acted = ReadValue(report[0], action);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!acted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run %d: the other program failed\n", run);
    std::exit(2);
  }
  ++counts.runs;
  // Where each version is.
  std::set<std::string> named = NamedPaths(session.notes, dir);
  std::map<std::string, std::string> files; // path -> bytes
  for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().string()] = Bytes(entry.path().string());
  auto in = [&](const std::string& bytes, bool backupCounts) {
    for (const auto& [path, content] : files) {
      if (content != bytes) continue;
      if (path == cfg || (backupCounts && path == bak) || named.count(path)) return true;
    }
    return false;
  };
  auto describe = [&]() {
    std::string s;
    for (const auto& [path, content] : files) {
      s += ' ';
      s += fs::path(path).filename().string();
      s += '=';
      if (content == read) s += "R0";
      else if (content == other) s += "O";
      else if (content == session.result) s += "S";
      else if (content == older) s += "older";
      else s.append("?(").append(std::to_string(content.size())).append(" bytes)");
    }
    if (!session.saved) s.append("; the session failed: ").append(session.notes);
    return s;
  };
  bool readDestroyed = !rename && action.inode == readInode;
  bool resultReplaced = session.saved && files[cfg] == other && (rename || !readDestroyed);
  if (!rename && replacedToNs != 0 && action.fromNs < replacedToNs && action.toNs > replacedFromNs) {
    // The rewrite's open and the replacement at the same moment: not judged, but counted
    // where the other version is only in ZORV.BAK or nowhere.
    ++counts.notJudged;
    if (!in(other, false)) ++counts.notJudgedOtherAside;
    return session.tookUs;
  }
  if (readDestroyed) ++counts.readDestroyedByOther;
  if (resultReplaced) ++counts.resultReplacedByOther;
  if (!readDestroyed && !in(read, true)) {
    ++counts.versionsLost;
    std::fprintf(stderr, "run %d: the version read is lost:%s\n", run, describe().c_str());
  }
  if (!in(other, false)) {
    if (in(other, true)) {
      ++counts.onlyInBackup;
      std::fprintf(stderr, "run %d: the other version is only in ZORV.BAK:%s\n", run, describe().c_str());
    } else {
      ++counts.versionsLost;
      std::fprintf(stderr, "run %d: the other version is lost:%s\n", run, describe().c_str());
    }
  } else if (files[cfg] == other) {
    ++counts.otherFinal;
  } else {
    ++counts.otherKeptNamed;
  }
  if (!session.saved || (!in(session.result, false) && !resultReplaced)) {
    ++counts.resultsLost;
    std::fprintf(stderr, "run %d: the session's result is lost:%s\n", run, describe().c_str());
  }
  bool unnamed = false;
  for (const auto& [path, content] : files) {
    std::string base = fs::path(path).filename().string();
    if (base.size() == 8 && base.compare(0, 6, "ZORV.B") == 0 && base != "ZORV.BAK" && !named.count(path)) unnamed = true;
    if (base != "ZORV.CFG" && base != "ZORV.BAK" && base.compare(0, 6, "ZORV.B") != 0) ++counts.strays;
  }
  for (const std::string& path : named)
    if (!files.count(path)) unnamed = true;
  if (unnamed) {
    ++counts.keptNotNamed;
    std::fprintf(stderr, "run %d: a kept version not named, or named and not there:%s\n", run, describe().c_str());
  }
  return session.tookUs;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string(argv[1]) != "mv" && std::string(argv[1]) != "rewrite")) {
    std::fprintf(stderr, "usage: save_race_driver mv|rewrite DIR RUNS [MAX_DELAY_US [SEED]]\n");
    return 2;
  }
  bool rename = std::string(argv[1]) == "mv";
  std::string dir = fs::absolute(argv[2]).string() + "/race";
  int runs = std::atoi(argv[3]);
  int64_t maxDelayUs = argc > 4 ? std::atoll(argv[4]) : 0;
  unsigned seed = argc > 5 ? unsigned(std::atol(argv[5])) : unsigned(time(nullptr));
  signal(SIGPIPE, SIG_IGN);
  fileSystem = &timedRenames;
  // Without a limit given: twice the time a save takes here (the median of the last saves),
  // so that the other program acts at any moment of a save and sometimes after it, however
  // busy the machine is.
  bool adapt = maxDelayUs <= 0;
  std::vector<int64_t> took;
  auto median = [&] {
    std::vector<int64_t> last(took.end() - std::min<ptrdiff_t>(ptrdiff_t(took.size()), 15), took.end());
    std::sort(last.begin(), last.end());
    return last[last.size() / 2];
  };
  for (int i = 0; adapt && i < 7; ++i) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Put(dir + "/ZORV.CFG", Version("WARM"));
    int go[2];
    if (pipe(go) != 0) return 2;
    took.push_back(RunSession(dir, "WARM", go[1]).tookUs);
    close(go[0]);
    close(go[1]);
  }
  std::mt19937 random(seed);
  Counts counts;
  int64_t longest = 0;
  for (int run = 1; run <= runs; ++run) {
    int64_t limit = adapt ? 2 * median() : maxDelayUs;
    longest = std::max(longest, limit);
    int64_t delay = std::uniform_int_distribution<int64_t>(0, limit)(random);
    took.push_back(OneRun(dir, rename, run, delay, counts));
  }
  maxDelayUs = longest;
  fs::remove_all(dir);
  std::printf("%s: %d runs (delays 0-%lld us at most, seed %u); versions lost %d, left only in ZORV.BAK %d, "
              "sessions whose result was lost %d, kept versions not named %d; the other version kept as "
              "a named ZORV.Bnn %d, final %d; the version read rewritten by the other program %d; the result "
              "replaced by the other program after the save %d; other names left %d; runs not judged (the "
              "rewrite's open at the moment of the replacement) %d, the other version only in ZORV.BAK or "
              "nowhere in %d of them\n",
              rename ? "mv" : "rewrite", counts.runs, (long long)maxDelayUs, seed, counts.versionsLost,
              counts.onlyInBackup, counts.resultsLost, counts.keptNotNamed, counts.otherKeptNamed, counts.otherFinal,
              counts.readDestroyedByOther, counts.resultReplacedByOther, counts.strays, counts.notJudged,
              counts.notJudgedOtherAside);
  return counts.versionsLost + counts.onlyInBackup + counts.resultsLost + counts.keptNotNamed == 0 ? 0 : 1;
}
