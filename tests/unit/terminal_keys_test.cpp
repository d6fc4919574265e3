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

// A terminal's terminfo key strings: capability name and string.
using Terminfo = std::vector<std::pair<std::string, std::string>>;

struct DecodeCase {
  const char* name;
  std::vector<Read> reads;
  // k<code> a character, x<scan> an extended key, p<code> a pasted character,
  // m<buttons>,<dx>,<dy> a mouse report
  const char* expected;
  bool utf8 = true;
  Terminfo terminfo = {};
};

std::string Short(const TermInput& in) {
  if (in.mouse)
    return "m" + std::to_string(in.buttons) + "," + std::to_string(in.dx) + "," + std::to_string(in.dy);
  if (in.character == 0) return "x" + std::to_string(in.scan);
  return (in.pasted ? "p" : "k") + std::to_string(in.character);
}

void Learn(KeyDecoder& decoder, const Terminfo& terminfo) {
  for (const auto& [name, bytes] : terminfo) {
    bool known = false;
    for (int i = 0; i < terminfoKeyCount; ++i)
      if (name == terminfoKeys[i].capability) {
        LearnKeyString(decoder, bytes, terminfoKeys[i]);
        known = true;
      }
    EXPECT_TRUE(known) << name;
  }
}

// st 0.9's own terminfo (kdch1 and kich1 as it sends them outside keypad mode, the form
// the fault was seen with), vt100's function keys on the keypad's codes.
const Terminfo stTerminfo = {{"kdch1", "\x1b[P"}, {"kich1", "\x1b[4h"}, {"khome", "\x1b[1~"},
                             {"kend", "\x1b[4~"}, {"kf1", "\x1bOP"}, {"kent", "\x1bOM"},
                             {"kbs", "\x7f"}};
const Terminfo vt100Terminfo = {{"kf5", "\x1bOt"}, {"kf6", "\x1bOu"}, {"kf10", "\x1bOx"},
                                {"kcuu1", "\x1bOA"}};

std::string Decode(const DecodeCase& c) {
  KeyDecoder decoder;
  decoder.utf8 = c.utf8;
  Learn(decoder, c.terminfo);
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
    {"ctrl and shift forms read as the key",
     {{"\x1b[1;5A\x1b[1;6D\x1b[3;5~\x1b[1;2H\x1b[5;5~"}},
     "x72 x75 x83 x71 x73"},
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
    {"key code 0 is ctrl-@, not the ctrl-break entry", {{"\x1b[0;u\x1b[0;5u\x1b[27;5;0~"}}, "x3 x3 x3"},
    // Escape: alone after the delay, never confused with the start of a sequence.
    {"escape then a pause", {{"\x1b"}, {"", 30}}, "k27"},
    {"escape before the delay", {{"\x1b"}, {"", 10}}, ""},
    {"escape, short pause, then a sequence", {{"\x1b"}, {"", 10}, {"[A", 5}}, "x72"},
    {"escape, decided, then a letter", {{"\x1b"}, {"", 25}, {"x", 100}}, "k27 k120"},
    {"escape escape", {{"\x1b\x1b"}, {"", 30}}, "k27 k27"},
    {"alt-enter as escape + enter", {{"\x1b\r"}}, "x28"},
    {"sequence split across reads", {{"\x1b["}, {"1;5", 3}, {"A", 3}}, "x72"},
    {"alt letters as escape + letter", {{"\x1bq\x1bp\x1b" "A\x1bz\x1bm"}}, "x16 x25 x30 x44 x50"},
    {"alt-O after a pause", {{"\x1bO"}, {"", 40}}, "x24"},
    {"alt with a digit", {{"\x1b" "5x"}}, "x124 k120"},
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

    // The terminal's own key strings (terminfo, keypad-transmit mode) take precedence.
    {"st: delete, insert, home, end, keypad enter",
     {{"\x1b[P\x1b[4h\x1b[1~\x1b[4~\x1bOM\x7f"}}, "x83 x82 x71 x79 k13 k8", true, stTerminfo},
    {"st: f1 stays f1", {{"\x1bOP\x1b[1;5P"}}, "x59 x59", true, stTerminfo},
    {"without such terminfo csi p is kitty's f1; st's insert", {{"\x1b[P\x1b[4h"}}, "x59 x82"},
    {"st keypad mode", {{"\x1b[3~\x1b[2~\x1bOM"}}, "x83 x82 k13"},
    {"vt100: f5-f10 on the keypad's codes", {{"\x1bOt\x1bOu\x1bOx\x1bOA"}}, "x63 x64 x68 x72", true,
     vt100Terminfo},
    {"keypad digits without such terminfo", {{"\x1bOt\x1bOx"}}, "k52 k56"},
    {"terminfo key split across reads", {{"\x1b"}, {"[", 2}, {"P", 2}}, "x83", true, stTerminfo},
    {"st: alt+delete", {{"\x1b\x1b[P"}}, "x163", true, stTerminfo},
    {"terminfo strings that are no sequences are left out", {{"aq\x1b[A"}}, "k97 k113 x72", true,
     {{"kf1", "a"}, {"kf2", "q"}, {"kcuu1", ""}}},
    {"the first key learnt for a string keeps it", {{"\x1b[1~"}}, "x71", true,
     {{"khome", "\x1b[1~"}, {"kf1", "\x1b[1~"}}},
    {"a terminfo string longer than one sequence never matches", {{"\x1b[A\x1b[B"}}, "x72 x80", true,
     {{"kf1", "\x1b[A\x1b[B"}}},

    // Alt: an Escape right before a whole key sequence is one key (rxvt-unicode, mlterm).
    {"rxvt alt+arrows", {{"\x1b\x1b[A\x1b\x1b[B\x1b\x1b[D\x1b\x1b[C"}}, "x152 x160 x155 x157"},
    {"mlterm alt+arrows in keypad mode", {{"\x1b\x1bOA\x1b\x1bOD"}}, "x152 x155"},
    {"mlterm alt+up and alt+f1 both ways at once", {{"\x1b\x1b[1;3A\x1b\x1b[1;3P\x1b\x1b[53;3u"}},
     "x152 x104 x124"},
    {"rxvt alt+home, end, ins, del, pgup, pgdn",
     {{"\x1b\x1b[7~\x1b\x1b[8~\x1b\x1b[2~\x1b\x1b[3~\x1b\x1b[5~\x1b\x1b[6~"}},
     "x151 x159 x162 x163 x153 x161"},
    {"rxvt alt+f1, f10, f12", {{"\x1b\x1b[11~\x1b\x1b[21~\x1b\x1b[24~"}}, "x104 x113 x140"},
    {"alt-prefixed key without a pc code", {{"\x1b\x1b[Z\x1b\x1bOM"}}, "x255 x28"},
    {"alt-prefixed arrow split across reads", {{"\x1b"}, {"\x1b", 3}, {"[", 3}, {"A", 3}}, "x152"},
    {"escape before an unknown sequence", {{"\x1b\x1b[99~q"}}, "k27 k113"},
    {"escape before a mouse report", {{"\x1b\x1b[<0;3;3M"}}, "k27 m1,0,0"},
    {"escape before a reply", {{"\x1b\x1b[?1;2c"}}, "k27"},
    {"escape escape escape arrow", {{"\x1b\x1b\x1b[A"}}, "k27 x152"},
    {"escape before alt-[ and alt-o", {{"\x1b\x1b[\x1b\x1b\x1bO\r"}}, "k27 x26 k27 k27 x24 k13"},
    {"escape, escape, a sequence unfinished", {{"\x1b\x1b["}, {"", 30}}, "k27 x26"},
    // Alt: xterm's and kitty's modifier forms, and Alt with every key the PC keyboard has.
    {"xterm alt arrows and keys",
     {{"\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C\x1b[1;3H\x1b[1;3F\x1b[2;3~\x1b[3;3~\x1b[5;3~\x1b[6;3~"}},
     "x152 x160 x155 x157 x151 x159 x162 x163 x153 x161"},
    {"xterm alt function keys", {{"\x1b[1;3P\x1b[1;3S\x1b[15;3~\x1b[21;3~\x1b[23;3~\x1b[24;7~"}},
     "x104 x107 x108 x113 x139 x140"},
    {"alt digits, minus, equals", {{"\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b="}}, "x120 x128 x129 x130 x131"},
    {"alt punctuation", {{"\x1b[\x1b]x\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/"}},
     "x26 x27 k120 x39 x40 x41 x43 x51 x52 x53"},
    {"alt backspace, tab, enter", {{"\x1b\x7f\x1b\x08\x1b\t\x1b\r"}}, "x14 x14 x165 x28"},
    {"alt with keys the pc has no code for", {{"\x1b!\x1b~\x1b\x01\x1b\xc3\xa9"}}, "x255 x255 x255 x255"},
    {"alt space is a blank", {{"\x1b "}}, "k32"},
    {"kitty alt digits and keys",
     {{"\x1b[53;3u\x1b[45;3u\x1b[13;3u\x1b[9;3u\x1b[127;3u\x1b[27;3u\x1b[97;4u"}},
     "x124 x130 x28 x165 x14 x1 x30"},
    {"modifyOtherKeys alt", {{"\x1b[27;3;13~\x1b[27;3;50~"}}, "x28 x121"},
    {"alt-[ and alt-p after a pause", {{"\x1b["}, {"", 30}, {"\x1bP", 1}, {"", 30}}, "x26 x25"},
    {"alt-p then a letter", {{"\x1bPq"}}, "x25 k113"},

    // Replies to the queries the host makes at start, arriving late: never keys.
    {"decrqm replies", {{"\x1b[?1036;1$y\x1b[?2004;2$y\x1b[?1;2$y"}}, ""},
    {"decrqss reply", {{"\x1bP1$r2 q\x1b\\a"}}, "k97"},
    {"decrqss reply, not valid", {{"\x1bP0$r\x1b\\"}}, ""},
    {"xtgettcap and xtversion", {{"\x1bP1+r536574\x1b\\\x1bP>|XTerm(379)\x1b\\b"}}, "k98"},
    {"kitty flags and xtqmodkeys", {{"\x1b[?1u\x1b[>4;2m\x1b[?0u"}}, ""},
    {"da1 and da2", {{"\x1b[?64;1;2;6;9;15;18;21;22c\x1b[>41;379;0c"}}, ""},
    {"osc colour replies, st and bel", {{"\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]10;rgb:0/0/0\x07" "c"}}, "k99"},
    {"kitty graphics reply", {{"\x1b_Gi=1;OK\x1b\\d"}}, "k100"},
    {"reply split across reads", {{"\x1bP1$"}, {"r0 q\x1b", 2}, {"\\e", 2}}, "k101"},
    {"decrqm reply split across reads", {{"\x1b[?10"}, {"36;2$", 3}, {"y", 3}}, ""},
    {"reply broken off, then keys", {{"\x1bP1$r0"}, {"", 30}, {"q", 100}}, "k113"},
    {"escape inside a reply starts a sequence", {{"\x1bP1$r\x1b[A"}}, "x72"},
    {"a long osc reply is swallowed whole", {{"\x1b]52;c;" + std::string(5000, 'A') + "\x07z"}}, "k122"},

    // Bracketed paste: printable characters marked as pasted; line ends and controls dropped.
    {"paste", {{"\x1b[200~ab 5\x1b[201~5"}}, "p97 p98 p32 p53 k53"},
    {"paste drops controls and keeps an escape out", {{"\x1b[200~a\r\nb\tc\x1b[Ad\x7f\x1b[201~"}},
     "p97 p98 p99 p91 p65 p100"},
    {"paste of utf8", {{"\x1b[200~\xc3\xa9\xe2\x82\xac\xc3"}, {"\xbc\x1b[201~", 1}}, "p130 p129"},
    {"paste split across reads", {{"\x1b[20"}, {"0~x", 2}, {"y\x1b[2", 2}, {"01~z", 2}}, "p120 p121 k122"},
    {"end marker split at every byte",
     {{"\x1b[200~q\x1b"}, {"[", 1}, {"2", 1}, {"0", 1}, {"1", 1}, {"~", 1}, {"q", 1}}, "p113 k113"},
    {"paste held over a pause", {{"\x1b[200~ab\x1b[20"}, {"", 30}, {"c\x1b[201~", 1}}, "p97 p98 p91 p50 p48 p99"},
    // A paste whose end marker never comes: a second with no byte ends it, and what follows
    // is keys again, however they come (Escapes a second apart end the program's waits).
    {"paste without an end", {{"\x1b[200~ab"}, {"", 600}, {"", 400}, {"c", 1}}, "p97 p98 k99"},
    {"a stall inside a paste", {{"\x1b[200~ab"}, {"", 900}, {"c\x1b[201~", 50}}, "p97 p98 p99"},
    {"bytes a little less than a second apart stay pasted",
     {{"\x1b[200~a"}, {"b", 990}, {"c", 990}, {"\x1b[201~d", 990}}, "p97 p98 p99 k100"},
    {"paste end never comes, keys after a pause", {{"\x1b[200~ab"}, {"c", 1000}}, "p97 p98 k99"},
    {"paste end never comes, escapes a second apart",
     {{"\x1b[200~ab"}, {"\x1b", 1000}, {"", 30}, {"\x1b", 970}, {"", 30}, {"\x1b", 970}, {"", 30}},
     "p97 p98 k27 k27 k27"},
    {"paste end never comes, arrows and enter after a pause",
     {{"\x1b[200~x\r"}, {"\x1b[B\r", 1200}}, "p120 x80 k13"},
    {"empty paste", {{"\x1b[200~\x1b[201~q"}}, "k113"},
    {"start marker inside a paste", {{"\x1b[200~a\x1b[200~b\x1b[201~"}}, "p97 p98"},
    {"paste in latin-1", {{"\x1b[200~\xe9\x1b[201~"}}, "p130", false},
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
      {{false, 0, 124}, "extended 124 (Alt-5)"},
      {{false, 0, 129}, "extended 129 (Alt-0)"},
      {{false, 0, 130}, "extended 130 (Alt--)"},
      {{false, 0, 104}, "extended 104 (Alt-F1)"},
      {{false, 0, 140}, "extended 140 (Alt-F12)"},
      {{false, 0, 152}, "extended 152 (Alt-Up)"},
      {{false, 0, 28}, "extended 28 (Alt-Enter)"},
      {{false, 0, 165}, "extended 165 (Alt-Tab)"},
      {{false, 0, 255}, "extended 255 (Alt with a key the PC has no code for: does nothing)"},
      {{false, 'a', 0, 0, 0, 0, true}, "pasted key 97 'a'"},
  };
  for (auto& r : rows) EXPECT_EQ(DescribeInput(r.in), r.text);
}

// The key test's lines for what one read brought: a paste shows as its text, between where
// it begins and ends; a reply shows as no key; a long run of bytes is cut short.
TEST(TerminalKeys, KeyTestLines) {
  struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"a paste in one read, a key after it",
       {"5\x1b[200~h\xc3\xa9!\r\x1b[201~5"},
       {"bytes 35 1b 5b 32 30 30 7e 68 c3 a9 21 0d 1b 5b 32 30 31 7e 35  ->  key 53 '5', paste begins, "
        "pasted text \"h\xc3\xa9!\" (3 characters), paste ends, key 53 '5'"}},
      {"a paste over three reads",
       {"\x1b[200~", "ab", "\x1b[201~"},
       {"bytes 1b 5b 32 30 30 7e  ->  paste begins", "bytes 61 62  ->  pasted text \"ab\" (2 characters)",
        "bytes 1b 5b 32 30 31 7e  ->  paste ends"}},
      {"alt-prefixed arrow and alt-5", {"\x1b\x1b[A\x1b" "5"},
       {"bytes 1b 1b 5b 41 1b 35  ->  extended 152 (Alt-Up), extended 124 (Alt-5)"}},
      {"a reply", {"\x1b[?2004;2$y"}, {"bytes 1b 5b 3f 32 30 30 34 3b 32 24 79  ->  (not a key: dropped)"}},
      {"a long paste", {"\x1b[200~" + std::string(30, 'x') + "\x1b[201~"},
       {"bytes 1b 5b 32 30 30 7e 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 ... (42 bytes)  ->  "
        "paste begins, pasted text \"" + std::string(30, 'x') + "\" (30 characters), paste ends"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyDecoder decoder;
    std::vector<std::string> lines;
    for (const std::string& bytes : r.reads) {
      std::vector<TermInput> out;
      DecoderMode before = decoder.mode;
      DecodeInput(decoder, bytes, 0, out);
      lines.push_back(KeyTestLine(bytes, out, before, decoder.mode, true));
    }
    EXPECT_EQ(lines, r.lines);
  }
}

} // namespace
