#pragma once
// The program-wide settings and player entries, with their defaults.
#include <cstdint>
#include <string>

#include "platform/bounded_string.h"
#include "platform/char_set.h"

enum RipperDevice : uint8_t {
  deviceSpeaker = 0, deviceDac = 1, deviceTandy = 2, deviceSoundBlaster = 3,
  deviceAdlib = 4, devicePas = 5, deviceGus = 6,
};

// The speaker's port (42h): the default, the port a value that names none reads as, and with
// the device SPEAKER the port whatever the file says.
constexpr uint16_t speakerPort = 0x42;

struct Settings {
  BoundedString temp{64};
  BoundedString startPath{79};
  bool alwaysReread = false;
  bool readArchives = true;
  bool useDescription = false;
  bool zorvDir = true; // the "SCAN ALL DIRECTORIES" switch
  uint16_t screensaverTimeout = 120;
  bool useLogfile = false;
  uint8_t ripperDevice = deviceSpeaker;
  uint16_t ripperPort = speakerPort;
  uint8_t ripperDma = 1;
  BoundedString ripperDir{79};
  bool useArj = true;   BoundedString arjPath{79};
  bool useZip = true;   BoundedString zipPath{79};
                        BoundedString unzipPath{79};
  bool useLha = true;   BoundedString lhaPath{79};
  bool useSqz = true;   BoundedString sqzPath{79};
  bool useLimit = true; BoundedString limitPath{79};
  bool useHa = true;    BoundedString haPath{79};
  bool useZoo = true;   BoundedString zooPath{79};
  bool useHyper = true; BoundedString hyperPath{79};
  bool useRar = true;   BoundedString rarPath{79};
  bool useUc2 = true;   BoundedString uc2Path{79};
  bool useHpack = true; BoundedString hpackPath{79};
  bool usePak = true;   BoundedString pakPath{79};
};

struct PlayerConfig {
  BoundedString name{30};
  BoundedString options{40};
  BoundedString playerPath{60};
  bool listFile = false;
  CharSet fileMask = SetOf({'M'});
};

constexpr int playerSlots = 50;
struct PlayerTable {
  uint8_t count = 0;
  PlayerConfig entries[playerSlots + 1]; // slots 1..50; slot 0 unused
};

extern Settings settings;
extern PlayerTable playerTable;

void ResetSettings();
void ClearPlayer(PlayerConfig& entry); // the fresh state of a slot
std::string RipperDeviceName(uint8_t device); // 18 characters
std::string RipperDeviceWord(uint8_t device); // the word ZORV.CFG gives for it ("SPEAKER")
std::string BoolText(bool value);             // "TRUE " or "FALSE"
// A port as a person reads it: "$" and three hexadecimal digits, four where it has them.
std::string PortText(uint16_t port);
// A file mask as it is shown and written: its codes 1..255 in ascending order, at most 70.
std::string MaskText(const CharSet& mask);
