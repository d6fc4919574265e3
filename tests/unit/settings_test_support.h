#pragma once
// Shared by the settings tests: a fresh program state, and files written into a temporary
// directory tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "temp_tree.h"
#include "tui/text_screen.h"

inline void FreshSettingsState() {
  ResetPc();
  UseScriptedHost();
  ResetProgramState(); // settings, formats, windows, pending status, injected faults
  screenRows = 25;
}

// Writes a file of the tree (making its directories) and gives its path.
inline std::string WriteFile(const TempTree& tree, const std::string& name,
                             const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(tree.Path(name)).parent_path());
  tree.File(name, bytes);
  return tree.Path(name);
}

// Lines joined with CR LF, each one ended.
inline std::string CrLf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
