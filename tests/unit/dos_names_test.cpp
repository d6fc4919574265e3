// The 8.3 names DOS knows host files by, each row as DOSBox 0.74-3 listed it with DIR; and
// paths on a drive looked up by those names, long names only where the drive has them.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "temp_tree.h"

namespace {

TEST(DosNames, EachHostNameAsDosBoxNamesIt) {
  const struct {
    std::vector<std::string> host; // in the order the host lists the directory
    std::vector<std::string> dos;
  } cases[] = {
      // Valid 8.3 names are their own, in upper case; blanks and length make a short name.
      {{"arj.exe", "Mixed.Txt", "ZORV", "trailing.", "a+b", "...x"}, {"ARJ.EXE", "MIXED.TXT", "ZORV", "TRAILING", "A+B", "...X"}},
      {{"my modules", "test test", "longdirectory", "utilities"}, {"MYMODU~1", "TESTTE~1", "LONGDI~1", "UTILIT~1"}},
      {{"readme.txt.bak", "file.jpeg", "long name.html", "12345678.1234"}, {"README~1.BAK", "FILE~1.JPE", "LONGNA~1.HTM", "123456~1.123"}},
      // Numbered in the order listed, with the first six letters; two digits leave five.
      {{"longdirectory2", "longdirectory1"}, {"LONGDI~1", "LONGDI~2"}},
      {{"samename1", "samename2", "samename3", "samename4", "samename5", "samename6", "samename7",
        "samename8", "samename9", "samename10", "samename11"},
       {"SAMENA~1", "SAMENA~2", "SAMENA~3", "SAMENA~4", "SAMENA~5", "SAMENA~6", "SAMENA~7",
        "SAMENA~8", "SAMENA~9", "SAMEN~10", "SAMEN~11"}},
      {{"abcdefghi.", "ABCDEFGHI.TXT", "abcdefghi"}, {"ABCDEF~1", "ABCDEF~2.TXT", "ABCDEF~3"}},
      {{"a b", "ab.cdef", "ab.cxyz"}, {"AB~1", "AB~2.CDE", "AB~3.CXY"}},
      // A valid name whose upper case an earlier entry has is given a short name.
      {{"zorv", "ZORV"}, {"ZORV", "ZORV~1"}},
      {{"zorv.txt", "ZORV.TXT", "Zorv.txt"}, {"ZORV.TXT", "ZORV~1.TXT", "ZORV~2.TXT"}},
      {{"my modules", "MYMODU~1"}, {"MYMODU~1", "MYMODU~2"}},
      // Dots: the name up to the first, the extension the last part; a long last part after
      // nothing but dots is the name.
      {{"x.y.z.w", "x.a b", "a.b.c.d.e", ".a.hidden", ".x.y.z"}, {"X~1.W", "X~2.AB", "A~1.E", "A~2.HID", "X~3.Z"}},
      {{".hidden", ". B", "..abc d", "a b.c d.e f"}, {"HIDDEN~1", "~1.B", "ABCD~1", "AB~1.EF"}},
      {{"  ", "   ", ". b", ".  c"}, {"~1", "~2", "~3.B", "~4.C"}},
      {{"b a~1", "~abc def", "  ", "file.jpeg."}, {"BA~1~1", "~ABCDE~1", "~1", "FILE~1"}},
      {{".", "..", "a b"}, {".", "..", "AB~1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DosNamesInOrder(c.host), c.dos) << c.host.front();
}

TEST(DosNames, APathsNameAsDosReadsIt) {
  const struct {
    const char* component;
    const char* dos;
  } cases[] = {
      {"mymodu~1", "MYMODU~1"}, {"LONGDIRECTORY", "LONGDIRE"}, {"arj.exec", "ARJ.EXE"},
      {"TRAILING.", "TRAILING"}, {"A.B.C", "A.B"}, {"MY MODULES", "MY MODUL"}, {".HID", ".HID"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosComponentName(c.component), c.dos) << c.component;
}

// A DOS tree with long host names mounted as C:, looked up as DOSBox finds (and does not
// find) its paths.
TEST(DosNames, PathsOnADriveAreLookedUpByTheirDosNames) {
  TempTree tree;
  for (const char* d : {"dos/my modules", "dos/longdirectory", "dos/utilities", "dos/abcdefgh"})
    tree.Dir(d);
  tree.File("dos/utilities/arj.exe", "");
  tree.File("dos/abcdefgh/arj.exe", "");
  DosClearDrives();
  ASSERT_TRUE(DosMountDrive('C', tree.Path("dos")));
  const struct {
    const char* path;
    const char* host; // under dos/, or nullptr: not found
  } cases[] = {
      {"C:\\MYMODU~1", "my modules"},
      {"C:\\mymodu~1\\", "my modules"},
      {"C:\\LONGDI~1", "longdirectory"},
      {"C:\\UTILIT~1\\ARJ.EXE", "utilities/arj.exe"},
      {"C:\\ABCDEFGHIJ\\ARJ.EXEX", "abcdefgh/arj.exe"}, // cut to 8.3 as DOS cuts it
      {"C:\\MYMODU~1\\..\\UTILIT~1\\arj.exe", "utilities/arj.exe"},
      {"C:\\LONGDIRECTORY", nullptr},
      {"C:\\my modules", nullptr},
      {"C:\\UTILITIES\\ARJ.EXE", nullptr},
  };
  for (const auto& c : cases) {
    std::string host;
    int error = DosMapPath(c.path, host);
    bool found = error == 0 && access(host.c_str(), F_OK) == 0;
    EXPECT_EQ(found, c.host != nullptr) << c.path << " -> " << host;
    if (c.host != nullptr) {
      EXPECT_EQ(host, tree.Path(std::string("dos/") + c.host)) << c.path;
    }
  }
  EXPECT_TRUE(DosFindFirstFile("C:\\UTILIT~1\\ARJ.EXE"));
  EXPECT_FALSE(DosFindFirstFile("C:\\UTILITIES\\ARJ.EXE"));
  EXPECT_TRUE(DosFindFirstFile("C:\\MYMODU~1\\NUL"));
  EXPECT_FALSE(DosFindFirstFile("C:\\LONGDIRECTORY\\NUL"));

  // Where the drive has long names, the host's name is one too; and any drive can be asked so.
  std::string host;
  EXPECT_EQ(DosMapPath("C:\\UTILITIES\\ARJ.EXE", host, dosLongNamesToo), 0);
  EXPECT_EQ(host, tree.Path("dos/utilities/arj.exe"));
  EXPECT_EQ(DosNameOfHostPath(host), "C:\\UTILIT~1\\ARJ.EXE");
  EXPECT_EQ(DosNameOfHostPath(tree.Path("dos")), "C:\\");
  EXPECT_EQ(DosNameOfHostPath(tree.root), "");
  ASSERT_TRUE(DosMountDrive('C', tree.Path("dos"), true));
  EXPECT_TRUE(DosFindFirstFile("C:\\my modules\\NUL"));
  EXPECT_TRUE(DosFindFirstFile("C:\\Utilities\\ARJ.EXE"));
  EXPECT_TRUE(DosFindFirstFile("C:\\UTILIT~1\\ARJ.EXE"));
  DosClearDrives();
}

// Wildcards on a drive match the names DOS knows (the pattern cut to 8.3 as DOS reads it), as
// DOSBox 0.74-3 answered IF EXIST for a host file readme.text; with long names, the host's
// names as well.
TEST(DosNames, WildcardsOnADriveMatchTheDosNames) {
  TempTree tree;
  tree.Dir("dos/sub");
  tree.File("dos/readme.text", "");
  tree.File("dos/sub/Notes.Md", "");
  const struct {
    const char* pattern;
    bool found;          // on a drive of 8.3 names
    bool foundWithLong;  // on a drive with long names
  } cases[] = {
      {"C:\\*.TEX", true, true},         {"C:\\README~1.*", true, true}, {"C:\\READ*.TEX", true, true},
      {"C:\\*.TEXT", true, true},        {"C:\\README.*", false, true},  {"C:\\*.TXT", false, false},
      {"C:\\SUB\\NOTES.M?", true, true}, {"C:\\SUB\\*.MD", true, true}, {"C:\\SUB\\NOTES~1.*", false, false},
  };
  for (bool longNames : {false, true}) {
    DosClearDrives();
    ASSERT_TRUE(DosMountDrive('C', tree.Path("dos"), longNames));
    for (const auto& c : cases)
      EXPECT_EQ(DosFindFirstFile(c.pattern), longNames ? c.foundWithLong : c.found) << c.pattern << " long names " << longNames;
  }
  DosClearDrives();
}

} // namespace
