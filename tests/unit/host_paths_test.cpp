// Host paths as text: the directory and the last name of a path, and a name joined to a
// directory, where the DOS layer keeps "." as spelt and the save drops it.
#include "platform/host_paths.h"

#include <gtest/gtest.h>

#include <string>

TEST(HostPaths, DirectoryAndBaseParts) {
  struct Case { std::string path, directory, base; };
  const Case cases[] = {
      {"ZORV.CFG", ".", "ZORV.CFG"},
      {"/ZORV.CFG", "/", "ZORV.CFG"},
      {"dos/zorv/ZORV.CFG", "dos/zorv", "ZORV.CFG"},
      {"/home/u/ZORV.CFG", "/home/u", "ZORV.CFG"},
      {"dos//ZORV.CFG", "dos/", "ZORV.CFG"},
      {"dos/", "dos", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << '"' << c.path << '"';
    EXPECT_EQ(BasePart(c.path), c.base) << '"' << c.path << '"';
  }
}

TEST(HostPaths, JoinPath) {
  struct Case { std::string directory, name, joined; };
  const Case cases[] = {
      {"", "ZORV.CFG", "ZORV.CFG"},
      {".", "ZORV.CFG", "./ZORV.CFG"},
      {"/", "ZORV.CFG", "/ZORV.CFG"},
      {"dos", "ZORV.CFG", "dos/ZORV.CFG"},
      {"dos/", "ZORV.CFG", "dos/ZORV.CFG"},
      {"./dos", "ZORV.CFG", "./dos/ZORV.CFG"},
      {"..", "ZORV.CFG", "../ZORV.CFG"},
      {"dos", "", "dos/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.directory, c.name), c.joined) << '"' << c.directory << "\" \"" << c.name << '"';
    // The two differ on "." alone, which the save drops.
    EXPECT_EQ(JoinPathOmittingDot(c.directory, c.name), c.directory == "." ? c.name : c.joined)
        << '"' << c.directory << "\" \"" << c.name << '"';
  }
}

TEST(HostPaths, ABareNameTakenApartComesBackBare) {
  for (std::string path : {"ZORV.CFG", "/ZORV.CFG", "dos/ZORV.CFG", "/home/u/ZORV.CFG"})
    EXPECT_EQ(JoinPathOmittingDot(DirectoryPart(path), BasePart(path)), path);
}
