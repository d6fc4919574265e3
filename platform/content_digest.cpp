// The content digest: four lanes of 64 bits over 32-byte blocks, the rest carried over to the
// next piece; a run of blocks of NUL bytes goes into the lanes as its count, before the next
// block that is not one and at the end.
#include "platform/content_digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t prime1 = 0x9E3779B185EBCA87ull, prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr size_t blockBytes = sizeof(ContentDigest::tail);

uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

void TakeNulBlocks(ContentDigest& digest) {
  digest.lanes[0] = Rotate(digest.lanes[0] ^ (digest.nulBlocks * prime1), 29) * prime2;
  digest.lanes[1] = Rotate(digest.lanes[1] + digest.nulBlocks, 23) * prime1;
  digest.nulBlocks = 0;
}

[[gnu::always_inline]] inline void DigestBlock(ContentDigest& digest, const unsigned char* block) {
  uint64_t words[4];
  std::memcpy(words, block, sizeof words);
  if ((words[0] | words[1] | words[2] | words[3]) == 0) {
    ++digest.nulBlocks;
    return;
  }
  if (digest.nulBlocks > 0) TakeNulBlocks(digest);
  for (int lane = 0; lane < 4; ++lane) digest.lanes[lane] = Rotate(digest.lanes[lane] + words[lane] * prime2, 31) * prime1;
}

// Fills the carried-over rest from bytes (NUL bytes where bytes is null); returns how many
// of size it took.
size_t FillTail(ContentDigest& digest, const unsigned char* bytes, uint64_t size) {
  size_t take = size_t(std::min<uint64_t>(size, blockBytes - digest.tailLength));
  if (bytes != nullptr) std::memcpy(digest.tail + digest.tailLength, bytes, take);
  else std::memset(digest.tail + digest.tailLength, 0, take);
  digest.tailLength += take;
  if (digest.tailLength == blockBytes) {
    DigestBlock(digest, digest.tail);
    digest.tailLength = 0;
  }
  return take;
}

} // namespace

void DigestAdd(ContentDigest& digest, const char* data, size_t size) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  digest.total += size;
  if (digest.tailLength > 0) {
    size_t take = FillTail(digest, bytes, size);
    bytes += take;
    size -= take;
    if (digest.tailLength > 0) return;
  }
  while (size >= blockBytes) {
    DigestBlock(digest, bytes);
    bytes += blockBytes;
    size -= blockBytes;
  }
  std::memcpy(digest.tail, bytes, size);
  digest.tailLength = size;
}

void DigestHole(ContentDigest& digest, uint64_t length) {
  digest.total += length;
  if (digest.tailLength > 0) {
    length -= FillTail(digest, nullptr, length);
    if (digest.tailLength > 0) return;
  }
  digest.nulBlocks += length / blockBytes;
  std::memset(digest.tail, 0, size_t(length % blockBytes));
  digest.tailLength = size_t(length % blockBytes);
}

uint64_t DigestValue(const ContentDigest& digest) {
  ContentDigest end = digest;
  if (end.nulBlocks > 0) TakeNulBlocks(end);
  uint64_t h = end.total * prime1;
  for (uint64_t lane : end.lanes) h = Rotate(h ^ lane, 27) * prime1 + prime2;
  for (size_t i = 0; i < end.tailLength; ++i) h = Rotate(h ^ end.tail[i], 11) * prime1;
  return h ^ (h >> 33);
}
