#pragma once
// The fault injection of the file layer: a file system (platform/file_system.h) that makes
// the Nth operation at a fault point fail with the given errno, writes short, stops a save
// dead at a step, as a kill would, or has another program change the target there. A program
// that links it runs on it from its start (the unit tests), with no fault until one is set
// in fileFaults; putting the program's state back to its start clears them.
#include <cerrno>

#include "platform/save.h"

// Counted from 1; 0 means never. diskFull makes every write fail with ENOSPC.
struct FileFaults {
  // the save
  int failCreate = 0, failWrite = 0, failFlush = 0, failClose = 0, failRename = 0;
  int failDirectoryFlush = 0;
  bool diskFull = false;
  bool noUnnamedFiles = false; // as on a file system without O_TMPFILE
  int createErrno = EIO; // errno of an injected create failure (EACCES: a closed directory)
  SaveStep stopAt = stepNone;
  int creates = 0, writes = 0, flushes = 0, closes = 0, renames = 0, directoryFlushes = 0;
  // reading text files
  int failOpen = 0, failStat = 0, failRead = 0, failReadClose = 0;
  int readErrno = EIO;
  int opens = 0, stats = 0, reads = 0, readCloses = 0;
  // more of the save
  bool noExchange = false;     // as on a file system that cannot swap two names in one step
  bool ownerNotCarried = false; // as where a new file cannot have the target's owner
  int shortWrite = 0;          // the Nth write writes only part of its bytes
  int failCut = 0, cuts = 0;   // cutting a file to its length
  int failAttributeCopy = 0, attributeCopies = 0; // giving a new file an attribute
  // The put-back of a failed save in place, counted apart so that it can fail after the
  // failure that started it.
  int failPutBackWrite = 0, shortPutBackWrite = 0, failPutBackCut = 0, failPutBackFlush = 0;
  int putBackWrites = 0, putBackCuts = 0, putBackFlushes = 0;
  // Run at each step of a save, before a stop there: tests change the target as another
  // program would.
  void (*atStep)(SaveStep step) = nullptr;
};
extern FileFaults fileFaults;
