// The content digest: the same however a file's bytes come in pieces (across the 32-byte
// blocks and the carried-over rest), a hole the same as that many NUL bytes read, and
// another digest for other bytes.
#include "platform/content_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A file as a reader takes it: data, or a hole of that many bytes.
struct Piece {
  std::string data;
  uint64_t hole = 0;
};

uint64_t DigestOfPieces(const std::vector<Piece>& pieces) {
  ContentDigest digest;
  for (const Piece& piece : pieces) {
    if (piece.hole > 0) DigestHole(digest, piece.hole);
    else DigestAdd(digest, piece.data.data(), piece.data.size());
  }
  return DigestValue(digest);
}

// The data of pieces cut at every cut (offsets into each data piece, in order), holes as
// they are.
std::vector<Piece> CutData(const std::vector<Piece>& pieces, const std::vector<size_t>& cuts) {
  std::vector<Piece> out;
  for (const Piece& piece : pieces) {
    if (piece.hole > 0) {
      out.push_back(piece);
      continue;
    }
    size_t from = 0;
    for (size_t cut : cuts) {
      if (cut <= from || cut >= piece.data.size()) continue;
      out.push_back({piece.data.substr(from, cut - from)});
      from = cut;
    }
    out.push_back({piece.data.substr(from)});
  }
  return out;
}

std::string Bytes(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return s;
}

} // namespace

TEST(ContentDigest, TheSameHoweverTheBytesAreSplit) {
  const std::string data = Bytes(1000, 1);
  const std::vector<Piece> files[] = {
      {{""}},
      {{data.substr(0, 1)}},
      {{data.substr(0, 31)}},
      {{data.substr(0, 32)}},
      {{data.substr(0, 33)}},
      {{data}},
      {{data.substr(0, 100)}, {"", 4096}, {data.substr(100)}},
      {{"", 1 << 20}, {data}},
      {{data}, {"", 12345}},
      {{data.substr(0, 5)}, {"", 27}, {"", 100}, {data.substr(5)}, {"", 1}},
  };
  const std::vector<size_t> splits[] = {
      {}, {1}, {31}, {32}, {33}, {1, 2, 3, 4}, {5, 37, 69, 101}, {64, 96, 128, 999}, {500},
  };
  for (size_t f = 0; f < std::size(files); ++f) {
    uint64_t whole = DigestOfPieces(files[f]);
    for (const std::vector<size_t>& cuts : splits) {
      SCOPED_TRACE("file " + std::to_string(f) + ", " + std::to_string(cuts.size()) + " cuts from " +
                   (cuts.empty() ? std::string("none") : std::to_string(cuts.front())));
      EXPECT_EQ(DigestOfPieces(CutData(files[f], cuts)), whole);
    }
    // Every hole read as NUL bytes instead, in pieces of any size.
    std::vector<Piece> read;
    for (const Piece& piece : files[f]) read.push_back(piece.hole > 0 ? Piece{std::string(piece.hole, '\0')} : piece);
    EXPECT_EQ(DigestOfPieces(read), whole) << "file " << f << ", holes read";
    EXPECT_EQ(DigestOfPieces(CutData(read, {3, 40, 4000})), whole) << "file " << f << ", holes read in pieces";
    // One byte at a time.
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < 1000; ++i) everyByte.push_back(i);
    EXPECT_EQ(DigestOfPieces(CutData(files[f], everyByte)), whole) << "file " << f << ", byte by byte";
  }
  // A hole as two, as a file system may report it.
  EXPECT_EQ(DigestOfPieces({{data.substr(0, 100)}, {"", 4000}, {"", 96}, {data.substr(100)}}),
            DigestOfPieces({{data.substr(0, 100)}, {"", 4096}, {data.substr(100)}}));
}

TEST(ContentDigest, OtherBytesOtherDigest) {
  const std::string data = Bytes(1000, 2);
  std::string oneByte = data, swapped = data;
  oneByte[700] ^= 1;
  std::swap(swapped[10], swapped[42]);
  const std::vector<Piece> files[] = {
      {{data}},
      {{oneByte}},
      {{swapped}},
      {{data.substr(0, 999)}},
      {{data + '\0'}},
      {{data}, {"", 4096}},
      {{data}, {"", 4097}},
      {{data.substr(0, 100)}, {"", 4096}, {data.substr(100)}},
      {{data.substr(0, 101)}, {"", 4096}, {data.substr(101)}},
      {{""}},
      {{std::string(32, '\0')}},
      {{std::string(64, '\0')}},
  };
  for (size_t a = 0; a < std::size(files); ++a)
    for (size_t b = a + 1; b < std::size(files); ++b)
      EXPECT_NE(DigestOfPieces(files[a]), DigestOfPieces(files[b])) << "files " << a << " and " << b;
}
