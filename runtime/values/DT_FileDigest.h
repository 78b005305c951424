// File digests: the MD5 digest of a whole file, and the 16-byte companion
// file (the file's name with ".md5" appended) that records it.
#pragma once

#include <cstdint>

// Digests the file through the caller's scratch block (which it never frees).
// False when the file cannot be opened, sized or read in full.
bool ComputeFileMD5(const char16_t* path, uint8_t digest[16], uint8_t* scratch, uint32_t scratchSize);
// The same with a 65535-byte scratch block of its own.
bool DigestFile(const char16_t* path, uint8_t digest[16]);
// True when path + ".md5" opens and its first 16 bytes could be read.
bool ReadMD5File(const char16_t* path, uint8_t digest[16]);
bool MD5DigestsEqual(const uint8_t a[16], const uint8_t b[16]);
// True when the file's digest can be computed and equals the given one.
bool FileMatchesDigest(const char16_t* path, const uint8_t digest[16]);
