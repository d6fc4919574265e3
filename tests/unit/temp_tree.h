#pragma once
// A scratch directory tree for the file tests: made fresh under the system's temporary
// directory, entered, and removed with everything in it afterwards (the directory the test
// started in is current again).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

struct TempTree {
  std::string root;     // absolute, with symbolic links resolved
  std::string previous; // current directory before

  TempTree() {
    previous = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = std::filesystem::canonical(pattern).string();
  }
  ~TempTree() {
    std::filesystem::current_path(previous);
    // Directories made read-only by a test must be writable again to be emptied.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
    }
    chmod(root.c_str(), 0755);
    std::filesystem::remove_all(root, ignored);
  }
  std::string Path(const std::string& relative) const { return root + "/" + relative; }
  void Dir(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }
  void File(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }
  void Enter(const std::string& relative = "") const {
    std::filesystem::current_path(relative.empty() ? root : Path(relative));
  }
};

// PATH emptied for the length of a test, so that no file along the user's PATH is found;
// put back afterwards.
struct EmptyPathVariable {
  std::string saved;
  bool wasSet = false;
  EmptyPathVariable() {
    const char* p = std::getenv("PATH");
    wasSet = p != nullptr;
    saved = p ? p : "";
    setenv("PATH", "", 1);
  }
  ~EmptyPathVariable() {
    if (wasSet)
      setenv("PATH", saved.c_str(), 1);
    else
      unsetenv("PATH");
  }
};

// HOME set to a directory of the test's own and XDG_CONFIG_HOME unset for the length of a
// test, so that no emulator configuration of the user's own is read; both put back afterwards.
struct TemporaryHome {
  struct Saved {
    const char* name;
    std::string value;
    bool wasSet;
  };
  Saved saved[2] = {{"HOME", "", false}, {"XDG_CONFIG_HOME", "", false}};
  explicit TemporaryHome(const std::string& home) {
    for (Saved& s : saved) {
      const char* v = std::getenv(s.name);
      s.wasSet = v != nullptr;
      s.value = v ? v : "";
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  ~TemporaryHome() {
    for (const Saved& s : saved) {
      if (s.wasSet)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline std::string Cwd() {
  return std::filesystem::current_path().string();
}

// Root reads every file, enters every directory and creates files anywhere whatever the
// modes, so a case that needs a file or a directory closed to the user runs as nobody (its
// user and its group) for the length of this value; another user stays who they are.
struct AsNobody {
  bool switched = false;
  AsNobody() {
    if (geteuid() == 0) switched = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  ~AsNobody() {
    if (switched && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  }
};
