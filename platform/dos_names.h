#pragma once
// The names DOS knows the files of a mounted host directory by, as DOSBox 0.74-3 gives them:
// a host name that is a valid 8.3 name is its own DOS name in upper case; any other name (too
// long, a blank in it, or one whose upper case an earlier entry has taken) gets a short name
// of at most six letters, "~" and a number, and an extension of at most three letters
// ("my modules" is MYMODU~1, "readme.text" README~1.TEX). The numbers follow the order in
// which the host lists the directory, as DOSBox reads it: each name the next free number of
// the names with its first six letters.
#include <string>
#include <string_view>
#include <vector>

// The DOS name of each host name, for the names in the order the host lists them ("." and
// ".." are left out of the numbering and named as they are).
std::vector<std::string> DosNamesInOrder(const std::vector<std::string>& hostNames);
// A name of a path as DOS reads it: upper case, the name cut to 8 characters and the
// extension (up to a second dot) to 3; "LONGDIRECTORY" is LONGDIRE, "ARJ.EXEC" ARJ.EXE.
std::string DosComponentName(std::string_view component);
// Whether a host name is a valid 8.3 name, which DOS knows by itself.
bool IsShortHostName(std::string_view name);

// The entries of a host directory with their DOS names, in the order the host lists them;
// empty when the directory cannot be read.
struct DosNamedEntry {
  std::string host;
  std::string dos;
};
std::vector<DosNamedEntry> DosNamesOfDirectory(const std::string& directory);
