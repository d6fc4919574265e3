// The terminal key decoder: bytes as each terminal family sends them, with the time that
// passes between reads, and the BIOS keys and mouse reports they become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/keys.h"

namespace {

struct Read {
  std::string bytes;
  int32_t elapsedMs = 0; // time that passed before this read
};

struct DecodeCase {
  const char* name;
  std::vector<Read> reads;
  const char* expected; // k<code> a character, x<scan> an extended key, m<buttons>,<dx>,<dy>
  bool utf8 = true;
};

std::string Short(const TermInput& in) {
  if (in.mouse)
    return "m" + std::to_string(in.buttons) + "," + std::to_string(in.dx) + "," + std::to_string(in.dy);
  if (in.character == 0) return "x" + std::to_string(in.scan);
  return "k" + std::to_string(in.character);
}

std::string Decode(const DecodeCase& c) {
  KeyDecoder decoder;
  decoder.utf8 = c.utf8;
  std::vector<TermInput> out;
  for (const Read& read : c.reads) DecodeInput(decoder, read.bytes, read.elapsedMs, out);
  std::string text;
  for (const TermInput& in : out) text += (text.empty() ? "" : " ") + Short(in);
  return text;
}

const std::vector<DecodeCase> cases = {
    // Plain keys and control codes; raw mode passes Ctrl-S, Ctrl-Q, Ctrl-C and Ctrl-Z through.
    {"text and controls", {{"a1 ~"}}, "k97 k49 k32 k126"},
    {"enter, tab, lf", {{"\r\t\n"}}, "k13 k9 k10"},
    {"backspace as BS and as DEL", {{"\x08\x7f"}}, "k8 k8"},
    {"ctrl keys", {{"\x13\x11\x03\x1a\x04\x19"}}, "k19 k17 k3 k26 k4 k25"},
    {"ctrl-@ is not a ctrl-break", {{std::string(1, '\0')}}, "x3"},
    // Cursor keys in every form: CSI and SS3, Home/End variants, modifiers read as the base.
    {"csi arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, "x72 x80 x77 x75"},
    {"ss3 arrows", {{"\x1bOA\x1bOB\x1bOC\x1bOD"}}, "x72 x80 x77 x75"},
    {"home and end forms",
     {{"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}},
     "x71 x79 x71 x79 x71 x79 x71 x79"},
    {"ins del pgup pgdn", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}}, "x82 x83 x73 x81"},
    {"modified forms", {{"\x1b[1;5A\x1b[1;3D\x1b[3;5~\x1b[1;2H\x1b[5;5~"}}, "x72 x75 x83 x71 x73"},
    // Function keys: SS3 P-S, CSI 11~-14~, the Linux console's CSI [A-[E, CSI 15~ 17~-21~.
    {"f1-f4 ss3", {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}}, "x59 x60 x61 x62"},
    {"f1-f4 vt220", {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}}, "x59 x60 x61 x62"},
    {"f1-f5 linux console", {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}}, "x59 x60 x61 x62 x63"},
    {"f5-f10", {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}}, "x63 x64 x65 x66 x67 x68"},
    {"modified f1 and f10", {{"\x1b[1;5P\x1b[21;2~"}}, "x59 x68"},
    // kitty keyboard protocol (disambiguate) and xterm modifyOtherKeys reports.
    {"kitty ctrl-enter, escape, enter", {{"\x1b[13;5u\x1b[27u\x1b[13u"}}, "k10 k27 k13"},
    {"kitty ctrl letters", {{"\x1b[115;5u\x1b[99;5u\x1b[106;5u\x1b[100;5u"}}, "k19 k3 k10 k4"},
    {"kitty alt letters", {{"\x1b[113;3u\x1b[112;3u\x1b[97;3u"}}, "x16 x25 x30"},
    {"kitty tab backspace and release", {{"\x1b[9;5u\x1b[127;5u\x1b[13;5:3u"}}, "k9 k8"},
    {"kitty keypad", {{"\x1b[57399u\x1b[57414;5u\x1b[57419u"}}, "k48 k10 x72"},
    {"modifyOtherKeys", {{"\x1b[27;5;13~\x1b[27;2;13~\x1b[27;5;106~"}}, "k10 k13 k10"},
    // Escape: alone after the delay, never confused with the start of a sequence.
    {"escape then a pause", {{"\x1b"}, {"", 30}}, "k27"},
    {"escape before the delay", {{"\x1b"}, {"", 10}}, ""},
    {"escape, short pause, then a sequence", {{"\x1b"}, {"", 10}, {"[A", 5}}, "x72"},
    {"escape, decided, then a letter", {{"\x1b"}, {"", 25}, {"x", 100}}, "k27 k120"},
    {"escape escape", {{"\x1b\x1b"}, {"", 30}}, "k27 k27"},
    {"escape then enter at once", {{"\x1b\r"}}, "k27 k13"},
    {"sequence split across reads", {{"\x1b["}, {"1;5", 3}, {"A", 3}}, "x72"},
    {"alt letters as escape + letter", {{"\x1bq\x1bp\x1b" "A\x1bz\x1bm"}}, "x16 x25 x30 x44 x50"},
    {"alt-O after a pause", {{"\x1bO"}, {"", 40}}, "x24"},
    {"alt with a digit dropped", {{"\x1b" "5x"}}, "k120"},
    // Unknown sequences are dropped whole, never typed.
    {"unknown csi", {{"\x1b[99~a\x1b[?1;2c\x1b[>0;95;0cb\x1b[200~"}}, "k97 k98"},
    {"unknown ss3", {{"\x1bOZc"}}, "k99"},
    {"position report is not f3", {{"\x1b[24;80R"}}, ""},
    {"broken-off sequence then a pause", {{"\x1b[12"}, {"", 30}, {"z", 1}}, "k122"},
    {"sequence broken by a control", {{"\x1b[1\rq"}}, "k13 k113"},
    // Mouse: SGR press, motion and release, X10 form, wheel.
    {"sgr press and release", {{"\x1b[<0;10;5M\x1b[<0;10;5m"}}, "m1,0,0 m0,0,0"},
    {"sgr right and middle", {{"\x1b[<2;1;1M\x1b[<1;1;1M"}}, "m2,0,0 m6,0,0"},
    {"sgr motion", {{"\x1b[<35;10;5M\x1b[<35;12;4M"}}, "m0,1,0 m0,2,-1"},
    {"x10 press, motion, release", {{"\x1b[M *%\x1b[MC+%\x1b[M#+%"}}, "m1,0,0 m0,1,0 m0,0,0"},
    {"wheel", {{"\x1b[<64;3;3M\x1b[<65;3;3M"}}, "m0,0,-1 m0,0,1"},
    {"mouse split across reads", {{"\x1b[<0;1"}, {"0;5M", 2}}, "m1,0,0"},
    // UTF-8 text becomes code page 437; what it lacks is ignored.
    {"utf8 to cp437", {{"\xc3\xa9\xc3\x9c\xe2\x82\xa7\xc2\xbd\xcf\x80"}}, "k130 k154 k158 k171 k227"},
    {"utf8 without cp437", {{"\xe2\x82\xac" "a\xf0\x9f\x98\x80" "b"}}, "k97 k98"},
    {"utf8 glyph of a control code", {{"\xe2\x98\xba"}}, ""},
    {"utf8 split across reads", {{"\xc3"}, {"\xa9", 2}}, "k130"},
    {"invalid utf8 dropped", {{"\xff" "a\xc3" "b"}}, "k97 k98"},
    {"latin-1 outside utf8", {{"\xe9\xfc"}}, "k130 k129", false},
};

TEST(TerminalKeys, DecodesEachTerminalsBytes) {
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c), c.expected) << c.name;
}

TEST(TerminalKeys, EscapeDelayAndWait) {
  EXPECT_EQ(JudgePending("\x1b", 24, 25), pendingWait);
  EXPECT_EQ(JudgePending("\x1b", 25, 25), pendingDecide);
  EXPECT_EQ(JudgePending("\x1b", 0, 0), pendingDecide);

  KeyDecoder decoder;
  std::vector<TermInput> out;
  EXPECT_EQ(DecoderWaitMs(decoder), -1);
  DecodeInput(decoder, "\x1b", 0, out);
  EXPECT_EQ(DecoderWaitMs(decoder), 25);
  DecodeInput(decoder, "", 20, out);
  EXPECT_EQ(DecoderWaitMs(decoder), 5);
  decoder.escapeDelayMs = 100; // ESCDELAY=100
  DecodeInput(decoder, "", 30, out);
  EXPECT_TRUE(out.empty());
  DecodeInput(decoder, "", 50, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].character, 27);

  struct { const char* value; int32_t ms; } envs[] = {
      {nullptr, 25}, {"", 25}, {"0", 0}, {"100", 100}, {"abc", 25}, {"-5", 25}, {"99999999", 60000}};
  for (auto& e : envs) EXPECT_EQ(EscapeDelayFromEnvironment(e.value), e.ms) << (e.value ? e.value : "unset");
}

TEST(TerminalKeys, RunawaySequenceIsDropped) {
  KeyDecoder decoder;
  std::vector<TermInput> out;
  DecodeInput(decoder, "\x1b[" + std::string(400, '1'), 0, out);
  EXPECT_TRUE(decoder.pending.empty());
  DecodeInput(decoder, "a", 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].character, 'a');
}

TEST(TerminalKeys, DescribesKeysForTheKeyTest) {
  struct { TermInput in; const char* text; } rows[] = {
      {{false, 13, 0}, "key 13 (Enter)"},
      {{false, 0, 72}, "extended 72 (Up)"},
      {{false, 0, 25}, "extended 25 (Alt-P)"},
      {{false, 0, 68}, "extended 68 (F10)"},
      {{false, 19, 0}, "key 19 (Ctrl-S)"},
      {{false, 'a', 0}, "key 97 'a'"},
      {{true, 0, 0, 1, 2, -1}, "mouse buttons 1 dx 2 dy -1"},
  };
  for (auto& r : rows) EXPECT_EQ(DescribeInput(r.in), r.text);
}

} // namespace
