// The Ripper setup page on the scripted host: its screen, and key scripts with the settings
// they leave.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page_test_support.h"
#include "pages/pages.h"

namespace {

struct RipperPageTest : ::testing::Test {
  void SetUp() override { ResetScriptedMachine(); }
};

TEST_F(RipperPageTest, DrawsWindowLabelsAndValues) {
  settings.ripperDevice = deviceAdlib; // only the configuration file can give it
  settings.ripperPort = 0x2A0;
  settings.ripperDma = 5;
  settings.ripperDir = "C:\\SAMPLES";
  EXPECT_THROW(RipperSetupPage(), ScriptExhausted); // waiting in the device field

  EXPECT_EQ(CellChar(2, 10), 0xC9);
  EXPECT_EQ(CellChar(78, 10), 0xBB);
  EXPECT_EQ(CellChar(2, 16), 0xC8);
  EXPECT_EQ(CellChar(78, 16), 0xBC);
  EXPECT_EQ(ScreenText(32, 10, 16), "[ RIPPER SETUP ]");
  EXPECT_EQ(RunAttr(2, 10, 77), 0x1F);

  ExpectLayout({
      {12, 4, "RIPPER DEVICE", 19, 19, "Adlib"},
      {12, 40, "RIPPER PORT", 53, 5, "2A0"},
      {12, 60, "RIPPER DMA", 72, 4, "5"},
      {14, 4, "SAMPLE DIR", 16, 60, "C:\\SAMPLES"},
  });
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(CursorColumnOnScreen(), 19);
  EXPECT_EQ(CursorRowOnScreen(), 12);
}

TEST_F(RipperPageTest, DeviceLetterTakesEffectAndShowsAtOnce) {
  struct Letter {
    const char* key;
    uint8_t device;
    const char* shown;
  };
  const Letter letters[] = {{"b", deviceSpeaker, "Beeper"}, {"d", deviceDac, "DAC"},
                            {"t", deviceTandy, "Tandy"},    {"S", deviceSoundBlaster, "SoundBlaster"},
                            {"p", devicePas, "PAS"},        {"g", deviceGus, "GUS"}};
  for (const Letter& c : letters) {
    SCOPED_TRACE(c.key);
    ResetScriptedMachine();
    settings.ripperDevice = deviceAdlib;
    PlayKeys(c.key);
    EXPECT_THROW(RipperSetupPage(), ScriptExhausted);
    EXPECT_EQ(settings.ripperDevice, c.device);
    EXPECT_EQ(ScreenText(19, 12, 19), std::string(c.shown) + std::string(19 - std::string(c.shown).size(), ' '));
    EXPECT_EQ(CursorColumnOnScreen(), 19);
  }
}

// Each script starts from the defaults (speaker, port 42h, DMA 1) with SAMPLE DIR "OLD".
struct RipperCase {
  const char* name;
  void (*arrange)(Settings&);
  const char* keys;
  void (*expect)(Settings&);
};

void PrintTo(const RipperCase& c, std::ostream* os) { *os << c.name; }

void NoChange(Settings&) {}

const RipperCase ripperCases[] = {
    {"DeviceLetterThenEscapeKeepsTheDevice", NoChange, "s<Esc>",
     [](Settings& s) { s.ripperDevice = deviceSoundBlaster; }},
    {"LfAndOtherKeysAreIgnoredInTheDeviceField", NoChange, "<LF><Tab><CtrlD><Up><Down>axp<Esc>",
     [](Settings& s) { s.ripperDevice = devicePas; }},
    {"AdlibStaysWithoutALetter", [](Settings& s) { s.ripperDevice = deviceAdlib; }, "a<Enter><Esc>",
     [](Settings& s) { s.ripperDevice = deviceAdlib; }},
    {"PortDigitsReadAsHexadecimal", NoChange, "<Enter>330<Enter><Esc>", [](Settings& s) { s.ripperPort = 0x330; }},
    {"PortOfFourDigits", NoChange, "<Enter><CtrlY>1234<Enter><Esc>", [](Settings& s) { s.ripperPort = 0xC34; }},
    {"EmptyPortStores8F35", NoChange, "<Enter><CtrlY><Enter><Esc>", [](Settings& s) { s.ripperPort = 0x8F35; }},
    {"PortWithALetterConfirmedUnchangedStores8F35", [](Settings& s) { s.ripperPort = 0x2A0; }, "<Enter><Enter><Esc>",
     [](Settings& s) { s.ripperPort = 0x8F35; }},
    {"PortTakesDigitsOnly", NoChange, "<Enter><Tab><Up>a5<Enter><Esc>", [](Settings& s) { s.ripperPort = 0x542; }},
    {"LfInThePortStoresAndCloses", NoChange, "<Enter>220<LF>", [](Settings& s) { s.ripperPort = 0x220; }},
    {"EscapeInThePortKeepsIt", NoChange, "<Enter>330<Esc>", NoChange},
    {"DmaKeepsTheLow8Bits", NoChange, "<Enter><Enter><CtrlY>300<Enter><Esc>", [](Settings& s) { s.ripperDma = 44; }},
    {"EmptyDmaStores255", NoChange, "<Enter><Enter><CtrlY><LF>", [](Settings& s) { s.ripperDma = 255; }},
    {"EnterOnSampleDirReturnsToTheDevice", NoChange, "<Enter><Enter><Enter><CtrlY>c:\\samples<Enter>t<Esc>",
     [](Settings& s) { s.ripperDir = "C:\\SAMPLES"; s.ripperDevice = deviceTandy; }},
    {"TabInSampleDirDropsTheTypedText", NoChange, "<Enter><Enter><Enter>NEW<Tab>X<LF>",
     [](Settings& s) { s.ripperDir = "XLD"; }},
};

struct RipperKeys : ::testing::TestWithParam<RipperCase> {
  void SetUp() override { ResetScriptedMachine(); }
};

TEST_P(RipperKeys, LeavesTheExpectedSettings) {
  settings.ripperDir = "OLD";
  GetParam().arrange(settings);
  Settings expected = settings;
  GetParam().expect(expected);
  PlayKeys(GetParam().keys);
  RipperSetupPage();
  EXPECT_EQ(Describe(settings), Describe(expected));
  EXPECT_EQ(ScriptRemaining(), 0u) << "the page closed before the script ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RipperKeys, ::testing::ValuesIn(ripperCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RipperPageTest, StoredPortShowsOnTheNextOpening) {
  struct Shown {
    const char* keys;
    const char* port;
  };
  for (const Shown& c : {Shown{"<Enter>330<LF>", "330"}, Shown{"<Enter><CtrlY><LF>", "F35"}}) {
    SCOPED_TRACE(c.keys);
    ResetScriptedMachine();
    PlayKeys(c.keys);
    RipperSetupPage();
    EXPECT_THROW(RipperSetupPage(), ScriptExhausted);
    EXPECT_EQ(ScreenText(53, 12, 5), std::string(c.port) + "  ");
  }
}

} // namespace
