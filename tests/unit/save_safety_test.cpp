// The save under the file layer's hard cases: stopped dead after each of its steps (as a kill
// would stop it), waiting for another save of the same directory, a target changed since it
// was read, backups that are links, planted links in a shared directory, the mode of the new
// file, and the words of its failures.
#include "platform/file_faults.h"
#include "platform/save.h"
#include "platform/save_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "child_process.h"
#include "temp_tree.h"
#include "text_file_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string olderBackup = "; an older backup\r\n";
const std::string earlierBytes = "; the earlier file, by hand\r\nTEMP=C:\\EARLIER\r\n" + std::string(9000, ';') + "\r\n";

std::string NewLine(int i) { return "LINE=" + std::to_string(i) + std::string(60, '.'); }
std::string NewBytes(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += NewLine(i) + "\r\n";
  return bytes;
}
constexpr int newLines = 200; // several buffered writes

struct SaveResult {
  int error = 0;
  std::string failure, kept; // kept: the first version kept, "" for none
  std::vector<std::string> allKept, rescued;
  bool busy = false, changedOnDisk = false, noFreeName = false;
  std::string savedIn;
  SaveStep stoppedAt = stepNone;
};

// A save of count lines; while another save holds the directory it tries again, as the
// editor does, unless waitForTurn is false.
SaveResult SaveLines(const std::string& target, const std::string& backup, int count,
                     const FileAsRead* asRead = nullptr, bool waitForTurn = true) {
  SaveResult result;
  SaveFile file;
  try {
    result.error = SaveOpen(file, target, backup, asRead);
    while (waitForTurn && file.busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      result.error = SaveOpen(file, target, backup, asRead);
    }
    for (int i = 1; result.error == 0 && i <= count; ++i) result.error = SaveWriteLine(file, NewLine(i));
    if (result.error == 0) result.error = SaveCommit(file);
  } catch (const SaveStopped& stop) {
    result.stoppedAt = stop.step;
  }
  if (result.error != 0) SaveAbandon(file);
  result.failure = file.failure;
  result.allKept = file.keptPaths;
  result.kept = file.keptPaths.empty() ? "" : file.keptPaths.front();
  result.rescued = file.rescuedPaths;
  result.busy = file.busy;
  result.changedOnDisk = file.changedOnDisk;
  result.noFreeName = file.noFreeName;
  result.savedIn = file.savedIn;
  return result;
}

// What a reader sees of the file now; with hold, the reader keeps the file open, as the
// editor's reader does.
FileAsRead ReadNow(const std::string& path, bool hold = false) {
  TextFile file;
  TextOpenRead(file, path);
  std::string line;
  while (!TextEof(file)) TextReadLine(file, line);
  int held = hold && file.open ? dup(file.fd) : -1;
  TextClose(file);
  IOResult();
  file.asRead.heldFd = held;
  return file.asRead;
}

// Two names that are two files, not one file with two names.
bool TwoFiles(const std::string& a, const std::string& b) {
  struct stat x, y;
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && (x.st_dev != y.st_dev || x.st_ino != y.st_ino);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void Rewrite(const std::string& path, const std::string& bytes) {
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

struct SaveSafety : ::testing::Test {
  TempTree tree;
  std::string cfg = tree.Path("ZORV.CFG"), bak = tree.Path("ZORV.BAK");
  void SetUp() override {
    pendingIoStatus = 0;
    fileFaults = FileFaults{};
  }
  void TearDown() override { fileFaults = FileFaults{}; }
  void Prepare() {
    Rewrite(cfg, earlierBytes);
    chmod(cfg.c_str(), 0600);
    Rewrite(bak, olderBackup);
    chmod(bak.c_str(), 0600);
  }
};

// A pid of a process that has ended.
pid_t GonePid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The names a stopped save left, made the names of a process that has ended (as a killed
// save's are): the pid in each changed, the rest kept.
void LeftByAGoneProcess(const TempTree& tree) {
  std::string gone = std::to_string(GonePid());
  for (const std::string& name : Entries(tree.root)) {
    size_t mark = name.find(".~");
    if (mark == std::string::npos) continue;
    size_t dot = name.find('.', mark + 2);
    fs::rename(tree.Path(name), tree.Path(name.substr(0, mark + 2) + gone + name.substr(dot)));
  }
}

// Another program changes the target at a step of the save, as it may at any moment.
struct Change {
  enum Kind {
    renamedOver, rewritten, sameLength, removed, created,
    linkedOver,      // a symbolic link to "victim" renamed over it
    directoryOver,   // removed, and a directory (holding "marker") renamed into its place
    modeChanged,     // made 0640
    groupChanged,    // given to group 65534
    cameOutChanged,  // the file just swapped out made 0640 (a chmod by name a moment before)
  } kind = renamedOver;
  SaveStep at = stepNone;
  std::string path, bytes;
  bool done = false;
};
Change change;

// The ways another program changes the target, each named for the failure messages.
const struct {
  const char* what;
  Change::Kind kind;
} changeKinds[] = {{"renamed over", Change::renamedOver},
                   {"rewritten in place", Change::rewritten},
                   {"rewritten in place, same length", Change::sameLength},
                   {"removed", Change::removed}};

void ChangeAtStep(SaveStep step) {
  // A mode or group given before the last look before the swap is the new file's from the
  // moment it is in place, not only once the save ends (given after that look, at
  // stepSwapDue, the look after the swap carries it).
  if (step == stepReplaced && change.done && change.at < stepSwapDue) {
    struct stat st;
    if (change.kind == Change::modeChanged && stat(change.path.c_str(), &st) == 0) {
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "just after the swap";
    }
    if (change.kind == Change::groupChanged && stat(change.path.c_str(), &st) == 0) {
      EXPECT_EQ(st.st_gid, 65534u) << "just after the swap";
    }
  }
  if (step != change.at || change.done) return;
  change.done = true;
  switch (change.kind) {
  case Change::renamedOver:
    std::ofstream(change.path + ".other", std::ios::binary) << change.bytes;
    fs::rename(change.path + ".other", change.path);
    break;
  case Change::rewritten:
  case Change::created:
    std::ofstream(change.path, std::ios::binary) << change.bytes;
    break;
  case Change::sameLength: {
    int fd = open(change.path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "X", 1, 40), 1);
    close(fd);
    break;
  }
  case Change::removed:
    fs::remove(change.path);
    break;
  case Change::linkedOver: {
    std::string link = change.path + ".link";
    fs::create_symlink("victim", link);
    fs::rename(link, change.path);
    break;
  }
  case Change::directoryOver: {
    std::string dir = change.path + ".dir";
    fs::create_directory(dir);
    std::ofstream(dir + "/marker", std::ios::binary) << change.bytes;
    fs::remove(change.path);
    fs::rename(dir, change.path);
    break;
  }
  case Change::modeChanged: chmod(change.path.c_str(), 0640); break;
  case Change::groupChanged: ASSERT_EQ(chown(change.path.c_str(), uid_t(-1), 65534), 0); break;
  case Change::cameOutChanged:
    // The version read is the backup by now, a second name of what the swap took out.
    chmod((change.path.substr(0, change.path.size() - 3) + "BAK").c_str(), 0640);
    break;
  }
}

// The save of newLines lines over target, read before as asRead, while another program makes
// the change at its step.
SaveResult SaveAsItChanges(const std::string& target, const std::string& backup, const Change& made,
                           FileAsRead& asRead, bool noExchange) {
  change = made;
  fileFaults = FileFaults{};
  fileFaults.noExchange = noExchange;
  fileFaults.atStep = ChangeAtStep;
  SaveResult saved = SaveLines(target, backup, newLines, &asRead);
  fileFaults.atStep = nullptr;
  return saved;
}

} // namespace

TEST_F(SaveSafety, StoppedAfterAnyStepLeavesACompleteVersionAndTheNextSaveCleansUp) {
  const FileFaults closedDirectory = {.failCreate = 1, .createErrno = EACCES};
  FileFaults closedAndFailing = closedDirectory, keepingOwner, keepingOwnerAndFailing;
  closedAndFailing.failFlush = 2; // the target's flush, after the backup's: the put-back runs
  keepingOwner.ownerNotCarried = true;
  keepingOwnerAndFailing.ownerNotCarried = true;
  keepingOwnerAndFailing.failFlush = 2;
  const std::vector<SaveStep> replacing = {stepLocked,       stepChecked,       stepNewWritten, stepNewFlushed, stepNewNamed,
                                           stepBackupLinked, stepBackupInPlace, stepSwapDue,    stepReplaced};
  const std::vector<SaveStep> inPlace = {stepLocked, stepChecked, stepInPlaceBackedUp, stepInPlaceWritten, stepInPlaceCut};
  const std::vector<SaveStep> puttingBack = {stepPutBackWritten, stepPutBackCut};
  struct Way {
    const char* what;
    bool inPlace;
    FileFaults faults;
    std::vector<SaveStep> steps;
  } ways[] = {
      {"replacing the file", false, {}, replacing},
      {"replacing, without unnamed files", false, {.noUnnamedFiles = true}, replacing},
      {"replacing, without a swap", false, {.noExchange = true}, replacing},
      {"in place, the directory closed", true, closedDirectory, inPlace},
      {"in place, the directory closed, putting back", true, closedAndFailing, puttingBack},
      {"in place, keeping the owner", true, keepingOwner, inPlace},
      {"in place, keeping the owner, putting back", true, keepingOwnerAndFailing, puttingBack},
  };
  for (const Way& way : ways) {
    for (SaveStep step : way.steps) {
      SCOPED_TRACE(std::string(way.what) + ", step " + std::to_string(int(step)));
      Prepare();
      fileFaults = way.faults;
      fileFaults.stopAt = step;
      SaveResult stopped = SaveLines(cfg, bak, newLines);
      ASSERT_EQ(stopped.stoppedAt, step) << stopped.error << " " << stopped.failure;
      std::string target = ReadBytes(cfg), backup = ReadBytes(bak);
      // The earlier file is complete in the target or in the backup at every moment; the
      // target is a complete version but while it is rewritten in place.
      EXPECT_TRUE(target == earlierBytes || backup == earlierBytes);
      EXPECT_TRUE(backup == olderBackup || backup == earlierBytes);
      if (!way.inPlace || step == stepLocked) { EXPECT_TRUE(target == earlierBytes || target == NewBytes(newLines)); }
      if (way.inPlace && step >= stepInPlaceBackedUp) { EXPECT_EQ(backup, earlierBytes); }
      // Whatever a stop leaves has no more permission than the target.
      for (const std::string& name : Entries(tree.root)) EXPECT_EQ(ModeOf(tree.Path(name)) & ~mode_t(0600), 0u) << name;
      // The next save (of a process whose pid the left names do not carry) removes them.
      LeftByAGoneProcess(tree);
      fileFaults = FileFaults{};
      SaveResult next = SaveLines(cfg, bak, 3);
      ASSERT_EQ(next.error, 0) << next.failure;
      EXPECT_EQ(ReadBytes(cfg), NewBytes(3));
      EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
    }
  }
}

TEST_F(SaveSafety, NamesOfLiveProcessesAndOfOthersStay) {
  Prepare();
  // pid 1 is alive: its name stays; a file of another user is not ours to remove.
  tree.File(".ZORV.CFG.~1.0", "init's");
  std::string gone = ".ZORV.BAK.~" + std::to_string(GonePid()) + ".3";
  tree.File(gone, "left by a killed save");
  std::string othersGone = ".ZORV.CFG.~" + std::to_string(GonePid()) + ".1";
  tree.File(othersGone, "another user's");
  bool root = geteuid() == 0;
  if (root) { ASSERT_EQ(chown(tree.Path(othersGone).c_str(), 65534, 65534), 0); }
  ASSERT_EQ(SaveLines(cfg, bak, 2).error, 0);
  std::set<std::string> expected = {"ZORV.BAK", "ZORV.CFG", ".ZORV.CFG.~1.0"};
  if (root) expected.insert(othersGone);
  EXPECT_EQ(Entries(tree.root), expected);
}

// A save stopped just after the swap that took another program's version out of the
// target's place: the next save keeps that version under a numbered name and says so.
TEST_F(SaveSafety, AVersionSwappedOutByAKilledSaveIsKeptByTheNext) {
  const std::string other = "; saved by another program meanwhile\r\n";
  Prepare();
  FileAsRead asRead = ReadNow(cfg);
  change = Change{Change::renamedOver, stepBackupInPlace, cfg, other};
  fileFaults = FileFaults{};
  fileFaults.atStep = ChangeAtStep;
  fileFaults.stopAt = stepReplaced;
  SaveResult stopped = SaveLines(cfg, bak, 2, &asRead);
  ASSERT_EQ(stopped.stoppedAt, stepReplaced);
  EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
  LeftByAGoneProcess(tree);
  fileFaults = FileFaults{};
  SaveResult next = SaveLines(cfg, bak, 3);
  ASSERT_EQ(next.error, 0) << next.failure;
  EXPECT_EQ(next.rescued, std::vector<std::string>{tree.Path("ZORV.B01")});
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), other);
  EXPECT_EQ(ReadBytes(cfg), NewBytes(3));
  EXPECT_EQ(ReadBytes(bak), NewBytes(2));
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.B01", "ZORV.BAK", "ZORV.CFG"}));
}

TEST_F(SaveSafety, ASaveTakesItsTurnOrSaysTheDirectoryIsBusy) {
  Prepare();
  int holder = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // Held: the save says so at once, naming the file, touches nothing and holds no signal.
  SaveResult busy = SaveLines(cfg, bak, 2, nullptr, false);
  EXPECT_EQ(busy.error, dosAccessDenied);
  EXPECT_TRUE(busy.busy);
  EXPECT_NE(busy.failure.find("another program is saving " + cfg), std::string::npos) << busy.failure;
  EXPECT_EQ(ReadBytes(cfg), earlierBytes);
  EXPECT_EQ(ReadBytes(bak), olderBackup);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGTERM));
  // Released: the next try goes through.
  flock(holder, LOCK_UN);
  close(holder);
  SaveResult saved = SaveLines(cfg, bak, 2, nullptr, false);
  EXPECT_EQ(saved.error, 0) << saved.failure;
  EXPECT_FALSE(saved.busy);
  EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
  EXPECT_EQ(ReadBytes(bak), earlierBytes);
}

TEST_F(SaveSafety, ATargetChangedSinceItWasReadIsKept) {
  const std::string other = "; saved by another program meanwhile\r\nTEMP=C:\\OTHER\r\n";
  struct Case {
    const char* what;
    bool existedWhenRead;
    void (*change)(const std::string& path, const std::string& bytes);
    bool kept;
    enum { never, whenHeld, always } backedUp; // the version read is still to be had
  } cases[] = {
      {"rewritten in place", true,
       [](const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }, true, Case::never},
      {"rewritten in place, same length", true,
       [](const std::string& p, const std::string&) {
         std::string bytes = ReadBytes(p);
         bytes[40] = 'X';
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out) << bytes;
       },
       true, Case::never},
      {"replaced by a rename", true,
       [](const std::string& p, const std::string& b) {
         std::ofstream(p + ".new", std::ios::binary) << b;
         fs::rename(p + ".new", p);
       },
       true, Case::whenHeld},
      {"created where there was none", false,
       [](const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }, true, Case::never},
      {"removed", true, [](const std::string& p, const std::string&) { fs::remove(p); }, false, Case::whenHeld},
      {"left as it was", true, [](const std::string&, const std::string&) {}, false, Case::always},
  };
  for (bool held : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", the reader's descriptor held" : ""));
      for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
      if (c.existedWhenRead) Rewrite(cfg, earlierBytes);
      FileAsRead asRead = ReadNow(cfg, held);
      c.change(cfg, other);
      std::string onDisk = fs::exists(cfg) ? ReadBytes(cfg) : "";
      SaveResult saved = SaveLines(cfg, bak, 2, &asRead);
      ReleaseAsRead(asRead);
      ASSERT_EQ(saved.error, 0) << saved.failure;
      EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
      // The backup is the version read, where it is still to be had: the file on disk, or the
      // reader's descriptor of a file moved away. Else there is none (there was none before).
      bool backedUp = c.backedUp == Case::always || (held && c.backedUp == Case::whenHeld);
      if (backedUp) {
        EXPECT_EQ(ReadBytes(bak), earlierBytes);
      } else {
        EXPECT_FALSE(fs::exists(bak));
      }
      if (c.kept) {
        EXPECT_EQ(saved.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
        EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), onDisk);
        if (backedUp) { EXPECT_TRUE(TwoFiles(bak, tree.Path("ZORV.B01"))); }
      } else {
        EXPECT_EQ(saved.kept, "");
        EXPECT_FALSE(fs::exists(tree.Path("ZORV.B01")));
      }
    }
  }
  // A second instance that read the same file: its save keeps the first one's version under
  // the next free name, and every complete version is the result, the backup or kept.
  // The backup stays the version both read.
  for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
  Rewrite(cfg, earlierBytes);
  FileAsRead first = ReadNow(cfg), second = ReadNow(cfg);
  ASSERT_EQ(SaveLines(cfg, bak, 5, &first).error, 0);
  SaveResult late = SaveLines(cfg, bak, 7, &second);
  ASSERT_EQ(late.error, 0);
  EXPECT_EQ(late.kept, tree.Path("ZORV.B01"));
  EXPECT_EQ(ReadBytes(cfg), NewBytes(7));
  EXPECT_EQ(ReadBytes(bak), earlierBytes);
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), NewBytes(5));
  // A third keeps its other version under the next free name; the version it read, the
  // backup of the save between, stays the backup.
  FileAsRead third = ReadNow(cfg);
  ASSERT_EQ(SaveLines(cfg, bak, 8).error, 0);
  EXPECT_EQ(SaveLines(cfg, bak, 9, &third).kept, tree.Path("ZORV.B02"));
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.B02")), NewBytes(8));
  EXPECT_EQ(ReadBytes(bak), NewBytes(7));

  // In place there is no name to keep it under: refused, the other version untouched.
  Rewrite(cfg, earlierBytes);
  Rewrite(bak, olderBackup);
  FileAsRead asRead = ReadNow(cfg);
  std::ofstream(cfg, std::ios::binary) << other;
  fileFaults = FileFaults{};
  fileFaults.failCreate = 1;
  fileFaults.createErrno = EACCES;
  SaveResult refused = SaveLines(cfg, bak, 2, &asRead);
  EXPECT_EQ(refused.error, dosAccessDenied);
  EXPECT_NE(refused.failure.find("changed by another program"), std::string::npos) << refused.failure;
  EXPECT_EQ(ReadBytes(cfg), other);
  EXPECT_EQ(ReadBytes(bak), olderBackup);
}

// At every step from the lock to the moment before the swap, by rename, by a rewrite in
// place (also one that keeps the length) and by removal; with the swap and without one (a
// last look, then a rename); with the reader's descriptor held and without. Every version
// ends as the result, the backup (the version read, while it is to be had) or a kept and
// named ZORV.B01, the backup and the kept version two files, and no other name is left. The
// result has the mode of the file in the target's place at the swap: the other program's
// where it renamed one over it, else the version read's (also where it was removed before
// the save looked at it).
TEST_F(SaveSafety, AChangeAtAnyStepOfTheSaveLosesNoVersion) {
  const std::string other = "; saved by another program meanwhile\r\nTEMP=C:\\OTHER\r\n";
  std::string sameLength = earlierBytes;
  sameLength[40] = 'X';
  const SaveStep steps[] = {stepLocked,       stepChecked,       stepNewWritten, stepNewFlushed, stepNewNamed,
                            stepBackupLinked, stepBackupInPlace, stepSwapDue};
  int changes = 0;
  for (bool noExchange : {false, true}) {
    for (bool held : {false, true}) {
      for (const auto& kind : changeKinds) {
        for (SaveStep step : steps) {
          SCOPED_TRACE(std::string(kind.what) + " at step " + std::to_string(int(step)) + (noExchange ? ", no swap" : "") +
                       (held ? ", the reader's descriptor held" : ""));
          for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
          Prepare();
          FileAsRead asRead = ReadNow(cfg, held);
          SaveResult saved = SaveAsItChanges(cfg, bak, Change{kind.kind, step, cfg, other}, asRead, noExchange);
          ReleaseAsRead(asRead);
          ++changes;
          ASSERT_EQ(saved.error, 0) << saved.failure;
          ASSERT_TRUE(change.done);
          EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
          // The version read is gone where it was rewritten, and where it was moved away or
          // removed before the save looked at it, unless the reader held it; else it is the
          // backup.
          bool readGone = kind.kind == Change::rewritten || kind.kind == Change::sameLength ||
                          (step == stepLocked && !held);
          EXPECT_EQ(ReadBytes(bak), readGone ? olderBackup : earlierBytes);
          std::set<std::string> names = {"ZORV.BAK", "ZORV.CFG"};
          if (kind.kind != Change::removed) {
            std::string kept = kind.kind == Change::sameLength ? sameLength : other;
            EXPECT_EQ(saved.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
            EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), kept);
            EXPECT_TRUE(TwoFiles(bak, tree.Path("ZORV.B01")));
            names.insert("ZORV.B01");
          } else {
            EXPECT_TRUE(saved.allKept.empty());
          }
          EXPECT_EQ(Entries(tree.root), names);
          // (Removed before the look and not held, there is no file left to take a mode from.)
          if (!(kind.kind == Change::removed && step == stepLocked && !held)) {
            EXPECT_EQ(ModeOf(cfg), kind.kind == Change::renamedOver ? ModeOf(tree.Path("ZORV.B01")) : 0600u);
          }
        }
      }
    }
    // Where there was no file when it was read, one that comes at any step is kept (with no
    // version read there is no backup to make: the new file's naming is the step before the
    // swap).
    for (SaveStep step : steps) {
      if (step == stepBackupLinked || step == stepBackupInPlace || step == stepSwapDue) continue;
      SCOPED_TRACE("created at step " + std::to_string(int(step)) + (noExchange ? ", no swap" : ""));
      for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
      FileAsRead asRead = ReadNow(cfg);
      IOResult();
      SaveResult saved = SaveAsItChanges(cfg, bak, Change{Change::created, step, cfg, other}, asRead, noExchange);
      ASSERT_EQ(saved.error, 0) << saved.failure;
      ASSERT_TRUE(change.done);
      ++changes;
      EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
      EXPECT_EQ(saved.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
      EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), other);
      EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.B01", "ZORV.CFG"}));
    }
  }
  RecordProperty("changes", changes);
}

// A save in place meets another program's version: changed since the read, after the check,
// or at the last look before the rewrite (after the earlier bytes are kept); by rename, by a
// rewrite (also one that keeps the length) and by removal; with the reader's descriptor held
// and without. Keeping the owner (the directory takes new files), that version is kept as a
// named ZORV.B01, the version read is the backup wherever it is still to be had, and the
// save goes on. Where the directory takes no new file there is nowhere to keep it, and where
// the file is gone nothing to write in place: refused, saying so (the caller keeps its
// values), the other version left as it is.
TEST_F(SaveSafety, AChangeToASaveInPlaceLosesNoVersionAndNoResult) {
  const std::string other = "; saved by another program meanwhile\r\nTEMP=C:\\OTHER\r\n";
  std::string sameLength = earlierBytes;
  sameLength[40] = 'X';
  const SaveStep sinceRead = stepNone; // the change comes before the save
  for (bool closedDirectory : {false, true}) {
    for (bool held : {false, true}) {
      for (const auto& kind : changeKinds) {
        for (SaveStep step : {sinceRead, stepChecked, stepInPlaceBackedUp}) {
          // Removed before the save there is no file to save in place.
          if (kind.kind == Change::removed && step == sinceRead) continue;
          SCOPED_TRACE(std::string(kind.what) + (step == sinceRead ? " since the read" : " at step " + std::to_string(int(step))) +
                       (closedDirectory ? ", the directory closed" : ", keeping the owner") +
                       (held ? ", the reader's descriptor held" : ""));
          for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
          Prepare();
          FileAsRead asRead = ReadNow(cfg, held);
          change = Change{kind.kind, step, cfg, other};
          if (step == sinceRead) ChangeAtStep(sinceRead);
          std::string otherVersion = kind.kind == Change::sameLength ? sameLength : other;
          fileFaults = FileFaults{};
          if (closedDirectory) {
            fileFaults.failCreate = 1;
            fileFaults.createErrno = EACCES;
          } else {
            fileFaults.ownerNotCarried = true;
          }
          fileFaults.atStep = ChangeAtStep;
          SaveResult saved = SaveLines(cfg, bak, newLines, &asRead);
          fileFaults.atStep = nullptr;
          ReleaseAsRead(asRead);
          ASSERT_TRUE(change.done);
          if (closedDirectory || kind.kind == Change::removed) {
            EXPECT_EQ(saved.error, dosAccessDenied);
            EXPECT_TRUE(saved.changedOnDisk);
            EXPECT_NE(saved.failure.find("changed by another program"), std::string::npos) << saved.failure;
            if (kind.kind == Change::removed) {
              EXPECT_FALSE(fs::exists(cfg));
            } else {
              EXPECT_TRUE(ReadBytes(cfg) == otherVersion);
            }
            EXPECT_TRUE(saved.allKept.empty());
            continue;
          }
          ASSERT_EQ(saved.error, 0) << saved.failure;
          EXPECT_FALSE(saved.changedOnDisk);
          EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
          EXPECT_EQ(saved.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
          EXPECT_TRUE(ReadBytes(tree.Path("ZORV.B01")) == otherVersion);
          // The version read is gone where it was rewritten before the backup was made of it,
          // and where it was renamed away before the save unless the reader held it.
          bool rewritten = kind.kind == Change::rewritten || kind.kind == Change::sameLength;
          bool readGone = (rewritten && step != stepInPlaceBackedUp) ||
                          (kind.kind == Change::renamedOver && step == sinceRead && !held);
          EXPECT_TRUE(ReadBytes(bak) == (readGone ? olderBackup : earlierBytes)) << "the version read gone: " << readGone;
          EXPECT_TRUE(TwoFiles(bak, tree.Path("ZORV.B01")));
          EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.B01", "ZORV.BAK", "ZORV.CFG"}));
        }
      }
    }
  }
  // A failure after the other version is kept puts back its bytes, from where it is kept.
  Prepare();
  FileAsRead asRead = ReadNow(cfg);
  change = Change{Change::rewritten, stepNone, cfg, other};
  ChangeAtStep(stepNone);
  fileFaults = FileFaults{};
  fileFaults.ownerNotCarried = true;
  fileFaults.failFlush = 2; // the target's, after the kept copy's
  SaveResult failed = SaveLines(cfg, bak, newLines, &asRead);
  EXPECT_EQ(failed.error, dosDiskWriteError);
  EXPECT_EQ(failed.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
  EXPECT_EQ(ReadBytes(cfg), other);
  EXPECT_NE(failed.failure.find("put back (and kept in " + tree.Path("ZORV.B01")), std::string::npos) << failed.failure;
}

// Another program puts a symbolic link or a directory in the file's place, or gives the file
// another mode or group, at any step from the lock to the moment before the swap; or gives
// the file the swap takes out another mode a moment before it (by name, just before the
// swap). A link or a directory is kept as a named ZORV.B01, the file the link names
// untouched; where the file system has no swap there is no other way to keep it aside, and
// nothing is saved (refused: the caller keeps its values). The result has the mode and group
// of the file in the target's place at the swap, and the backup is the version read.
TEST_F(SaveSafety, ALinkADirectoryOrAnotherIdentityAtAnyStepIsKept) {
  const std::string victimBytes = "; a file the link names\r\n", marker = "; the other program's directory\r\n";
  const SaveStep steps[] = {stepLocked,       stepChecked,       stepNewWritten, stepNewFlushed, stepNewNamed,
                            stepBackupLinked, stepBackupInPlace, stepSwapDue};
  const struct {
    const char* what;
    Change::Kind kind;
  } ways[] = {{"a link renamed over it", Change::linkedOver},
              {"a directory put in its place", Change::directoryOver},
              {"its mode changed", Change::modeChanged},
              {"its group changed", Change::groupChanged}};
  for (bool noExchange : {false, true}) {
    for (bool held : {false, true}) {
      for (const auto& way : ways) {
        // Giving a file to a group of which one is no member takes root.
        if (way.kind == Change::groupChanged && geteuid() != 0) continue;
        for (SaveStep step : steps) {
          SCOPED_TRACE(std::string(way.what) + " at step " + std::to_string(int(step)) + (noExchange ? ", no swap" : "") +
                       (held ? ", the reader's descriptor held" : ""));
          for (const std::string& name : Entries(tree.root)) fs::remove_all(tree.Path(name));
          Prepare();
          tree.File("victim", victimBytes);
          FileAsRead asRead = ReadNow(cfg, held);
          SaveResult saved = SaveAsItChanges(cfg, bak, Change{way.kind, step, cfg, marker}, asRead, noExchange);
          ReleaseAsRead(asRead);
          ASSERT_TRUE(change.done);
          EXPECT_EQ(ReadBytes(tree.Path("victim")), victimBytes);
          bool aside = way.kind == Change::linkedOver || way.kind == Change::directoryOver;
          if (aside && noExchange) {
            EXPECT_EQ(saved.error, dosAccessDenied);
            EXPECT_TRUE(saved.changedOnDisk) << saved.failure;
            EXPECT_EQ(ReadBytes(bak), olderBackup);
            EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "victim"}));
            continue;
          }
          ASSERT_EQ(saved.error, 0) << saved.failure;
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cfg)));
          EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
          // Put aside before the save looked, the version read is gone unless the reader held it.
          bool readGone = aside && step == stepLocked && !held;
          EXPECT_EQ(ReadBytes(bak), readGone ? olderBackup : earlierBytes);
          std::set<std::string> names = {"ZORV.BAK", "ZORV.CFG", "victim"};
          const std::string kept = tree.Path("ZORV.B01");
          if (aside) {
            EXPECT_EQ(saved.allKept, std::vector<std::string>{kept});
            if (way.kind == Change::linkedOver) {
              EXPECT_TRUE(fs::is_symlink(kept));
              EXPECT_EQ(fs::read_symlink(kept), "victim");
            } else {
              EXPECT_TRUE(fs::is_directory(kept));
              EXPECT_EQ(ReadBytes(kept + "/marker"), marker);
            }
            names.insert("ZORV.B01");
          } else {
            EXPECT_TRUE(saved.allKept.empty());
          }
          EXPECT_EQ(Entries(tree.root), names);
          struct stat st;
          ASSERT_EQ(stat(cfg.c_str(), &st), 0);
          if (!readGone) { EXPECT_EQ(st.st_mode & 07777, way.kind == Change::modeChanged ? 0640u : 0600u); }
          if (way.kind == Change::groupChanged) { EXPECT_EQ(st.st_gid, 65534u); }
        }
      }
    }
    // The file the swap takes out changed a moment before: the result carries that too.
    SCOPED_TRACE(std::string("the file swapped out made 0640") + (noExchange ? ", no swap" : ""));
    for (const std::string& name : Entries(tree.root)) fs::remove_all(tree.Path(name));
    Prepare();
    FileAsRead asRead = ReadNow(cfg);
    SaveResult saved = SaveAsItChanges(cfg, bak, Change{Change::cameOutChanged, stepReplaced, cfg, ""}, asRead,
                                       noExchange);
    ASSERT_TRUE(change.done);
    ASSERT_EQ(saved.error, 0) << saved.failure;
    EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
    EXPECT_EQ(ModeOf(cfg), 0640u);
    EXPECT_EQ(ReadBytes(bak), earlierBytes);
  }
}

// The target's directory renamed away and another put in its place, holding another version,
// at any step of the save, also just after the swap: nothing is saved, neither directory
// written, in place neither (refused: the caller keeps its values); the
// next save goes into the directory now at the path, keeping the other version there and
// the version read, which the reader holds, as the backup. Done before the save begins, the
// save goes there at once.
namespace moving {
std::string dir, moved, other;
SaveStep at = stepNone;
void Move(SaveStep step) {
  if (step != at) return;
  at = stepNone;
  fs::rename(dir, moved);
  fs::create_directory(dir);
  std::ofstream(dir + "/ZORV.CFG", std::ios::binary) << other;
}
} // namespace moving

TEST_F(SaveSafety, TheDirectoryReplacedAtAnyStepSavesNothingThere) {
  moving::dir = tree.Path("d");
  moving::moved = tree.Path("d.old");
  moving::other = "; another program's, in the directory now at the path\r\n";
  const std::string target = moving::dir + "/ZORV.CFG", backup = moving::dir + "/ZORV.BAK";
  const std::vector<SaveStep> replacing = {stepNone,       stepLocked,       stepChecked,       stepNewWritten,
                                           stepNewFlushed, stepNewNamed,     stepBackupLinked,  stepBackupInPlace,
                                           stepSwapDue,    stepReplaced};
  // Without the swap nothing can be undone after the rename: moved from the last look on, the
  // result is in the moved directory (the caller names it).
  const std::vector<SaveStep> renaming(replacing.begin(), replacing.end() - 2);
  const std::vector<SaveStep> inPlace = {stepNone, stepLocked, stepChecked, stepInPlaceBackedUp};
  enum Way { replacingWay, renamingWay, inPlaceWay };
  for (Way way : {replacingWay, renamingWay, inPlaceWay}) {
    bool keepingOwner = way == inPlaceWay;
    for (SaveStep step : way == replacingWay ? replacing : way == renamingWay ? renaming : inPlace) {
      SCOPED_TRACE(std::string(way == replacingWay ? "replacing" : way == renamingWay ? "replacing, no swap" :
                                                                                         "in place, keeping the owner") +
                   ", moved at step " + std::to_string(int(step)));
      fs::remove_all(moving::dir);
      fs::remove_all(moving::moved);
      fs::create_directory(moving::dir);
      Rewrite(target, earlierBytes);
      Rewrite(backup, olderBackup);
      FileAsRead asRead = ReadNow(target, true);
      moving::at = step;
      if (step == stepNone) moving::Move(stepNone);
      fileFaults = FileFaults{};
      fileFaults.ownerNotCarried = keepingOwner;
      fileFaults.noExchange = way == renamingWay;
      fileFaults.atStep = moving::Move;
      SaveResult first = SaveLines(target, backup, newLines, &asRead);
      if (step != stepNone) {
        EXPECT_EQ(first.error, dosAccessDenied);
        EXPECT_TRUE(first.changedOnDisk) << first.failure;
        EXPECT_NE(first.failure.find("directory of " + target + " was moved"), std::string::npos) << first.failure;
        EXPECT_EQ(Entries(moving::moved), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
        EXPECT_EQ(ReadBytes(moving::moved + "/ZORV.CFG"), earlierBytes);
        EXPECT_EQ(ReadBytes(moving::moved + "/ZORV.BAK"), olderBackup);
        EXPECT_EQ(Entries(moving::dir), (std::set<std::string>{"ZORV.CFG"}));
        // Pressed again: into the directory at the path.
        first = SaveLines(target, backup, newLines, &asRead);
      }
      fileFaults = FileFaults{};
      ReleaseAsRead(asRead);
      ASSERT_EQ(first.error, 0) << first.failure;
      EXPECT_TRUE(first.savedIn.empty());
      EXPECT_EQ(ReadBytes(target), NewBytes(newLines));
      EXPECT_EQ(ReadBytes(backup), earlierBytes);
      EXPECT_EQ(first.allKept, std::vector<std::string>{moving::dir + "/ZORV.B01"});
      EXPECT_EQ(ReadBytes(moving::dir + "/ZORV.B01"), moving::other);
      EXPECT_EQ(ReadBytes(moving::moved + "/ZORV.CFG"), earlierBytes);
    }
  }
}

// A symbolic link in the file's place where a file was read, not through a link, is another
// program's since the read: not followed, it is kept aside, the file it names untouched (also
// where the file read had a second name, which would have been saved in place). A file read
// through a link of the user's is saved through it, the link kept.
TEST_F(SaveSafety, OnlyALinkTheFileWasReadThroughIsFollowed) {
  const std::string victimBytes = "; a file the link names\r\n";
  for (bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "the file with a second name" : "one name");
    for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
    Prepare();
    if (secondName) fs::create_hard_link(cfg, tree.Path("zorv.lnk"));
    tree.File("victim", victimBytes);
    FileAsRead asRead = ReadNow(cfg);
    fs::create_symlink("victim", tree.Path("ZORV.NEW"));
    fs::rename(tree.Path("ZORV.NEW"), cfg);
    SaveResult saved = SaveLines(cfg, bak, 2, &asRead);
    ASSERT_EQ(saved.error, 0) << saved.failure;
    EXPECT_EQ(ReadBytes(tree.Path("victim")), victimBytes);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cfg)));
    EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
    EXPECT_EQ(saved.allKept, std::vector<std::string>{tree.Path("ZORV.B01")});
    EXPECT_EQ(fs::read_symlink(tree.Path("ZORV.B01")), "victim");
  }
  // Read through the link: followed.
  for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
  tree.File("real.cfg", earlierBytes);
  fs::create_symlink("real.cfg", cfg);
  FileAsRead asRead = ReadNow(cfg);
  EXPECT_TRUE(asRead.throughLink);
  SaveResult saved = SaveLines(cfg, tree.Path("real.bak"), 2, &asRead);
  ASSERT_EQ(saved.error, 0) << saved.failure;
  EXPECT_TRUE(fs::is_symlink(cfg));
  EXPECT_EQ(ReadBytes(tree.Path("real.cfg")), NewBytes(2));
  EXPECT_TRUE(saved.allKept.empty());
}

// A ZORV.CFG with more than one name keeps every name naming the saved file: it is rewritten
// in place after a complete backup, a second name beside it or in another directory, where
// the directory takes new files (the backup a new copy) and where it takes none (into the
// backup there). A backup that is a second name of ZORV.CFG, as a save stopped before its
// swap leaves it, is no name of the user's: the file is replaced as usual.
TEST_F(SaveSafety, HardLinksKeepNamingTheSavedFile) {
  tree.Dir("elsewhere");
  struct Case {
    const char* what;
    std::string otherName; // "" : the backup is the second name
    bool closedDirectory;
  } cases[] = {
      {"a second name beside it", tree.Path("zorv.lnk"), false},
      {"a second name in another directory", tree.Path("elsewhere/ZORV.CFG"), false},
      {"a second name, the directory closed", tree.Path("zorv.lnk"), true},
      {"the backup a second name of it", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Entries(tree.root))
      if (name != "elsewhere") fs::remove(tree.Path(name));
    fs::remove(tree.Path("elsewhere/ZORV.CFG"));
    Prepare();
    if (c.otherName.empty()) {
      fs::remove(bak);
      fs::create_hard_link(cfg, bak);
    } else {
      fs::create_hard_link(cfg, c.otherName);
    }
    struct stat before, after;
    ASSERT_EQ(stat(cfg.c_str(), &before), 0);
    fileFaults = FileFaults{};
    if (c.closedDirectory) {
      fileFaults.failCreate = 1;
      fileFaults.createErrno = EACCES;
    }
    SaveResult saved = SaveLines(cfg, bak, newLines, nullptr);
    ASSERT_EQ(saved.error, 0) << saved.failure;
    ASSERT_EQ(stat(cfg.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
    EXPECT_EQ(ReadBytes(bak), earlierBytes);
    EXPECT_TRUE(TwoFiles(cfg, bak));
    EXPECT_EQ(ModeOf(cfg), 0600u);
    if (c.otherName.empty()) {
      EXPECT_NE(after.st_ino, before.st_ino); // replaced
      EXPECT_EQ(after.st_nlink, 1u);
    } else {
      EXPECT_EQ(after.st_ino, before.st_ino); // rewritten in place
      EXPECT_EQ(after.st_nlink, 2u);
      EXPECT_EQ(ReadBytes(c.otherName), NewBytes(newLines));
    }
  }
}

// With ZORV.B01 to ZORV.B99 all taken, a save that would keep another program's version
// saves nothing and says so (the caller's box): a change since the read, found when the
// save begins; the last free name taken just before the swap, when another program puts a
// version in place too (the swap undone); in place. A save with nothing to keep goes on.
TEST_F(SaveSafety, NoFreeNumberedNameSavesNothing) {
  const std::string other = "; saved by another program meanwhile\r\n";
  auto takeNames = [&](int upTo) {
    for (int n = 1; n <= upTo; ++n) tree.File(NumberedName("ZORV.B", n), "kept " + std::to_string(n));
  };
  struct Case {
    const char* what;
    bool changedSinceRead;
    bool lastNameTakenAtSwap; // 98 taken; the 99th, and another version, come just before the swap
    bool keepingOwner;
    bool saved;
    bool removedSinceRead = false; // nothing comes out of the swap then
  } cases[] = {
      {"nothing to keep", false, false, false, true},
      {"removed since the read: nothing to keep", false, false, false, true, true},
      {"changed since the read", true, false, false, false},
      {"the last name taken just before the swap", false, true, false, false},
      {"in place, changed since the read", true, false, true, false},
  };
  for (bool noExchange : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (noExchange ? ", no swap" : ""));
    for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
    Prepare();
    takeNames(c.lastNameTakenAtSwap ? 98 : 99);
    FileAsRead asRead = ReadNow(cfg);
    if (c.changedSinceRead) std::ofstream(cfg, std::ios::binary) << other;
    if (c.removedSinceRead) fs::remove(cfg);
    fileFaults = FileFaults{};
    fileFaults.ownerNotCarried = c.keepingOwner;
    fileFaults.noExchange = noExchange;
    static std::string* otherBytes;
    otherBytes = const_cast<std::string*>(&other);
    static TempTree* where;
    where = &tree;
    // Whether another program looking at any step would have found the edits in ZORV.CFG.
    static bool editsShown, takeLastName;
    editsShown = false;
    takeLastName = c.lastNameTakenAtSwap;
    fileFaults.atStep = [](SaveStep step) {
      if (ReadBytes(where->Path("ZORV.CFG")) == NewBytes(newLines)) editsShown = true;
      if (step != stepSwapDue || !takeLastName) return;
      where->File("ZORV.B99", "kept 99");
      where->File("other.new", *otherBytes);
      fs::rename(where->Path("other.new"), where->Path("ZORV.CFG"));
    };
    SaveResult result = SaveLines(cfg, bak, newLines, &asRead);
    fileFaults.atStep = nullptr;
    std::set<std::string> names = Entries(tree.root);
    if (c.saved) {
      ASSERT_EQ(result.error, 0) << result.failure;
      EXPECT_EQ(ReadBytes(cfg), NewBytes(newLines));
      EXPECT_EQ(ReadBytes(bak), c.removedSinceRead ? olderBackup : earlierBytes); // removed: not held
      EXPECT_EQ(names.size(), 101u);
      continue;
    }
    EXPECT_EQ(result.error, dosAccessDenied);
    EXPECT_TRUE(result.noFreeName);
    // Found before the swap, the refusal comes before ZORV.CFG ever holds the edits (taken
    // after that look, the swap shows them until it is undone).
    if (!c.lastNameTakenAtSwap) {
      EXPECT_FALSE(editsShown);
    }
    EXPECT_FALSE(result.changedOnDisk);
    EXPECT_NE(result.failure.find(tree.Path("ZORV.B01") + " to "), std::string::npos) << result.failure;
    EXPECT_EQ(ReadBytes(cfg), other);
    EXPECT_EQ(ReadBytes(bak), olderBackup);
    EXPECT_EQ(names.size(), 101u); // ZORV.CFG, ZORV.BAK and the 99: no name of the save's
    EXPECT_EQ(ReadBytes(tree.Path("ZORV.B99")), "kept 99");
  }
}

// What killed saves had swapped out of ZORV.CFG's place is kept once: a version whose bytes
// are already kept (as ZORV.CFG, ZORV.BAK, a ZORV.Bnn or another such name) is not kept again,
// a link swapped out is kept too; and many saves killed just after the swap, where the backup
// is a copy (so that what came out has no other name), leave no ZORV.Bnn at all.
TEST_F(SaveSafety, RescuedVersionsAreKeptOnce) {
  Prepare();
  tree.File("ZORV.B01", "; kept already\r\n");
  const std::string gone = std::to_string(GonePid()), stem = ".ZORV.CFG.~" + gone + ".";
  tree.File(stem + "0.x", earlierBytes);            // the same as ZORV.CFG
  tree.File(stem + "1.x", olderBackup);             // the same as ZORV.BAK
  tree.File(stem + "2.x", "; kept already\r\n");    // the same as ZORV.B01
  tree.File(stem + "3.x", "; version A\r\n");
  tree.File(stem + "4.x", "; version A\r\n");       // the same as the one before it
  fs::create_symlink("elsewhere", tree.Path(stem + "5.x"));
  SaveResult saved = SaveLines(cfg, bak, 2);
  ASSERT_EQ(saved.error, 0) << saved.failure;
  EXPECT_EQ(saved.rescued, (std::vector<std::string>{tree.Path("ZORV.B02"), tree.Path("ZORV.B03")}));
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.B02")), "; version A\r\n");
  EXPECT_EQ(fs::read_symlink(tree.Path("ZORV.B03")), "elsewhere");
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.B01", "ZORV.B02", "ZORV.B03", "ZORV.BAK", "ZORV.CFG"}));

  for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
  Prepare();
  for (int kill = 0; kill < 5; ++kill) {
    fileFaults = FileFaults{};
    fileFaults.failCreate = 4; // the backup's link: a copy instead
    fileFaults.createErrno = EXDEV;
    fileFaults.stopAt = stepReplaced;
    ASSERT_EQ(SaveLines(cfg, bak, 10 + kill).stoppedAt, stepReplaced);
    LeftByAGoneProcess(tree);
  }
  fileFaults = FileFaults{};
  saved = SaveLines(cfg, bak, 3);
  ASSERT_EQ(saved.error, 0) << saved.failure;
  EXPECT_TRUE(saved.rescued.empty());
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
  EXPECT_EQ(ReadBytes(bak), NewBytes(14));
}

TEST_F(SaveSafety, LinksAndPermissions) {
  const bool root = geteuid() == 0;
  const std::string victimBytes = "; a file of someone else's\r\n";
  struct Case {
    const char* what;
    bool inPlace;
    void (*plant)(const TempTree& tree); // after the target, backup and victim are made
    int error;                           // 0: saved
    const char* failureWords;            // in the failure, when refused
    bool needsRoot = false;
  } cases[] = {
      {"backup a symlink to another file", false,
       [](const TempTree& t) { fs::remove(t.Path("ZORV.BAK")); fs::create_symlink("victim", t.Path("ZORV.BAK")); },
       0, ""},
      {"backup a hard link of another file", false,
       [](const TempTree& t) { fs::remove(t.Path("ZORV.BAK")); fs::create_hard_link(t.Path("victim"), t.Path("ZORV.BAK")); },
       0, ""},
      {"in place, backup a symlink", true,
       [](const TempTree& t) { fs::remove(t.Path("ZORV.BAK")); fs::create_symlink("victim", t.Path("ZORV.BAK")); },
       dosAccessDenied, "symbolic link"},
      {"in place, backup a hard link", true,
       [](const TempTree& t) { fs::remove(t.Path("ZORV.BAK")); fs::create_hard_link(t.Path("victim"), t.Path("ZORV.BAK")); },
       dosAccessDenied, "other names"},
      {"in place, backup readable by more users", true,
       [](const TempTree& t) { chmod(t.Path("ZORV.BAK").c_str(), 0644); }, dosAccessDenied, "more users"},
      {"in place, backup of another user", true,
       [](const TempTree& t) { ASSERT_EQ(chown(t.Path("ZORV.BAK").c_str(), 65534, 65534), 0); },
       dosAccessDenied, "another user", true},
      {"in place, a backup of our own", true, [](const TempTree&) {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue; // giving a file away takes root
    for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
    Prepare();
    tree.File("victim", victimBytes);
    chmod(tree.Path("victim").c_str(), 0640);
    c.plant(tree);
    fileFaults = FileFaults{};
    if (c.inPlace) {
      fileFaults.failCreate = 1;
      fileFaults.createErrno = EACCES;
    }
    SaveResult result = SaveLines(cfg, bak, 2);
    EXPECT_EQ(result.error, c.error) << result.failure;
    // Whatever happens, the other file keeps its bytes and its mode.
    EXPECT_EQ(ReadBytes(tree.Path("victim")), victimBytes);
    EXPECT_EQ(ModeOf(tree.Path("victim")), 0640u);
    if (c.error == 0) {
      EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
      EXPECT_EQ(ReadBytes(bak), earlierBytes);
      EXPECT_EQ(ModeOf(cfg), 0600u);
      struct stat st;
      ASSERT_EQ(lstat(bak.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
    } else {
      EXPECT_NE(result.failure.find(c.failureWords), std::string::npos) << result.failure;
      EXPECT_NE(result.failure.find(bak), std::string::npos) << result.failure; // it names the backup
      EXPECT_EQ(ReadBytes(cfg), earlierBytes);
    }
  }

}

// A directory that really takes no new file; root creates files anywhere, so root runs
// these as nobody.
TEST_F(SaveSafety, InPlaceInAClosedDirectory) {
  const bool root = geteuid() == 0;
  tree.Dir("closed");
  const std::string dir = tree.Path("closed"), target = dir + "/ZORV.CFG", backup = dir + "/ZORV.BAK";
  struct Case {
    const char* what;
    bool withBackup;
    int error;
  } cases[] = {{"no backup there", false, dosAccessDenied}, {"a backup of our own", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chmod(dir.c_str(), 0755);
    for (const std::string& name : Entries(dir)) fs::remove(dir + "/" + name);
    Rewrite(target, earlierBytes);
    chmod(target.c_str(), 0600);
    if (c.withBackup) {
      Rewrite(backup, olderBackup);
      chmod(backup.c_str(), 0600);
    }
    if (root) {
      chmod(tree.root.c_str(), 0755);
      for (const std::string& p : {dir, target, backup}) lchown(p.c_str(), 65534, 65534);
    }
    chmod(dir.c_str(), 0555);
    SaveResult result;
    {
      if (root) { ASSERT_EQ(seteuid(65534), 0); }
      result = SaveLines(target, backup, 2);
      if (root) { ASSERT_EQ(seteuid(0), 0); }
    }
    EXPECT_EQ(result.error, c.error) << result.failure;
    if (c.error != 0) {
      // The words name the backup that cannot be made, not a failure to write the target.
      EXPECT_NE(result.failure.find("as the backup " + backup), std::string::npos) << result.failure;
      EXPECT_NE(result.failure.find("takes no new file"), std::string::npos) << result.failure;
      EXPECT_EQ(ReadBytes(target), earlierBytes);
      EXPECT_EQ(Entries(dir), (std::set<std::string>{"ZORV.CFG"}));
    } else {
      EXPECT_EQ(ReadBytes(target), NewBytes(2));
      EXPECT_EQ(ReadBytes(backup), earlierBytes);
      EXPECT_EQ(ModeOf(backup), 0600u);
      EXPECT_EQ(Entries(dir), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
    }
  }
  chmod(dir.c_str(), 0755);
}

TEST_F(SaveSafety, APlantedSymlinkInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user takes root";
  tree.Dir("shared");
  tree.Dir("elsewhere");
  chmod(tree.Path("shared").c_str(), 01777);
  tree.File("elsewhere/precious", "; the planter's choice\r\n");
  const std::string shared = tree.Path("shared/ZORV.CFG");
  struct Case {
    const char* what;
    const char* pointsTo;
    uid_t owner;
    bool followed;
  } cases[] = {
      {"planted by another user, to a file", "../elsewhere/precious", 65534, false},
      {"planted by another user, dangling", "../elsewhere/new-file", 65534, false},
      {"our own link", "../elsewhere/precious", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(shared);
    fs::remove(tree.Path("shared/ZORV.BAK"));
    tree.File("elsewhere/precious", "; the planter's choice\r\n");
    fs::create_symlink(c.pointsTo, shared);
    ASSERT_EQ(lchown(shared.c_str(), c.owner, c.owner), 0);
    SaveResult result = SaveLines(shared, tree.Path("shared/ZORV.BAK"), 2);
    if (c.followed) {
      EXPECT_EQ(result.error, 0) << result.failure;
      EXPECT_TRUE(fs::is_symlink(shared)); // the link kept, the real file updated
      EXPECT_EQ(ReadBytes(tree.Path("elsewhere/precious")), NewBytes(2));
    } else {
      EXPECT_EQ(result.error, dosAccessDenied);
      EXPECT_NE(result.failure.find("another user in a shared directory"), std::string::npos) << result.failure;
      EXPECT_EQ(ReadBytes(tree.Path("elsewhere/precious")), "; the planter's choice\r\n");
      EXPECT_FALSE(fs::exists(tree.Path("elsewhere/new-file")));
      EXPECT_EQ(Entries(tree.Path("shared")), (std::set<std::string>{"ZORV.CFG"}));
    }
  }
}

TEST_F(SaveSafety, TheNewFileNeverHasMorePermissionThanTheTarget) {
  // Seen at the first moment it has a name, with either way of making it.
  mode_t mask = umask(0);
  for (bool noUnnamed : {false, true}) {
    for (mode_t mode : {0600, 0640, 0604}) {
      SCOPED_TRACE(std::to_string(noUnnamed) + " " + std::to_string(mode));
      for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
      Prepare();
      chmod(cfg.c_str(), mode);
      fileFaults = FileFaults{};
      fileFaults.noUnnamedFiles = noUnnamed;
      // Without unnamed files the name comes with the create; else only before the rename.
      fileFaults.stopAt = noUnnamed ? stepNewWritten : stepNewNamed;
      SaveResult stopped = SaveLines(cfg, bak, 2);
      ASSERT_NE(stopped.stoppedAt, stepNone);
      // One name while it is written without unnamed files; its two names before the swap.
      int seen = 0;
      for (const std::string& name : Entries(tree.root)) {
        if (name.rfind(".ZORV.CFG.~", 0) != 0) continue;
        ++seen;
        EXPECT_EQ(ModeOf(tree.Path(name)), mode);
      }
      EXPECT_EQ(seen, noUnnamed ? 1 : 2);
    }
  }
  umask(mask);
}

TEST_F(SaveSafety, FailuresNameTheFileAndTheCause) {
  struct Case {
    const char* what;
    FileFaults faults;
    int error;
    const char* words;
  } cases[] = {
      {"out of file descriptors", {.failCreate = 1, .createErrno = EMFILE}, dosTooManyOpenFiles, "out of file descriptors"},
      {"a name taken", {.failCreate = 1, .createErrno = EEXIST}, dosAccessDenied, "already taken"},
      {"too many links", {.failCreate = 1, .createErrno = EMLINK}, dosDiskWriteError, "too many names"},
      {"a full disk", {.diskFull = true}, dosDiskWriteError, "the disk is full"},
      // creates: the new file, its two names, then the backup's link
      {"the backup's link", {.failCreate = 4, .createErrno = EIO}, dosDiskWriteError, "as the backup " },
      {"the directory's flush", {.failDirectoryFlush = 1}, dosDiskWriteError, "directory could not be flushed"},
      {"the new file's name", {.failCreate = 2, .createErrno = EIO}, dosDiskWriteError, "cannot name the new"},
      {"the new file's second name", {.failCreate = 3, .createErrno = EIO}, dosDiskWriteError, "cannot name the new"},
      // renames: the backup's, then the swap
      {"the backup's rename", {.failRename = 1}, dosDiskWriteError, "as the backup "},
      {"the swap", {.failRename = 2}, dosDiskWriteError, "cannot replace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    fileFaults = c.faults;
    SaveResult result = SaveLines(cfg, bak, 2);
    EXPECT_EQ(result.error, c.error);
    EXPECT_NE(result.failure.find(cfg), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find(c.words), std::string::npos) << result.failure;
    EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
    // A save that failed before the new file took the target's place leaves the earlier
    // backup as it was, a file of its own.
    if (ReadBytes(cfg) == earlierBytes) {
      EXPECT_EQ(ReadBytes(bak), olderBackup);
      EXPECT_TRUE(TwoFiles(cfg, bak));
    }
  }
}

// A read-only mount: the save says that the file system is read-only, not the file. A
// file system of its own, mounted in a mount namespace of a child process.
TEST(SaveOnAReadOnlyFileSystem, SaysSo) {
  TempTree tree;
  tree.Dir("mount");
  const std::string dir = tree.Path("mount");
  const std::string words = ReportOfChild([&] {
    std::string words = "skip";
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("zorv-test", dir.c_str(), "tmpfs", 0, "size=1m") == 0) {
      std::ofstream(dir + "/ZORV.CFG", std::ios::binary) << "TEMP=C:\\OLD\r\n";
      if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        SaveResult result = SaveLines(dir + "/ZORV.CFG", dir + "/ZORV.BAK", 1);
        words = std::to_string(result.error) + " " + result.failure;
      }
    }
    return words;
  }).report;
  if (words == "skip") GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(words.rfind(std::to_string(dosAccessDenied) + " ", 0), 0u) << words;
  EXPECT_NE(words.find("the file system is read-only"), std::string::npos) << words;
}

// Reading through the buffer: the digest is the same however the file is cut into reads,
// and the lines are the same at every buffer boundary.
TEST(ReadBuffer, LinesAndDigestAcrossBufferBoundaries) {
  TempTree tree;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; text.size() < 300000; ++i) {
    std::string line = std::string(size_t(i % 300), char('a' + i % 26));
    const char* end = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    text += line + end;
    expected.push_back(line.substr(0, 255));
  }
  tree.File("big", text);
  TextFile file;
  std::vector<std::string> lines = ReadLinesOf(file, tree.Path("big"));
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(file.asRead.bytesRead, text.size());
  for (size_t piece : {size_t(1), size_t(7), size_t(31), size_t(32), size_t(33), size_t(65536)}) {
    ContentDigest digest;
    for (size_t at = 0; at < text.size(); at += piece)
      DigestAdd(digest, text.data() + at, std::min(piece, text.size() - at));
    EXPECT_EQ(DigestValue(digest), file.asRead.digest) << piece;
  }
  ContentDigest other;
  std::string changed = text;
  changed[123456] ^= 1;
  DigestAdd(other, changed.data(), changed.size());
  EXPECT_NE(DigestValue(other), file.asRead.digest);
}

// Forty instances that read the same file and then save at once: the lock puts the saves in
// a row, and each save finds the one before it and keeps it, so every instance's version
// is the result, the backup or kept under a name of its own.
TEST_F(SaveSafety, SimultaneousSavesLoseNoVersion) {
  Prepare();
  const int instances = 40;
  FileAsRead asRead = ReadNow(cfg);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int k = 1; k <= instances; ++k) {
    pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char c;
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(SaveLines(cfg, bak, 10 + k, &asRead).error == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]); // all start at once
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> versions;
  for (const std::string& name : Entries(tree.root)) versions.insert(ReadBytes(tree.Path(name)));
  for (int k = 1; k <= instances; ++k) EXPECT_EQ(versions.count(NewBytes(10 + k)), 1u) << k;
  EXPECT_EQ(Entries(tree.root).size(), size_t(instances + 1)); // the result, the backup, 39 kept
}

// Where the file system links no file (across file systems, or not at all), the backup is a
// complete copy; where it cannot swap two names, a version found in the target's place is
// kept as a complete copy. Each with the target's mode.
TEST_F(SaveSafety, WhereNoLinkOrSwapCanBeMadeCopiesServe) {
  const std::string another = "; another program's\r\n";
  struct Case {
    const char* what;
    bool changed;
    FileFaults faults;
  } cases[] = {
      // creates: the new file and its two names, then the link of the earlier file
      {"the backup", false, {.failCreate = 4, .createErrno = EXDEV}},
      {"a changed target kept, no swap", true, {.noExchange = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Entries(tree.root)) fs::remove(tree.Path(name));
    Prepare();
    FileAsRead asRead = ReadNow(cfg);
    if (c.changed) std::ofstream(cfg, std::ios::binary) << another;
    fileFaults = c.faults;
    SaveResult saved = SaveLines(cfg, bak, 2, &asRead);
    ASSERT_EQ(saved.error, 0) << saved.failure;
    EXPECT_EQ(ReadBytes(cfg), NewBytes(2));
    // The version read is the backup while it is to be had; rewritten, the older one stays.
    EXPECT_EQ(ReadBytes(bak), c.changed ? olderBackup : earlierBytes);
    EXPECT_EQ(ModeOf(bak), 0600u);
    std::set<std::string> expected = {"ZORV.BAK", "ZORV.CFG"};
    if (c.changed) {
      expected.insert("ZORV.B01");
      EXPECT_EQ(saved.kept, tree.Path("ZORV.B01"));
      EXPECT_EQ(ReadBytes(tree.Path("ZORV.B01")), another);
      EXPECT_EQ(ModeOf(tree.Path("ZORV.B01")), 0600u);
    }
    EXPECT_EQ(Entries(tree.root), expected);
  }
}

// A sparse file: its holes read as NUL bytes without being read, and a save still tells
// whether the file is the one that was read, inside a hole too.
TEST(ReadBuffer, HolesOfASparseFile) {
  TempTree tree;
  const std::string path = tree.Path("sparse.cfg");
  const off_t hole = off_t(16) << 20;
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "A\r\n", 3, 0), 3);
    ASSERT_EQ(pwrite(fd, "\r\nB\r\n", 5, hole), 5);
    ASSERT_EQ(ftruncate(fd, 2 * hole), 0);
    close(fd);
  }
  TextFile file;
  std::vector<std::string> lines = ReadLinesOf(file, path);
  EXPECT_EQ(IOResult(), 0);
  const std::vector<std::string> expected = {"A", std::string(255, '\0'), "B", std::string(255, '\0')};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(file.asRead.bytesRead, uint64_t(2 * hole));
  // The same bytes written out, without holes: the same digest.
  {
    std::string bytes = ReadBytes(path);
    std::ofstream(tree.Path("dense.cfg"), std::ios::binary) << bytes;
  }
  EXPECT_EQ(ReadNow(tree.Path("dense.cfg")).digest, file.asRead.digest);
  fileFaults = FileFaults{};
  // Unchanged: nothing kept. One byte written into the hole: the other version kept.
  fs::copy_file(path, tree.Path("again.cfg"));
  SaveResult same = SaveLines(path, tree.Path("sparse.bak"), 1, &file.asRead);
  EXPECT_EQ(same.error, 0) << same.failure;
  EXPECT_EQ(same.kept, "");
  FileAsRead read = ReadNow(tree.Path("again.cfg"));
  int fd = open(tree.Path("again.cfg").c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, "x", 1, hole / 2), 1);
  close(fd);
  SaveResult changed = SaveLines(tree.Path("again.cfg"), tree.Path("again.bak"), 1, &read);
  EXPECT_EQ(changed.error, 0) << changed.failure;
  EXPECT_EQ(changed.kept, tree.Path("again.b01"));
}
