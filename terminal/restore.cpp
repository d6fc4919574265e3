// The restore procedure, the held standard error and the signal handlers.
#include "terminal/restore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

volatile sig_atomic_t resizeRequested = 0;
volatile sig_atomic_t resumeRequested = 0;

namespace {

int terminalFd = -1;
termios foundModes;
// Two copies of the undo bytes: a new string goes into the one not in use, then becomes the
// one in use, so that a signal never sees half of it.
char undo[2][1024];
size_t undoLength[2] = {0, 0};
volatile sig_atomic_t undoInUse = 0;
volatile sig_atomic_t restored = 1; // nothing to restore before the set-up

int heldFile = -1;   // where standard error goes while the screen is up
int realStderr = -1; // the standard error that was found
volatile sig_atomic_t holding = 0;

int wakePipe[2] = {-1, -1};

// The file status flags of the terminal's descriptors as found: non-blocking mode is cleared
// for the program's run and put back at the end.
struct HeldFlags {
  int fd = -1;
  int flags = 0;
};
HeldFlags heldFlags[2];
volatile sig_atomic_t flagsHeld = 0;

// A write that stopped part-way may have left a control sequence unfinished on the terminal.
volatile sig_atomic_t outputCut = 0;

constexpr int restoreStallMs = 1000; // the restore waits at most this long for the terminal

volatile sig_atomic_t repliesOwed = 0; // sets of queries whose closing reply has not come
timespec repliesAskedAt{};             // when the last set went out

long MsBetween(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000 + (to.tv_nsec - from.tv_nsec) / 1000000;
}

// Reads what the terminal sends and drops it until every owed set of replies is closed by
// its device attributes reply (ESC [ ? digits and semicolons c), or the wait is over.
// Async-signal-safe.
void DrainOwedReplies(int fd) {
  if (repliesOwed <= 0 || fd < 0) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long left = replyWaitMs - MsBetween(repliesAskedAt, now);
  int matched = 0; // bytes of "ESC [ ?" seen, 3 inside its parameters
  while (repliesOwed > 0 && left > 0) {
    pollfd in = {fd, POLLIN, 0};
    int ready = poll(&in, 1, int(left));
    if (ready < 0 && errno == EINTR) ready = 0;
    if (ready < 0 || (ready > 0 && !(in.revents & POLLIN))) return;
    if (ready > 0) {
      char buffer[256];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
      for (ssize_t i = 0; i < n; ++i) {
        char c = buffer[i];
        if (matched == 3 && ((c >= '0' && c <= '9') || c == ';')) continue;
        if (matched == 3 && c == 'c') {
          repliesOwed = repliesOwed - 1;
          matched = 0;
          continue;
        }
        if (c == '\x1b') matched = 1;
        else if (matched == 1 && c == '[') matched = 2;
        else if (matched == 2 && c == '?') matched = 3;
        else matched = 0;
      }
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    left = replyWaitMs - MsBetween(repliesAskedAt, now);
  }
}

void WriteAll(int fd, const char* bytes, size_t length) { WriteAllBytes(fd, bytes, length, restoreStallMs); }

void PutBackFileFlagsAtExit() { PutBackFileFlags(); }

void Wake() {
  if (wakePipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(wakePipe[1], &b, 1);
    (void)ignored;
  }
}

void Catch(int sig, void (*handler)(int));

// Whether the program leads its session (a terminal's own command, setsid): taken at the
// set-up, since it does not change.
bool sessionLeader = false;

// The signal taken as the kernel takes it by default, from inside its handler: its default
// action back, the signal let through, raised. Gives the set of it, to block it again.
sigset_t RaiseAsByDefault(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  return set;
}

void EndBySignal(int sig) {
  int saved = errno;
  RestoreTerminal();
  PutBackFileFlags();
  RaiseAsByDefault(sig);
  errno = saved;
  _exit(128 + sig); // only if the signal did not end the process
}

void OnSuspend(int) {
  // A session leader's process group is orphaned: no shell will ever resume it, and the
  // kernel would discard the stop, so nothing happens at all.
  if (sessionLeader) return;
  int saved = errno;
  bool wasSetUp = !TerminalRestored();
  RestoreTerminal();
  PutBackFileFlags(); // the shell gets the terminal as it left it
  // The stop itself by SIGTSTP as the kernel takes it: it stops the program here until
  // SIGCONT, except in an orphaned process group (its shell gone), where it is discarded and
  // the program goes on, set up again. SIGSTOP would stop it there for ever.
  sigset_t set = RaiseAsByDefault(SIGTSTP);
  sigprocmask(SIG_BLOCK, &set, nullptr); // as it was in this handler, until it returns
  Catch(SIGTSTP, OnSuspend);
  if (wasSetUp) {
    resumeRequested = 1;
    Wake();
  }
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  resumeRequested = 1;
  Wake();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  resizeRequested = 1;
  Wake();
  errno = saved;
}

void Catch(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

} // namespace

void PrepareTerminalRestore(int fd, const termios& found, const std::string& undoBytes) {
  terminalFd = fd;
  foundModes = found;
  SetRestoreBytes(undoBytes);
}

void SetRestoreBytes(const std::string& undoBytes) {
  int next = 1 - undoInUse;
  undoLength[next] = undoBytes.size() < sizeof undo[next] ? undoBytes.size() : sizeof undo[next];
  std::memcpy(undo[next], undoBytes.data(), undoLength[next]);
  undoInUse = next;
}

void MarkTerminalSetUp() { restored = 0; }

void RepliesAsked() {
  clock_gettime(CLOCK_MONOTONIC, &repliesAskedAt);
  repliesOwed = repliesOwed + 1;
}

void RepliesAnswered() {
  if (repliesOwed > 0) repliesOwed = repliesOwed - 1;
}

int RepliesOwed() { return repliesOwed; }

int RepliesWaitLeftMs() {
  if (repliesOwed <= 0) return 0;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long left = replyWaitMs - MsBetween(repliesAskedAt, now);
  return left > 0 ? int(left) : 0;
}
bool TerminalRestored() { return restored != 0; }

void RestoreTerminal() {
  if (restored) return;
  restored = 1;
  if (terminalFd >= 0) {
    int inUse = undoInUse;
    // CAN ends a control sequence that a failed write left unfinished, so that the
    // terminal reads the restore from its first byte.
    if (outputCut) {
      outputCut = 0;
      WriteAll(terminalFd, "\x18", 1);
    }
    WriteAll(terminalFd, undo[inUse], undoLength[inUse]);
    // Still in raw mode: replies that come now are neither echoed nor left for the shell.
    DrainOwedReplies(terminalFd);
    tcsetattr(terminalFd, TCSADRAIN, &foundModes);
  }
  ReleaseStandardError();
}

bool WriteAllBytes(int fd, const char* bytes, size_t length, int stallMs) {
  timespec lastProgress;
  clock_gettime(CLOCK_MONOTONIC, &lastProgress);
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= size_t(n);
      clock_gettime(CLOCK_MONOTONIC, &lastProgress);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Non-blocking (another program on the terminal may set that at any time): wait
      // until the terminal takes more, as long as it keeps taking some.
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long waited = (now.tv_sec - lastProgress.tv_sec) * 1000 + (now.tv_nsec - lastProgress.tv_nsec) / 1000000;
      if (stallMs < 0 || waited < stallMs) {
        pollfd out = {fd, POLLOUT, 0};
        int ready = poll(&out, 1, stallMs < 0 ? -1 : int(stallMs - waited));
        if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(out.revents & POLLOUT)) break;
        continue;
      }
    }
    break;
  }
  if (length == 0) return true;
  outputCut = 1;
  return false;
}

void HoldBlockingMode(int inFd, int outFd) {
  if (flagsHeld) return;
  int fds[2] = {inFd, outFd};
  for (int i = 0; i < 2; ++i) {
    heldFlags[i].fd = -1;
    int flags = fcntl(fds[i], F_GETFL);
    if (flags < 0) continue;
    heldFlags[i].fd = fds[i];
    heldFlags[i].flags = flags;
  }
  // Both may be one open file description: its flags are taken before either is changed.
  for (const HeldFlags& held : heldFlags)
    if (held.fd >= 0 && (held.flags & O_NONBLOCK)) fcntl(held.fd, F_SETFL, held.flags & ~O_NONBLOCK);
  static bool atExit = false;
  if (!atExit) atExit = std::atexit(PutBackFileFlagsAtExit) == 0;
  flagsHeld = 1;
}

void PutBackFileFlags() {
  if (!flagsHeld) return;
  flagsHeld = 0;
  for (HeldFlags& held : heldFlags)
    if (held.fd >= 0) fcntl(held.fd, F_SETFL, held.flags);
}

void HoldStandardError() {
  if (holding) return;
  if (heldFile < 0) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zorvcfg-stderr-XXXXXX";
    heldFile = mkostemp(pattern.data(), O_CLOEXEC);
    if (heldFile < 0) return; // nowhere to hold it: standard error stays as it is
    unlink(pattern.c_str());
    realStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (realStderr < 0) {
      close(heldFile);
      heldFile = -1;
      return;
    }
  }
  if (ftruncate(heldFile, 0) != 0 || lseek(heldFile, 0, SEEK_SET) < 0) return;
  if (dup2(heldFile, 2) < 0) return;
  holding = 1;
}

void ReleaseStandardError() {
  if (!holding) return;
  holding = 0;
  dup2(realStderr, 2);
  if (lseek(heldFile, 0, SEEK_SET) < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(heldFile, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(2, buffer, size_t(n));
  }
}

void InstallTerminalSignals() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
    Catch(sig, EndBySignal);
  sessionLeader = getsid(0) == getpid();
  Catch(SIGTSTP, OnSuspend);
  Catch(SIGCONT, OnContinue);
  Catch(SIGWINCH, OnResize);
}

int TerminalWakeFd() { return wakePipe[0]; }

void DrainTerminalWake() {
  if (wakePipe[0] < 0) return;
  char buffer[64];
  while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}
