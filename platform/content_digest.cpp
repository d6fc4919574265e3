// The content digest: four lanes of 64 bits over 32-byte blocks, the rest carried over to the
// next piece.
#include "platform/content_digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t prime1 = 0x9E3779B185EBCA87ull, prime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

void DigestBlock(ContentDigest& digest, const unsigned char* block) {
  for (int lane = 0; lane < 4; ++lane) {
    uint64_t word;
    std::memcpy(&word, block + lane * 8, 8);
    digest.lanes[lane] = Rotate(digest.lanes[lane] + word * prime2, 31) * prime1;
  }
}

} // namespace

void DigestAdd(ContentDigest& digest, const char* data, size_t size) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  digest.total += size;
  if (digest.tailLength > 0) {
    size_t take = std::min(size, sizeof digest.tail - digest.tailLength);
    std::memcpy(digest.tail + digest.tailLength, bytes, take);
    digest.tailLength += take;
    bytes += take;
    size -= take;
    if (digest.tailLength < sizeof digest.tail) return;
    DigestBlock(digest, digest.tail);
    digest.tailLength = 0;
  }
  while (size >= sizeof digest.tail) {
    DigestBlock(digest, bytes);
    bytes += sizeof digest.tail;
    size -= sizeof digest.tail;
  }
  std::memcpy(digest.tail, bytes, size);
  digest.tailLength = size;
}

void DigestHole(ContentDigest& digest, uint64_t length) {
  digest.total += length;
  digest.lanes[0] = Rotate(digest.lanes[0] ^ (length * prime1), 29) * prime2;
  digest.lanes[1] = Rotate(digest.lanes[1] + length, 23) * prime1;
}

uint64_t DigestValue(const ContentDigest& digest) {
  uint64_t h = digest.total * prime1;
  for (uint64_t lane : digest.lanes) h = Rotate(h ^ lane, 27) * prime1 + prime2;
  for (size_t i = 0; i < digest.tailLength; ++i) h = Rotate(h ^ digest.tail[i], 11) * prime1;
  return h ^ (h >> 33);
}
