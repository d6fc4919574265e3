// The terminal's bytes through the key decoder, in reads of any size with any time between
// them. After every read: no more than a bounded number of bytes held, every key a real
// BIOS entry (never the Ctrl-Break entry 0/0), every pasted key a printable character.
// After a pause of the Escape delay nothing is held any more, and after the paste's own
// pause the decoder reads keys again. Then a sequence the decoder knows (a key, a reply to
// a query, a paste) is fed split across reads as the input says, with pauses below the
// Escape delay, and must give exactly what it gives in one read, and that is its key.
//
// Input: one byte of set-up (UTF-8 or Latin-1, the Escape delay, whether the terminal's
// terminfo key strings are known), then records of one header byte (the bits 7-6 choose
// the pause before the read, 5-0 its length) and that many bytes; a last record whose
// header has bit 7 set and bit 6 clear picks the known sequence and where it is split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "terminal/keys.h"

namespace {

constexpr size_t maxHeld = 256;

struct Known {
  std::string_view bytes;
  std::string_view keys;         // as Short writes them
  std::string_view learnt = {};  // what they give where the terminfo strings below are learnt
};
// Sequences of every family; with the terminfo strings below learnt, "\x1b[P" is Delete.
const Known known[] = {
    {"\x1b[A", "x72"},           {"\x1bOB", "x80"},          {"\x1b[3~", "x83"},
    {"\x1b[1;5C", "x77"},        {"\x1b[1;3D", "x155"},      {"\x1b\x1b[A", "x152"},
    {"\x1b\x1bOH", "x151"},      {"\x1b\x1b[24~", "x140"},   {"\x1bOM", "k13"},
    {"\x1b[11~", "x59"},         {"\x1b[[C", "x61"},         {"\x1b[13;5u", "k10"},
    {"\x1b[53;3u", "x124"},      {"\x1b[27;5;13~", "k10"},   {"\x1b" "5", "x124"},
    {"\x1bq", "x16"},            {"\x1b\r", "x28"},          {"\x1b\x7f", "x14"},
    {"\xc3\xa9", "k130"},        {"\xe2\x82\xa7", "k158"},   {"\x1b[P", "x59", "x83"},
    {"\x1b[4h", "x82"},          {"\x1b[Z", "x15"},          {"\x1b[?1036;1$y", ""},
    {"\x1b[?2004;2$y", ""},      {"\x1bP1$r2 q\x1b\\", ""},  {"\x1bP>|XTerm(379)\x1b\\", ""},
    {"\x1b[?1u", ""},            {"\x1b[>4;2m", ""},         {"\x1b[?62;22c", ""},
    {"\x1b]11;rgb:0/0/0\x07", ""}, {"\x1b_Gi=1;OK\x1b\\", ""}, {"\x1b[99~", ""},
    {"\x1b[200~a\r\xc3\xa9\x1b[201~", "p97 p130"},           {"\x1b[200~\x1b[201~", ""},
};

const std::pair<const char*, const char*> terminfo[] = {
    {"kdch1", "\x1b[P"}, {"kich1", "\x1b[4h"}, {"kent", "\x1bOM"}, {"kf5", "\x1bOt"},
    {"khome", "\x1b[1~"}, {"kbs", "\x7f"},
};

std::string Short(const TermInput& in) {
  if (in.mouse) return "m";
  if (in.character == 0) return "x" + std::to_string(in.scan);
  return (in.pasted ? "p" : "k") + std::to_string(in.character);
}

std::string Shorts(const std::vector<TermInput>& inputs) {
  std::string text;
  for (const TermInput& in : inputs) text += (text.empty() ? "" : " ") + Short(in);
  return text;
}

// context: the bytes just read, named in a failure.
void Check(const KeyDecoder& d, const std::vector<TermInput>& out, std::string_view context) {
  if (d.pending.size() > maxHeld)
    FuzzFail("the decoder holds too many bytes", Escaped(context));
  for (const TermInput& in : out) {
    if (in.mouse) continue;
    if ((in.character == 0) == (in.scan == 0))
      FuzzFail("a key is not one BIOS entry of a character or a scan code", Short(in));
    if (in.pasted && (in.character < 32 || in.character == 127 || in.scan != 0))
      FuzzFail("a pasted key is not a printable character", Short(in));
  }
}

KeyDecoder Fresh(uint8_t setup) {
  KeyDecoder d;
  d.utf8 = (setup & 1) == 0;
  d.escapeDelayMs = 1 + (setup >> 2) % 60; // a delay of 0 leaves no room for a split
  if (setup & 2)
    for (const auto& [name, bytes] : terminfo)
      for (int i = 0; i < terminfoKeyCount; ++i)
        if (std::string_view(name) == terminfoKeys[i].capability) LearnKeyString(d, bytes, terminfoKeys[i]);
  return d;
}

// Time passes with nothing arriving until the decoder is back to reading keys.
void Settle(KeyDecoder& d, std::vector<TermInput>& out) {
  DecodeInput(d, "", d.escapeDelayMs, out);
  Check(d, out, "after the Escape delay");
  if (!d.pending.empty()) FuzzFail("bytes are held after the Escape delay", Escaped(d.pending));
  if (d.mode == decodingString) FuzzFail("a string is still read after the Escape delay");
  DecodeInput(d, "", d.pasteTimeoutMs, out);
  if (d.mode != decodingKeys) FuzzFail("a paste goes on after its pause");
  Check(d, out, "after the paste's pause");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  KeyDecoder d = Fresh(setup);
  std::vector<TermInput> out;
  size_t at = 1;
  const uint8_t* split = nullptr;
  size_t splitSize = 0;
  while (at < size) {
    uint8_t header = data[at++];
    if ((header & 0xC0) == 0x80 && at < size && size - at <= 16) { // the last record
      split = data + at;
      splitSize = size - at;
      break;
    }
    size_t length = header & 0x3F;
    if (length > size - at) length = size - at;
    int32_t pause = 0;
    switch (header >> 6) {
    case 1: pause = d.escapeDelayMs / 2; break;
    case 2: pause = d.escapeDelayMs; break;
    case 3: pause = d.pasteTimeoutMs; break; // the paste's pause: a paste without its end ends
    default: break;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if (bytes.empty() || (header & 0x40)) { // time passes first, as the host's waits do
      DecodeInput(d, "", pause, out);
      Check(d, out, "after a pause");
    }
    DecodeInput(d, bytes, pause, out);
    Check(d, out, bytes);
    out.clear();
  }
  Settle(d, out);
  if (!split) return 0;

  // A known sequence, split where the last record says, after whatever came before.
  const Known& k = known[split[0] % (sizeof known / sizeof known[0])];
  KeyDecoder whole = Fresh(setup);
  std::vector<TermInput> wholeOut;
  DecodeInput(whole, k.bytes, 0, wholeOut);
  Settle(whole, wholeOut);
  // Outside UTF-8 the bytes of a UTF-8 character are two or three Latin-1 characters.
  bool utf8Text = k.bytes.find('\xc3') != std::string_view::npos || k.bytes.find('\xe2') != std::string_view::npos;
  bool expectKnown = whole.utf8 || !utf8Text;
  std::string_view expected = (setup & 2) && !k.learnt.empty() ? k.learnt : k.keys;
  if (expectKnown && Shorts(wholeOut) != expected)
    FuzzFail("a known sequence decodes wrongly in one read", Escaped(k.bytes) + " gives " + Shorts(wholeOut));

  out.clear();
  size_t from = 0;
  for (size_t i = 1; i < splitSize && from < k.bytes.size(); ++i) {
    size_t piece = 1 + split[i] % 4;
    if (piece > k.bytes.size() - from) piece = k.bytes.size() - from;
    // Pauses in between, less than the Escape delay in all.
    int32_t pause = (split[i] >> 2) % d.escapeDelayMs;
    if (split[i] & 0x80) DecodeInput(d, "", pause, out);
    DecodeInput(d, k.bytes.substr(from, piece), (split[i] & 0x80) ? 0 : pause, out);
    Check(d, out, k.bytes);
    from += piece;
  }
  if (from < k.bytes.size()) DecodeInput(d, k.bytes.substr(from), 0, out);
  Settle(d, out);
  if (Shorts(out) != Shorts(wholeOut))
    FuzzFail("a known sequence split across reads decodes otherwise",
             Escaped(k.bytes) + " gives " + Shorts(out) + ", in one read " + Shorts(wholeOut));
  return 0;
}
