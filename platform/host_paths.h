#pragma once
// Host paths taken apart and put together as text, without a look at the disk.
#include <string>
#include <string_view>

// The directory of path: "." for a bare name, "/" for a name in the root.
std::string DirectoryPart(const std::string& path);
// The last name of path (all of it where it has no '/').
std::string BasePart(const std::string& path);
// name in directory. "" stands for the current directory, so that relative paths stay
// relative; any other directory is kept as spelt ("." gives "./name").
std::string JoinPath(const std::string& directory, std::string_view name);
// As JoinPath, but "." (what DirectoryPart gives for a bare name) stands for the current
// directory too: a bare name taken apart and put together again stays bare.
std::string JoinPathOmittingDot(const std::string& directory, std::string_view name);
