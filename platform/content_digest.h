#pragma once
// A digest of a file's bytes, so that a save can tell whether the file on disk still holds
// what a reader read: the same however the bytes come in pieces, and a hole of a sparse file
// (bytes that read as NUL and take no room) the same as that many NUL bytes, whether the file
// system reports it as a hole or the bytes are written out. A hole of any size costs the
// same: runs of NUL blocks go in by their count.
#include <cstddef>
#include <cstdint>

struct ContentDigest {
  uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                       0x27D4EB2F165667C5ull};
  unsigned char tail[32] = {};
  size_t tailLength = 0;
  uint64_t total = 0;
  uint64_t nulBlocks = 0; // whole 32-byte blocks of NUL bytes not yet taken into the lanes
};
void DigestAdd(ContentDigest& digest, const char* data, size_t size);
void DigestHole(ContentDigest& digest, uint64_t length); // a hole of a sparse file
uint64_t DigestValue(const ContentDigest& digest);
