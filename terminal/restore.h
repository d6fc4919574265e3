#pragma once
// The one way back to the terminal as it was found, for every end of the program: the
// normal end, the fatal messages, the run-time errors, and the signals that end it. It is
// safe in a signal handler: a byte string prepared beforehand is written with write(2),
// then the saved terminal modes are put back. While the screen is up, standard error is
// held in a file and shown after the restore, so that no stray message tears the screen.
#include <csignal>
#include <string>
#include <termios.h>

// Records what the restore puts back: the terminal's modes on fd as they were found, and
// the bytes that undo the screen's set-up (keyboard and mouse modes off, cursor shown in
// its default shape, normal screen).
void PrepareTerminalRestore(int fd, const termios& found, const std::string& undoBytes);
// New undo bytes (the terminal's size changed); safe while a signal may come.
void SetRestoreBytes(const std::string& undoBytes);
// The screen is set up (again): the next restore has work to do.
void MarkTerminalSetUp();
bool TerminalRestored();
// Puts the terminal back; idempotent and async-signal-safe. When the terminal still owes
// replies to queries (see RepliesAsked), what it sends is taken in and dropped until its
// device attributes reply, which closes each set of replies, so that none of it reaches the
// shell; for at most replyWaitMs after the queries went out, so that a terminal that
// answers nothing costs an end no more than that, and once that time is past nothing.
void RestoreTerminal();

// The replies the terminal owes: each set of queries ends with a device attributes request,
// and the set is answered once its reply has come. RepliesAsked counts a set sent now,
// RepliesAnswered one whose closing reply has come (also taken in by the restore).
constexpr int replyWaitMs = 2000;
void RepliesAsked();
void RepliesAnswered();
int RepliesOwed();
// Milliseconds left of the wait for owed replies (0 when none is owed or the wait is over).
int RepliesWaitLeftMs();

// Writes all of bytes to fd, also when it is non-blocking: on EAGAIN it waits until the
// terminal takes more, and gives up when it has taken nothing for stallMs (-1: never).
// Returns false when not all was written; the next restore then starts by cancelling
// whatever control sequence was left unfinished. Async-signal-safe.
bool WriteAllBytes(int fd, const char* bytes, size_t length, int stallMs);

// Clears non-blocking mode on the terminal's descriptors for the program's run, keeping
// their flags as found; PutBackFileFlags (at the ends by signal, at a stop, and at exit)
// puts them back. Called again after a stop, it takes the flags as they are then.
void HoldBlockingMode(int inFd, int outFd);
void PutBackFileFlags(); // async-signal-safe

// Holds standard error in a temporary file until ReleaseStandardError (which the restore
// also does) writes what was held to the real standard error.
void HoldStandardError();
void ReleaseStandardError();

// Signals: the ends (SIGTERM, SIGHUP, SIGQUIT, SIGINT and the crash signals) restore the
// terminal and end the program by the same signal (exit status 128 + its number); SIGTSTP
// restores, stops, and on SIGCONT asks for the set-up again (where the process group is
// orphaned, no shell being there to resume it, it does not stop: a session leader ignores
// SIGTSTP, and elsewhere the kernel discards the stop and the set-up is asked for at once);
// SIGWINCH asks for a redraw.
// Both requests are flags for the main flow, which is woken through wakeFd.
void InstallTerminalSignals();
extern volatile sig_atomic_t resizeRequested;
extern volatile sig_atomic_t resumeRequested;
int TerminalWakeFd();    // readable after a signal asked for something
void DrainTerminalWake();
