// The driver of fuzz/race_saves.sh: an editor session (read ZORV.CFG, change a value,
// WriteConfig) races another program that changes ZORV.CFG or its directory during the save,
// many times over, and after each run it looks where every version went.
//
//   save_race_driver [--widen-us W] [--by-call] [--hard-link] [--no-exchange] KIND DIR RUNS [MAX_DELAY_US [SEED]]
//                                         (RUNS 0 with --by-call: once before each call)
//
// KIND is what the other program does:
//   mv         renames a new version over the file, as mv does
//   rewrite    opens the file, cutting it, and writes a new version into it, as a shell's > does
//   unlink     removes the file
//   symlink    renames a symbolic link (to a file of its own) over the file
//   directory  removes the file and renames a directory of its own into its place
//   dirswap    renames the file's directory away and another directory, holding a new version
//              of the file, into its place
//   chmod      takes the group's read bit off the file (0640 to 0600)
//   chown      gives the file to nobody:nogroup (as root; else to another group of the user)
// The other program is a process of its own, started before the session reads. By timing (the
// default) it is told to go just before WriteConfig and waits a random time from 0 to
// MAX_DELAY_US microseconds (by default twice the time the last saves took) before it acts;
// with --by-call it acts just before the save's Nth call on the file system, the save waiting
// until it is done, N going through every call of a save in turn and once past the last one:
// every instant between two calls, where timing cannot reach. --widen-us delays each call of
// the save on the file system by W microseconds, as strace's delay_enter does, to widen every
// window. No delay is put into the save otherwise. With --hard-link ZORV.CFG has a second
// name, ZORV.LNK, so that the save rewrites it in place. With --no-exchange the file system
// has no swap of two names in one step (RENAME_EXCHANGE fails with EINVAL, as where a file
// system has none), so that the save replaces ZORV.CFG by a rename.
//
// A save that refuses (a box, the menu back) must have written nothing; the session then saves
// again, as a user would with "5". The versions of a run:
//   the version read (R0)  the session's ZORV.CFG when it read it
//   the other's (O)        what the other program put in place: a file, a link, a directory
//   the result (S)         what the session saved
// After each run: R0 must be the final ZORV.CFG, ZORV.BAK or a ZORV.Bnn named in the closing
// lines (in either directory of dirswap), unless the other program's rewrite went into that
// very file; O must be the final ZORV.CFG or a named ZORV.Bnn (ZORV.BAK alone is what the
// next save overwrites), and the file a link of the other program names keeps its bytes; S
// must be the final ZORV.CFG or named, unless the other program's change may have come after
// the save put it there; the final ZORV.CFG, where it is S, has the owner, group and mode of
// the file in its place at the swap as the other program left them (O where it put a file
// there, else R0); every ZORV.Bnn must be named and every name must be
// there; no name of the save's own is left. One line of counts.
//
// A rewrite opens the file by its name and cuts it inside one open(2): when that call began
// before the save put its file in the target's place and ended after, the kernel may have
// found the earlier file by the name and cut it once it was no longer ZORV.CFG, so that the
// other version never was on disk as ZORV.CFG. Such runs are counted apart, not judged. The
// moment of the replacement is taken from the save's own rename(2) calls, on a file system
// of the driver's own (platform/file_system.h) that times them, so that the driver needs
// nothing of the save but WriteConfig.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz/save_driver_support.h"
#include "platform/dos.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"

namespace fs = std::filesystem;

namespace {

enum Kind { kindMv, kindRewrite, kindUnlink, kindSymlink, kindDirectory, kindDirSwap, kindChmod, kindChown };
const char* const kindNames[] = {"mv", "rewrite", "unlink", "symlink", "directory", "dirswap", "chmod", "chown"};

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What the other program did: the inode it rewrote (rewrite), whether its change took place
// (a directory cannot be renamed over a file the save has just created), and when its calls
// began and ended.
struct Action {
  uint64_t inode = 0;
  bool done = false;
  int64_t fromNs = 0, toNs = 0;
};

// Reads exactly one value from fd.
bool ReadValue(int fd, Action& value) {
  size_t got = 0;
  char* p = reinterpret_cast<char*>(&value);
  while (got < sizeof value) {
    ssize_t n = read(fd, p + got, sizeof value - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// The race as the driver's file system sees it: the save's calls counted and widened, the
// other program told to go at the call chosen, the save's renames to ZORV.CFG timed.
struct Race {
  int widenUs = 0;
  bool counting = false; // within the session's saves
  int calls = 0;         // calls of the save so far
  int trigger = 0;       // by call: the call before which the other program acts (0: none)
  int go = -1, report = -1;
  bool acted = false;
  Action action;
  int64_t replacedFromNs = 0, replacedToNs = 0; // the last rename that gave ZORV.CFG a file
  // In place (--hard-link): from the end of the last flush before the last write (the backup
  // made: the save's last look at the target follows) to the end of the last cut (the target
  // rewritten and cut), the window where a change may not be seen; the write's start stands
  // for the replacement.
  int64_t lastFlushNs = 0, lookedNs = 0, writtenNs = 0;
  int targetFd = -1; // ZORV.CFG opened to be written in place
};
Race race;
bool hardLink = false; // ZORV.CFG has a second name
bool noExchange = false; // no RENAME_EXCHANGE

// A fresh race, the widening kept.
void ResetRace() {
  int widenUs = race.widenUs;
  race = Race{};
  race.widenUs = widenUs;
}

// Tells the other program to go and waits until it reports.
void LetTheOtherAct() {
  if (race.acted) return;
  race.acted = true;
  char byte = 1;
  if (write(race.go, &byte, 1) != 1 || !ReadValue(race.report, race.action)) {
    std::fprintf(stderr, "the other program failed\n");
    std::exit(2);
  }
}

void Enter() {
  if (!race.counting) return;
  ++race.calls;
  if (race.trigger != 0 && race.calls == race.trigger) LetTheOtherAct();
  if (race.widenUs > 0) {
    timespec pause = {0, long(race.widenUs) * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool NamesTarget(const char* path) {
  return BasePart(path) == "ZORV.CFG";
}

// The host's file system, each call of the save entered first.
struct RaceFileSystem : PosixFileSystem {
  int Open(const char* p, int f) override { return Enter(), PosixFileSystem::Open(p, f); }
  int OpenAt(int d, const char* n, int f, mode_t m) override {
    Enter();
    int fd = PosixFileSystem::OpenAt(d, n, f, m);
    if (fd >= 0 && (f & O_ACCMODE) == O_WRONLY && NamesTarget(n)) race.targetFd = fd;
    return fd;
  }
  int Close(int fd) override { return Enter(), PosixFileSystem::Close(fd); }
  ssize_t Read(int fd, void* b, size_t s) override { return Enter(), PosixFileSystem::Read(fd, b, s); }
  ssize_t ReadAt(int fd, void* b, size_t s, off_t o) override { return Enter(), PosixFileSystem::ReadAt(fd, b, s, o); }
  ssize_t Write(int fd, const void* d, size_t s) override { return Enter(), PosixFileSystem::Write(fd, d, s); }
  ssize_t WriteAt(int fd, const void* d, size_t s, off_t o) override {
    Enter();
    if (hardLink && race.counting && fd == race.targetFd) race.lookedNs = race.lastFlushNs, race.replacedFromNs = NowNs();
    return PosixFileSystem::WriteAt(fd, d, s, o);
  }
  off_t Seek(int fd, off_t o, int w) override { return Enter(), PosixFileSystem::Seek(fd, o, w); }
  int Flush(int fd) override {
    Enter();
    int result = PosixFileSystem::Flush(fd);
    race.lastFlushNs = NowNs();
    return result;
  }
  int Cut(int fd, off_t l) override {
    Enter();
    int result = PosixFileSystem::Cut(fd, l);
    if (hardLink && race.counting && fd == race.targetFd) race.writtenNs = NowNs();
    return result;
  }
  int Stat(int fd, struct stat& st) override { return Enter(), PosixFileSystem::Stat(fd, st); }
  int StatAt(int d, const char* n, struct stat& st, int f) override { return Enter(), PosixFileSystem::StatAt(d, n, st, f); }
  int Lock(int fd, int op) override { return Enter(), PosixFileSystem::Lock(fd, op); }
  int Link(int fd, const char* f, int td, const char* t, int fl) override {
    return Enter(), PosixFileSystem::Link(fd, f, td, t, fl);
  }
  int Rename(int fd, const char* from, int td, const char* to, unsigned flags) override {
    Enter();
    if (noExchange && (flags & RENAME_EXCHANGE) != 0) {
      errno = EINVAL;
      return -1;
    }
    int64_t start = NowNs();
    int result = PosixFileSystem::Rename(fd, from, td, to, flags);
    if (result == 0 && NamesTarget(to)) race.replacedFromNs = start, race.replacedToNs = NowNs();
    return result;
  }
  int Unlink(int d, const char* n) override { return Enter(), PosixFileSystem::Unlink(d, n); }
  int ChangeOwner(int fd, uid_t o, gid_t g) override { return Enter(), PosixFileSystem::ChangeOwner(fd, o, g); }
  int ChangeMode(int fd, mode_t m) override { return Enter(), PosixFileSystem::ChangeMode(fd, m); }
  ssize_t ListAttributes(int fd, char* n, size_t s) override { return Enter(), PosixFileSystem::ListAttributes(fd, n, s); }
  ssize_t GetAttribute(int fd, const char* n, void* v, size_t s) override {
    return Enter(), PosixFileSystem::GetAttribute(fd, n, v, s);
  }
  int SetAttribute(int fd, const char* n, const void* v, size_t s) override {
    return Enter(), PosixFileSystem::SetAttribute(fd, n, v, s);
  }
  int RemoveAttribute(int fd, const char* n) override { return Enter(), PosixFileSystem::RemoveAttribute(fd, n); }
};
RaceFileSystem raceFileSystem;

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A configuration of fifty players whose TEMP names the version.
std::string Version(const std::string& name) {
  FiftyPlayers("C:\\" + name);
  return Layout();
}

uint64_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// The places of a run: the file's directory, where dirswap moves it, the directory it puts
// in its place.
struct Places {
  std::string dir, old, fresh;
  std::string cfg() const { return dir + "/ZORV.CFG"; }
  std::string bak() const { return dir + "/ZORV.BAK"; }
};

// The owner a chown gives (as root nobody:nogroup, else another group of the user's own);
// false when there is none to give.
bool NewOwner(uid_t& owner, gid_t& group) {
  if (geteuid() == 0) {
    owner = 65534, group = 65534;
    return true;
  }
  gid_t groups[256];
  int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i) {
    if (groups[i] == getegid()) continue;
    owner = uid_t(-1), group = groups[i];
    return true;
  }
  return false;
}

// The other program's change; the staged files are made before it waits.
Action Act(Kind kind, const Places& at, const std::string& bytes) {
  Action action;
  const std::string cfg = at.cfg();
  action.fromNs = NowNs();
  switch (kind) {
  case kindMv: action.done = ::rename((at.dir + "/other.new").c_str(), cfg.c_str()) == 0; break;
  case kindRewrite: {
    int fd = open(cfg.c_str(), O_WRONLY | O_TRUNC);
    action.toNs = NowNs();
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) action.inode = uint64_t(st.st_ino);
    action.done = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (fd >= 0) close(fd);
    return action;
  }
  case kindUnlink: action.done = ::unlink(cfg.c_str()) == 0; break;
  case kindSymlink: action.done = ::rename((at.dir + "/other.link").c_str(), cfg.c_str()) == 0; break;
  case kindDirectory:
    ::unlink(cfg.c_str());
    action.done = ::rename((at.dir + "/other.dir").c_str(), cfg.c_str()) == 0;
    break;
  case kindDirSwap:
    action.done = ::rename(at.dir.c_str(), at.old.c_str()) == 0 && ::rename(at.fresh.c_str(), at.dir.c_str()) == 0;
    break;
  case kindChmod: action.done = ::chmod(cfg.c_str(), 0600) == 0; break;
  case kindChown: {
    uid_t owner;
    gid_t group;
    action.done = NewOwner(owner, group) && ::chown(cfg.c_str(), owner, group) == 0;
    break;
  }
  }
  action.toNs = NowNs();
  return action;
}

void Stage(Kind kind, const Places& at, const std::string& bytes) {
  switch (kind) {
  case kindMv: Put(at.dir + "/other.new", bytes); break;
  case kindSymlink:
    Put(at.dir + "/other.target", bytes);
    if (symlink("other.target", (at.dir + "/other.link").c_str()) != 0) _exit(3);
    break;
  case kindDirectory:
    fs::create_directory(at.dir + "/other.dir");
    Put(at.dir + "/other.dir/marker", bytes);
    break;
  case kindDirSwap:
    fs::create_directory(at.fresh);
    Put(at.fresh + "/ZORV.CFG", bytes);
    break;
  default: break;
  }
}

// The other program: waits for go, then for delay microseconds (spinning, to be exact), then
// acts; reports what it did on report.
[[noreturn]] void OtherProgram(Kind kind, const Places& at, const std::string& bytes, int64_t delayUs, int go,
                               int report) {
  char byte;
  if (read(go, &byte, 1) != 1) _exit(2);
  int64_t until = NowNs() + delayUs * 1000;
  while (NowNs() < until) {
  }
  Action action = Act(kind, at, bytes);
  if (write(report, &action, sizeof action) != sizeof action) _exit(2);
  _exit(0);
}

struct Session {
  int64_t tookUs = 0;  // from go to the end of the save
  bool saved = false;
  int refusals = 0;    // saves that refused (a box), each followed by another try
  bool refusedYetWrote = false;
  std::string notes;   // the lines printed after the end
  std::string result;  // what it saved
};

bool IsNumberedName(const std::string& base) {
  return base.size() == 8 && base.compare(0, 6, "ZORV.B") == 0 && base != "ZORV.BAK";
}

// After a refusal: nothing of the save's own in either directory (the older backup as it was,
// no numbered name, no name of the save's, nowhere the result).
bool NothingWritten(const Places& at, const std::string& older, const std::string& result) {
  for (const std::string& dir : {at.dir, at.old}) {
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name == "ZORV.BAK" && Bytes(entry.path().string()) != older) return false;
      if (IsNumberedName(name)) return false;
      if (name[0] == '.') return false;
      if (entry.is_regular_file() && Bytes(entry.path().string()) == result) return false;
    }
  }
  return true;
}

// One editor session: read, change TEMP, save (again after a refusal, as a user would).
Session RunSession(const Places& at, const std::string& name, const std::string& older) {
  Session session;
  Fresh();
  startDirectory = at.dir;
  configFilePath = at.cfg();
  ScriptKeys("x"); // for an error box, should the file be unreadable
  ReadConfig(configFilePath);
  settings.temp = "C:\\" + name;
  session.result = Layout();
  int64_t start = NowNs();
  race.calls = 0;
  race.counting = true;
  if (race.trigger == 0 && race.go >= 0) {
    char byte = 1;
    if (write(race.go, &byte, 1) != 1) std::exit(2);
  }
  try {
    for (int tries = 0; tries < 4 && !session.saved; ++tries) {
      ScriptKeys("x"); // for the box of a refusal
      session.saved = WriteConfig();
      if (session.saved) break;
      ++session.refusals;
      if (!NothingWritten(at, older, session.result)) session.refusedYetWrote = true;
      if (race.trigger != 0) LetTheOtherAct(); // past the calls of the refused save
    }
    race.counting = false;
    session.tookUs = (NowNs() - start) / 1000;
    Halt(0); // to collect the lines the end would print
  } catch (const ProgramEnd& end) {
    race.counting = false;
    if (!session.saved) session.tookUs = (NowNs() - start) / 1000;
    session.notes = end.message;
  }
  return session;
}

struct Counts {
  int runs = 0;
  int versionsLost = 0, onlyInBackup = 0, editsLost = 0, identityChanged = 0, keptNotNamed = 0;
  int refused = 0, refusedYetWrote = 0, strays = 0;
  int otherKeptNamed = 0, otherFinal = 0, readDestroyedByOther = 0, resultReplacedByOther = 0;
  int notJudged = 0, notJudgedOtherAside = 0;
};

// What is at a path: a file's bytes, a link's target, a directory's marker.
struct Entry {
  char type = 0; // f, l, d
  std::string bytes, link;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
using Tree = std::map<std::string, Entry>;

Tree Look(const Places& at) {
  Tree tree;
  for (const std::string& dir : {at.dir, at.old}) {
    if (!fs::exists(dir)) continue;
    for (const auto& item : fs::directory_iterator(dir)) {
      std::string path = item.path().string();
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      Entry entry;
      entry.mode = st.st_mode & 07777;
      entry.owner = st.st_uid;
      entry.group = st.st_gid;
      if (S_ISLNK(st.st_mode)) {
        entry.type = 'l';
        entry.link = fs::read_symlink(path).string();
      } else if (S_ISDIR(st.st_mode)) {
        entry.type = 'd';
        entry.bytes = Bytes(path + "/marker");
      } else {
        entry.type = 'f';
        entry.bytes = Bytes(path);
      }
      tree[path] = entry;
    }
  }
  return tree;
}

// The paths the closing lines name as where a version is kept: the numbered names, and any
// path in the directory that dirswap moves away.
std::set<std::string> NamedPaths(const std::string& notes, const Places& at) {
  std::set<std::string> named;
  for (size_t from = 0; (from = notes.find(at.dir, from)) != std::string::npos;) {
    size_t end = from;
    while (end < notes.size() && notes[end] != ' ' && notes[end] != '\n' && notes[end] != ',' && notes[end] != ';') ++end;
    while (end > from && (notes[end - 1] == ':' || notes[end - 1] == '.')) --end;
    std::string path = notes.substr(from, end - from);
    if (IsNumberedName(fs::path(path).filename().string()) || path.rfind(at.old + "/", 0) == 0) named.insert(path);
    from = end;
  }
  return named;
}

// One run's versions, where they are, and the judgement.
struct Judge {
  Kind kind;
  const Places& at;
  const Tree& tree;
  const std::set<std::string>& named;
  std::string older, read, other, result;

  bool IsOther(const Entry& e) const {
    if (kind == kindSymlink) return e.type == 'l' && e.link == "other.target";
    if (kind == kindDirectory) return e.type == 'd' && e.bytes == other;
    return e.type == 'f' && e.bytes == other;
  }
  // Whether a version is where it counts: the final ZORV.CFG, a named path, or one of extra.
  template <typename Test>
  bool Kept(Test is, const std::vector<std::string>& extra = {}) const {
    for (const auto& [path, entry] : tree) {
      if (!is(entry)) continue;
      if (path == at.cfg() || named.count(path) || std::find(extra.begin(), extra.end(), path) != extra.end())
        return true;
    }
    return false;
  }
  bool Holds(const std::string& path, const std::string& bytes) const {
    auto found = tree.find(path);
    return found != tree.end() && found->second.type == 'f' && found->second.bytes == bytes;
  }
  std::string Describe(const Session& session) const {
    std::string s;
    for (const auto& [path, entry] : tree) {
      s += ' ' + path.substr(at.dir.size() - 4) + '=';
      if (entry.type == 'l') s += "link(" + entry.link + ")";
      else if (entry.type == 'd') s += IsOther(entry) ? "O(directory)" : "directory";
      else if (entry.bytes == read) s += "R0";
      else if (entry.bytes == other) s += "O";
      else if (entry.bytes == result) s += "S";
      else if (entry.bytes == older) s += "older";
      else s += "?(" + std::to_string(entry.bytes.size()) + " bytes)";
      if (entry.type == 'f') {
        char mode[32];
        std::snprintf(mode, sizeof mode, "[%o %u:%u]", unsigned(entry.mode), unsigned(entry.owner), unsigned(entry.group));
        s += mode;
      }
    }
    if (session.refusals) s += "; refused " + std::to_string(session.refusals) + " time(s)";
    if (!session.saved) s += "; the session failed: " + session.notes;
    else if (!session.notes.empty()) s += "; notes: " + session.notes;
    return s;
  }
};

void Report(int run, const char* what, const Judge& judge, const Session& session) {
  std::fprintf(stderr, "run %d: %s:%s\n", run, what, judge.Describe(session).c_str());
}

// The other program's names, which are not the save's.
bool OthersName(const std::string& base) {
  return base == "other.new" || base == "other.target" || base == "other.link" || base == "other.dir" ||
         (hardLink && base == "ZORV.LNK");
}

void JudgeNames(int run, const Judge& judge, const Session& session, Counts& counts) {
  bool unnamed = false, stray = false;
  for (const auto& [path, entry] : judge.tree) {
    std::string base = fs::path(path).filename().string();
    if (IsNumberedName(base) && !judge.named.count(path)) unnamed = true;
    if (base != "ZORV.CFG" && base != "ZORV.BAK" && !IsNumberedName(base) && !OthersName(base)) stray = true;
  }
  for (const std::string& path : judge.named)
    if (!judge.tree.count(path)) unnamed = true;
  if (unnamed) {
    ++counts.keptNotNamed;
    Report(run, "a kept version not named, or named and not there", judge, session);
  }
  if (stray) {
    ++counts.strays;
    Report(run, "a name of the save's own left", judge, session);
  }
}

void JudgeIdentity(int run, const Judge& judge, const Session& session, const Entry& expected, Counts& counts) {
  auto final = judge.tree.find(judge.at.cfg());
  if (final == judge.tree.end() || final->second.type != 'f' || final->second.bytes != judge.result) return;
  const Entry& e = final->second;
  if (e.mode != expected.mode || e.owner != expected.owner || e.group != expected.group) {
    ++counts.identityChanged;
    Report(run, "the result's owner, group or mode is not that of the file in its place at the swap", judge, session);
  }
}

void JudgeVersions(int run, const Judge& judge, const Session& session, const Action& action, uint64_t readInode,
                   Counts& counts) {
  const Kind kind = judge.kind;
  const Places& at = judge.at;
  bool readDestroyed = kind == kindRewrite && action.inode == readInode;
  if (readDestroyed) ++counts.readDestroyedByOther;
  auto isRead = [&](const Entry& e) { return e.type == 'f' && e.bytes == judge.read; };
  if (!readDestroyed && !judge.Kept(isRead, {at.bak(), at.old + "/ZORV.CFG", at.old + "/ZORV.BAK"})) {
    ++counts.versionsLost;
    Report(run, "the version read is lost", judge, session);
  }
  bool hasOther = action.done && (kind == kindMv || kind == kindRewrite || kind == kindSymlink ||
                                  kind == kindDirectory || kind == kindDirSwap);
  auto isOther = [&](const Entry& e) { return judge.IsOther(e); };
  if (hasOther && !judge.Kept(isOther)) {
    ++(judge.Kept(isOther, {at.bak()}) ? counts.onlyInBackup : counts.versionsLost);
    Report(run, "the other version is lost, or only in ZORV.BAK", judge, session);
  } else if (hasOther) {
    auto final = judge.tree.find(at.cfg());
    ++(final != judge.tree.end() && judge.IsOther(final->second) ? counts.otherFinal : counts.otherKeptNamed);
  }
  if (kind == kindSymlink && !judge.Holds(at.dir + "/other.target", judge.other)) {
    ++counts.versionsLost;
    Report(run, "the file the other program's link names was written through", judge, session);
  }
  // The result: kept, unless the other program's change may have come after the save put it
  // in place (it then replaced, removed or moved it).
  bool mayComeAfter = action.done && action.toNs > race.replacedFromNs && kind != kindChmod && kind != kindChown;
  auto isResult = [&](const Entry& e) { return e.type == 'f' && e.bytes == judge.result; };
  bool resultKept = judge.Kept(isResult);
  // (A rewrite of the version read replaces the result only where that is the file saved in
  // place.)
  if (!resultKept && mayComeAfter && (hardLink || !readDestroyed)) {
    ++counts.resultReplacedByOther;
    resultKept = kind != kindDirSwap || judge.Holds(at.old + "/ZORV.CFG", judge.result);
  }
  if (!session.saved || !resultKept) {
    ++counts.editsLost;
    Report(run, "the session's result is lost", judge, session);
  }
}

void MakeVersions(const Places& at, int run, std::string& older, std::string& read, std::string& other) {
  for (const std::string& dir : {at.dir, at.old, at.fresh}) fs::remove_all(dir);
  fs::create_directories(at.dir);
  older = Version("OLDER" + std::to_string(run));
  read = Version("READ" + std::to_string(run));
  other = Version("OTHER" + std::to_string(run));
  Put(at.bak(), older);
  Put(at.cfg(), read);
  chmod(at.cfg().c_str(), 0640);
  chmod(at.bak().c_str(), 0640);
  if (hardLink) fs::create_hard_link(at.cfg(), at.dir + "/ZORV.LNK");
}

// The identity the result must have: that of the file in ZORV.CFG's place at the swap, as
// the other program left it (another program's file, 0644), or the version read's (0640)
// where no file was there.
Entry ExpectedIdentity(Kind kind, const Action& action) {
  Entry expected;
  expected.mode = 0640;
  expected.owner = geteuid();
  expected.group = getegid();
  if (!action.done) return expected;
  if (kind == kindMv || kind == kindDirSwap) expected.mode = 0644;
  if (kind == kindChmod) expected.mode = 0600;
  if (kind == kindChown) {
    uid_t owner;
    gid_t group;
    NewOwner(owner, group);
    if (owner != uid_t(-1)) expected.owner = owner;
    expected.group = group;
  }
  return expected;
}

// One run; returns how long the save took.
int64_t OneRun(Kind kind, const Places& at, int run, int64_t delayUs, int trigger, Counts& counts) {
  std::string older, read, other;
  MakeVersions(at, run, older, read, other);
  uint64_t readInode = InodeOf(at.cfg());
  Stage(kind, at, other);
  int go[2], report[2];
  if (pipe(go) != 0 || pipe(report) != 0) std::exit(2);
  pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    close(report[0]);
    OtherProgram(kind, at, other, trigger != 0 ? 0 : delayUs, go[0], report[1]);
  }
  close(go[0]);
  close(report[1]);
  ResetRace();
  race.go = go[1], race.report = report[0], race.trigger = trigger;
  Session session = RunSession(at, "SAVED" + std::to_string(run), older);
  if (trigger != 0) LetTheOtherAct(); // after the save's last call
  else if (!ReadValue(report[0], race.action)) std::exit(2);
  close(go[1]);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run %d: the other program failed\n", run);
    std::exit(2);
  }
  const Action& action = race.action;
  ++counts.runs;
  if (session.refusals) ++counts.refused;
  Tree tree = Look(at);
  std::set<std::string> named = NamedPaths(session.notes, at);
  Judge judge{kind, at, tree, named, older, read, other, session.result};
  if (session.refusedYetWrote) {
    ++counts.refusedYetWrote;
    Report(run, "a save that refused wrote something", judge, session);
  }
  // (A new mode or owner in place is the file's own: it is always kept.)
  bool unseen = hardLink && kind != kindChmod && kind != kindChown && race.writtenNs != 0 &&
                action.fromNs < race.writtenNs && action.toNs > race.lookedNs;
  if (unseen || (kind == kindRewrite && race.replacedToNs != 0 && action.fromNs < race.replacedToNs &&
                 action.toNs > race.replacedFromNs)) {
    // The rewrite's open and the replacement at the same moment: not judged, but counted
    // where the other version is only in ZORV.BAK or nowhere.
    ++counts.notJudged;
    if (kind != kindUnlink && !judge.Kept([&](const Entry& e) { return judge.IsOther(e); })) ++counts.notJudgedOtherAside;
    return session.tookUs;
  }
  JudgeVersions(run, judge, session, action, readInode, counts);
  JudgeIdentity(run, judge, session, ExpectedIdentity(kind, action), counts);
  JudgeNames(run, judge, session, counts);
  return session.tookUs;
}

struct Options {
  Kind kind = kindMv;
  std::string dir;
  int runs = 0;
  int64_t maxDelayUs = 0;
  unsigned seed = 0;
  bool byCall = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--widen-us" && i + 1 < argc) race.widenUs = std::atoi(argv[++i]);
    else if (arg == "--by-call") options.byCall = true;
    else if (arg == "--hard-link") hardLink = true;
    else if (arg == "--no-exchange") noExchange = true;
    else args.push_back(arg);
  }
  if (args.size() < 3) return false;
  auto kind = std::find(std::begin(kindNames), std::end(kindNames), args[0]);
  if (kind == std::end(kindNames)) return false;
  options.kind = Kind(kind - std::begin(kindNames));
  options.dir = fs::absolute(args[1]).string() + "/race";
  options.runs = std::atoi(args[2].c_str());
  options.maxDelayUs = args.size() > 3 ? std::atoll(args[3].c_str()) : 0;
  options.seed = args.size() > 4 ? unsigned(std::atol(args[4].c_str())) : unsigned(time(nullptr));
  return true;
}

// Undisturbed saves: how long one takes (microseconds) and how many calls it makes.
void Warm(const Places& at, std::vector<int64_t>& took, int& calls) {
  for (int i = 0; i < 7; ++i) {
    std::string older, read, other;
    MakeVersions(at, 0, older, read, other);
    ResetRace();
    Session session = RunSession(at, "WARM", older);
    took.push_back(session.tookUs);
    calls = std::max(calls, race.calls);
  }
}

void PrintCounts(const Options& options, const Counts& counts, int64_t longest, int calls) {
  std::string when = options.byCall ? "before each of the save's " + std::to_string(calls) + " calls and after"
                                    : "delays 0-" + std::to_string(longest) + " us at most";
  if (hardLink) when += ", ZORV.CFG with a second name, saved in place";
  if (noExchange) when += ", no swap: a rename";
  std::printf("%s: %d runs (%s, calls widened by %d us, seed %u); versions lost %d, left only in ZORV.BAK %d, "
              "edits lost %d, identity changed %d, kept versions not named %d, refusals that wrote %d, "
              "names of the save's left %d; refused and saved again %d; the other version kept as a named "
              "ZORV.Bnn %d, final %d; the version read rewritten by the other program %d; the result replaced "
              "by the other program after the save %d; runs not judged (%s) %d, the other version only in "
              "ZORV.BAK or nowhere in %d of them\n",
              (kindNames[options.kind] + std::string(hardLink ? "+link" : "") + (noExchange ? "+noswap" : "")).c_str(), counts.runs, when.c_str(), race.widenUs, options.seed, counts.versionsLost,
              counts.onlyInBackup, counts.editsLost, counts.identityChanged, counts.keptNotNamed,
              counts.refusedYetWrote, counts.strays, counts.refused, counts.otherKeptNamed, counts.otherFinal,
              counts.readDestroyedByOther, counts.resultReplacedByOther,
              hardLink ? "in place: the change during the save's last look and its write, which it may not see"
                       : "the rewrite's open at the moment of the replacement",
              counts.notJudged, counts.notJudgedOtherAside);
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: save_race_driver [--widen-us W] [--by-call] [--hard-link] [--no-exchange] "
                         "mv|rewrite|unlink|symlink|directory|dirswap|chmod|chown DIR RUNS [MAX_DELAY_US [SEED]]\n");
    return 2;
  }
  uid_t owner;
  gid_t group;
  if (options.kind == kindChown && !NewOwner(owner, group)) {
    std::printf("chown: skipped (not root, and in no group but its own)\n");
    return 0;
  }
  signal(SIGPIPE, SIG_IGN);
  umask(022);
  fileSystem = &raceFileSystem;
  const Places at{options.dir, options.dir + ".old", options.dir + ".new"};
  // Without a limit given: twice the time a save takes here (the median of the last saves),
  // so that the other program acts at any moment of a save and sometimes after it, however
  // busy the machine is.
  std::vector<int64_t> took;
  int calls = 0;
  Warm(at, took, calls);
  auto median = [&] {
    std::vector<int64_t> last(took.end() - std::min<ptrdiff_t>(ptrdiff_t(took.size()), 15), took.end());
    std::sort(last.begin(), last.end());
    return last[last.size() / 2];
  };
  std::mt19937 random(options.seed);
  Counts counts;
  int64_t longest = 0;
  if (options.byCall && options.runs == 0) options.runs = calls + 1;
  for (int run = 1; run <= options.runs; ++run) {
    int64_t limit = options.maxDelayUs > 0 ? options.maxDelayUs : 2 * median();
    longest = std::max(longest, limit);
    int64_t delay = std::uniform_int_distribution<int64_t>(0, limit)(random);
    int trigger = options.byCall ? 1 + (run - 1) % (calls + 1) : 0;
    took.push_back(OneRun(options.kind, at, run, delay, trigger, counts));
  }
  for (const std::string& dir : {at.dir, at.old, at.fresh}) fs::remove_all(dir);
  PrintCounts(options, counts, longest, calls);
  return counts.versionsLost + counts.onlyInBackup + counts.editsLost + counts.identityChanged + counts.keptNotNamed +
                     counts.refusedYetWrote + counts.strays ==
                 0
             ? 0
             : 1;
}
