// The driver of fuzz/kill_saves.sh: saves ZORV.CFG over and over as the program does (read,
// change a value, WriteConfig), so that a kill from outside lands at a random moment of a
// save; and checks what a kill left behind.
//
//   save_kill_driver init DIR         ZORV.CFG of version 0 (50 players), no backup
//   save_kill_driver save DIR N       N saves (0: until killed), each one version further
//   save_kill_driver check DIR        one line: target=complete|partial|missing
//                                     backup=complete|partial|none strays=N version=K
//
// A version is complete when its bytes are exactly the layout the writer gives for what they
// read back to; a file cut short or mixed is not.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/save_driver_support.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"

namespace fs = std::filesystem;

namespace {

// Reads path; complete when the bytes are the layout of what they read back to. The version
// is the number in TEMP.
bool Complete(const std::string& path, long& version) {
  Fresh();
  std::string bytes = Bytes(path);
  ScriptKeys("x"); // for an error box, should the file be unreadable
  ReadConfig(path);
  version = std::strtol(settings.temp.text.c_str() + std::min<size_t>(4, settings.temp.text.size()), nullptr, 10);
  return !bytes.empty() && Layout() == bytes;
}

int Save(const std::string& dir, long count) {
  for (long done = 0; count == 0 || done < count; ++done) {
    Fresh();
    startDirectory = dir;
    configFilePath = dir + "/ZORV.CFG";
    ScriptKeys("x");
    ReadConfig(configFilePath);
    long version = std::strtol(settings.temp.text.c_str() + std::min<size_t>(4, settings.temp.text.size()), nullptr, 10);
    settings.temp = "C:\\V" + std::to_string(version + 1);
    try {
      WriteConfig();
    } catch (const ProgramEnd& end) {
      std::fprintf(stderr, "%s\n", end.message.c_str());
      return end.exitCode;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: save_kill_driver init|save|check DIR [N]\n");
    return 2;
  }
  std::string what = argv[1], dir = fs::absolute(argv[2]).string();
  if (what == "init") {
    FiftyPlayers("C:\\V0");
    std::ofstream(dir + "/ZORV.CFG", std::ios::binary) << Layout();
    return 0;
  }
  if (what == "save") return Save(dir, argc > 3 ? std::atol(argv[3]) : 1);
  if (what == "check") {
    long targetVersion = -1, backupVersion = -1;
    std::string target = "missing", backup = "none";
    if (fs::exists(dir + "/ZORV.CFG")) target = Complete(dir + "/ZORV.CFG", targetVersion) ? "complete" : "partial";
    if (fs::exists(dir + "/ZORV.BAK")) backup = Complete(dir + "/ZORV.BAK", backupVersion) ? "complete" : "partial";
    int strays = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name != "ZORV.CFG" && name != "ZORV.BAK") ++strays;
    }
    std::printf("target=%s backup=%s strays=%d version=%ld backupVersion=%ld\n", target.c_str(), backup.c_str(),
                strays, targetVersion, backupVersion);
    return 0;
  }
  return 2;
}
