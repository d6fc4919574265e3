#pragma once
// Shared by the settings tests: a fresh program state and a temporary directory tree that the
// tests write their file texts into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

inline void FreshSettingsState() {
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
  CloseAllWindows();
  ResetSettings();
  ResetFormats();
  IOResult();
  fileFaults = FileFaults{};
  screenRows = 25;
}

struct TempTree {
  std::filesystem::path root;
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvset.XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::string Path(const std::string& name) const { return (root / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream out(root / name, std::ios::binary);
    out << bytes;
    return Path(name);
  }
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines joined with CR LF, each one ended.
inline std::string CrLf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
