// Which files each emulator reads. DOSBox 0.74-3's order was tried on DOSBox itself (which file
// its "Loading primary settings" line names, and which mounts it makes); DOSBox Staging's and
// DOSBox-X's come from their documentation.
#include "settings/emulator_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos.h"
#include "settings/drive_map.h"

namespace {

// The DOSBox version whose reading the map follows, and whose own file it writes at its
// first start.
const char* const checkedDosBox = "0.74-3";

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The numbers of a release version ("0.74-3" is 0, 74, 3; "2024.10.01" 2024, 10, 1); false
// for another name ("SVN").
bool ReleaseNumbers(const std::string& version, std::vector<long>& numbers) {
  numbers.clear();
  size_t i = 0;
  while (i < version.size()) {
    size_t end = version.find_first_of(".-", i);
    if (end == std::string::npos) end = version.size();
    std::string part = version.substr(i, end - i);
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    numbers.push_back(std::atol(part.c_str()));
    i = end + 1;
  }
  return !numbers.empty();
}

struct VersionFile {
  std::string path, version;
};

// Of the files dir/PREFIX VERSION .conf, the one of version own when it is there; else the
// one of the highest release version, or, with no release among them, the one changed last;
// the others are left in others.
VersionFile ChosenVersionFile(const std::string& dir, const std::string& prefix, const std::string& own,
                              std::vector<std::string>& others) {
  std::vector<VersionFile> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      struct stat st;
      if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 5, 5, ".conf") != 0 || stat((dir + "/" + name).c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      files.push_back({dir + "/" + name, name.substr(prefix.size(), name.size() - prefix.size() - 5)});
    }
    closedir(d);
  }
  auto later = [&own](const VersionFile& a, const VersionFile& b) {
    if ((a.version == own) != (b.version == own)) return a.version == own;
    std::vector<long> x, y;
    bool ax = ReleaseNumbers(a.version, x), by = ReleaseNumbers(b.version, y);
    if (ax != by) return ax;
    if (ax) return x != y ? x > y : a.path < b.path;
    struct stat sa {}, sb {};
    stat(a.path.c_str(), &sa);
    stat(b.path.c_str(), &sb);
    int64_t ta = int64_t(sa.st_mtim.tv_sec) * 1000000000 + sa.st_mtim.tv_nsec;
    int64_t tb = int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    return ta != tb ? ta > tb : a.path < b.path;
  };
  std::sort(files.begin(), files.end(), later);
  others.clear();
  for (size_t i = 1; i < files.size(); ++i) others.push_back(HomeShown(files[i].path));
  return files.empty() ? VersionFile{} : files.front();
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// DOSBox started without -conf reads dosbox.conf in the directory it starts in (a directory
// of that name too, which gives nothing), and only without one its own version's file:
// 0.74-3 reads dosbox-0.74-3.conf beside a newer release's, and without it none (it writes
// a fresh one). Without that file the newest is taken as the installed DOSBox's own.
EmulatorFiles DosBox(const std::string& home, const std::string& start) {
  EmulatorFiles e;
  const std::string local = start + "/dosbox.conf";
  if (Exists(local)) {
    e.name = "DOSBox";
    e.files = {local};
    e.why = "DOSBox started in " + HomeShown(start) + " reads its dosbox.conf and no other file";
    return e;
  }
  std::vector<std::string> others;
  VersionFile own = home.empty() ? VersionFile{} : ChosenVersionFile(home + "/.dosbox", "dosbox-", checkedDosBox, others);
  if (own.path.empty()) {
    e.name = "DOSBox";
    e.why = HomeShown(local) + ", ~/.dosbox/dosbox-" + checkedDosBox + ".conf";
    return e;
  }
  e.name = "DOSBox " + own.version;
  e.files = {own.path};
  e.why = e.name + " reads " + HomeShown(own.path) + ", its own version's file, as there is no dosbox.conf in " +
          HomeShown(start) + " (where it is taken to start)";
  if (!others.empty()) e.why += "; not read: " + Listed(others);
  if (own.version != checkedDosBox)
    e.assumed = HomeShown(own.path) + " is taken to be the installed DOSBox's own file; DOSBox " + checkedDosBox +
                " would read none of ~/.dosbox/dosbox-*.conf but its own dosbox-" + checkedDosBox + ".conf";
  return e;
}

// DOSBox Staging reads its primary file, then a dosbox.conf where it starts, over it.
EmulatorFiles Staging(const std::string& name, const std::string& primary, const std::string& start) {
  EmulatorFiles e;
  e.name = name;
  e.rules = ownSections;
  if (!Exists(primary)) {
    e.why = HomeShown(primary);
    return e;
  }
  e.files = {primary};
  e.why = name + " reads " + HomeShown(primary);
  if (Exists(start + "/dosbox.conf")) {
    e.files.push_back(start + "/dosbox.conf");
    e.why += ", then the dosbox.conf of " + HomeShown(start) + " (where it is taken to start) over it";
  }
  return e;
}

// DOSBox-X reads a dosbox-x.conf, else a dosbox.conf, where it starts, and only without
// either the file of its user directory.
EmulatorFiles DosBoxX(const std::string& name, const std::string& directory, const std::string& start) {
  EmulatorFiles e;
  e.name = name;
  e.rules = ownSections;
  e.dosboxX = true;
  std::vector<std::string> others;
  VersionFile own = ChosenVersionFile(directory, "dosbox-x", "", others);
  if (own.path.empty()) {
    e.why = HomeShown(directory) + "/dosbox-x*.conf";
    return e;
  }
  for (const char* local : {"/dosbox-x.conf", "/dosbox.conf"}) {
    if (!Exists(start + local)) continue;
    e.files = {start + local};
    e.why = name + " started in " + HomeShown(start) + " reads its " + (local + 1) + " in place of " + HomeShown(own.path);
    return e;
  }
  e.files = {own.path};
  e.why = name + " reads " + HomeShown(own.path) + " (no dosbox-x.conf or dosbox.conf in " + HomeShown(start) + ")";
  if (!others.empty()) e.why += "; not read: " + Listed(others);
  return e;
}

} // namespace

std::vector<EmulatorFiles> EmulatorsFiles(const std::string& home, const std::string& configHome,
                                          const std::string& startDirectory) {
  std::vector<EmulatorFiles> all{DosBox(home, startDirectory)};
  if (home.empty()) return all;
  all.push_back(Staging("DOSBox Staging", configHome + "/dosbox/dosbox-staging.conf", startDirectory));
  all.push_back(Staging("DOSBox Staging (Flatpak)",
                        home + "/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf", startDirectory));
  all.push_back(DosBoxX("DOSBox-X", configHome + "/dosbox-x", startDirectory));
  all.push_back(DosBoxX("DOSBox-X (Flatpak)", home + "/.var/app/com.dosbox_x.DOSBox-X/config/dosbox-x", startDirectory));
  return all;
}

std::vector<DriveDirectory> DriveDirectories(const std::string& home) {
  if (home.empty()) return {};
  return {{'C', home + "/.dosemu/drive_c", "~/.dosemu/drive_c"}};
}

bool DosBoxXLongNames(const std::vector<ConfigFileText>& texts) {
  std::string lfn, ver;
  for (const ConfigFileText& t : texts) {
    if (!t.lfn.empty()) lfn = UpperCaseAscii(t.lfn);
    if (!t.ver.empty()) ver = t.ver;
  }
  if (lfn == "TRUE") return true;
  if (lfn == "FALSE") return false;
  return std::atoi(ver.c_str()) >= 7; // auto, autostart or not given: by the DOS version (5.0 unless set)
}
