#pragma once
// The command line run as a script runs it, on the files of a scratch tree: no PATH to search
// and a home of its own (no emulator's configuration there, so no DOS drive unless a test
// writes one), no terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"
#include "temp_tree.h"

// The command line as a process of its own runs it (a test's child): its exit code, or thrown
// where it threw.
inline int RunCommandLineAlone(const std::vector<std::string>& arguments, std::string& out, std::string& err,
                               int thrown) {
  CommandLine commandLine;
  try {
    return RunCommandLine(arguments, commandLine, out, err);
  } catch (...) {
    return thrown;
  }
}

struct CommandLineFixture : ::testing::Test {
  TempTree tree;
  EmptyPathVariable emptyPath;
  TemporaryHome home{tree.Path("home")};
  CommandLine commandLine;
  std::string out, err;

  // Runs the arguments from the tree's root; out and err get what it printed.
  int Run(const std::vector<std::string>& arguments) {
    tree.Enter();
    out.clear();
    err.clear();
    return RunCommandLine(arguments, commandLine, out, err);
  }
};
