// Reading and writing a ZORV.CFG that holds all 50 player entries: the reader over the file,
// the layout of the writer in memory, and the whole save (new file, flush, backup, rename)
// on the disk and on a memory file system.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// A full configuration: every key of the start-up, ripper and archiver sections and 50
// player entries with options, list-file switches, masks and paths.
std::string FiftyPlayerConfig() {
  std::string text =
      "; ZORV Configure v1.00\r\n\r\n-- StartUp --\r\nTEMP=C:\\TEMP\r\nSTART_PATH=\r\n"
      "ALWAYS_REREAD=FALSE\r\nREAD_ARCHIVES=TRUE \r\nUSE_DESCRIPTION=TRUE \r\n"
      "ZORV_DIR=TRUE \r\nUSE_LOGFILE=FALSE\r\nSCREENSAVER_TIMEOUT=300\r\n\r\n"
      "-- Ripper Setup --\r\nRIPPER_DEVICE=SoundBlaster      \r\nRIPPER_PORT=$220\r\n"
      "RIPPER_DMA=1\r\nRIPPER_DIR=C:\\SAMPLES\r\n\r\n-- Archivers --\r\n";
  const char* const archivers[] = {"ARJ", "ZIP", "LHA", "SQZ", "LIMIT", "HA", "ZOO",
                                   "HYPER", "RAR", "UC2", "HPACK", "PAK"};
  for (const char* a : archivers) text += std::string("USE_") + a + "=TRUE \r\n";
  for (const char* a : archivers) text += std::string(a) + "_PATH=C:\\UTIL\\" + a + ".EXE\r\n";
  text += "UNZIP_PATH=C:\\UTIL\\PKUNZIP.EXE\r\n\r\n-- Player Configs --\r\n";
  const char* const masks[] = {"MSXI", "6TRF", "UOED", "AP", "MSXI6TRFUOEDAP", "M"};
  for (int i = 1; i <= 50; ++i) {
    std::string n = std::to_string(i);
    text += "[Player number " + n + "]\r\nOPTIONS=-q -v" + n + " %S\r\n";
    text += std::string("LISTFILE=") + (i % 2 ? "TRUE " : "FALSE") + "\r\n";
    text += std::string("FILEMASK=") + masks[i % 6] + "\r\n";
    text += "PLAYER=C:\\PLAYERS\\P" + n + "\\PLAY.EXE\r\n\r\n";
  }
  return text;
}

struct Scratch {
  fs::path dir;
  std::string configPath;
  explicit Scratch(const fs::path& parent) {
    std::string pattern = (parent / "zorv-micro-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    configPath = (dir / "ZORV.CFG").string();
    std::ofstream(configPath, std::ios::binary) << FiftyPlayerConfig();
  }
  ~Scratch() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

// The program's state as start-up leaves it before the configuration is read.
bool PrepareSystem() {
  UseScriptedHost();
  ResetProgramState();
  ResetSettings();
  formatFilePath = std::string(ZORV_SOURCE_DIR) + "/examples/ZORV.FMT";
  try {
    ReadFormats();
  } catch (const ProgramEnd&) {
    return false;
  }
  return formatTable.count > 0;
}

void BM_ReadConfig50Players(benchmark::State& state) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  for (auto _ : state) {
    ResetSettings();
    ReadConfig(scratch.configPath);
    benchmark::DoNotOptimize(playerTable.count);
  }
  if (playerTable.count != 50) state.SkipWithError("the fixture did not read as 50 players");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FiftyPlayerConfig().size()));
}
BENCHMARK(BM_ReadConfig50Players)->Unit(benchmark::kMicrosecond);

void BM_ConfigLayout50Players(benchmark::State& state) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  ReadConfig(scratch.configPath);
  if (playerTable.count != 50) return state.SkipWithError("the fixture did not read");
  for (auto _ : state) {
    auto lines = ConfigLines();
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ConfigLayout50Players)->Unit(benchmark::kMicrosecond);

// The whole save as item 5 of the menu does it, into a folder on the given file system.
void SaveInto(benchmark::State& state, const fs::path& parent) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  if (!fs::is_directory(parent)) return state.SkipWithError("no such file system here");
  Scratch scratch(parent);
  ReadConfig(scratch.configPath);
  if (playerTable.count != 50) return state.SkipWithError("the fixture did not read");
  configFilePath = scratch.configPath;
  startDirectory = scratch.dir.string();
  for (auto _ : state) {
    try {
      WriteConfig();
    } catch (const ProgramEnd& end) {
      return state.SkipWithError(("the save failed: " + end.message).c_str());
    }
  }
}
void BM_SaveConfig50PlayersDisk(benchmark::State& state) { SaveInto(state, fs::temp_directory_path()); }
void BM_SaveConfig50PlayersMemoryFs(benchmark::State& state) { SaveInto(state, "/dev/shm"); }
BENCHMARK(BM_SaveConfig50PlayersDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveConfig50PlayersMemoryFs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
