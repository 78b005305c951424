// The launch record of a deployment package (resource 5002): 184 bytes,
// little-endian, zero unless set. The compiler writes it, the loader checks
// the application and runtime against it, and the runtime reads the build
// time.
//
// The build time is a u32 count of seconds since 30 December 1899, UTC: it
// runs out in February 2036 and then wraps. The layout is fixed (packages in
// the field carry it), so the field stays 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::deploy {

constexpr size_t kLaunchRecordSize = 184;

constexpr size_t kRecGuid = 0;             // 16: identifier GUID, Windows layout
constexpr size_t kRecRuntimeDigest = 16;   // 16: MD5 of the runtime library file
constexpr size_t kRecAppDigest = 32;       // 16: MD5 of the plain application hive
constexpr size_t kRecFlags = 48;           // u32
constexpr size_t kRecTarget = 52;          // 20: build target, 8-bit text
constexpr size_t kRecVersion = 72;         // 30: "a.b.c.d"
constexpr size_t kRecPolicy = 102;         // 20: runtime policy
constexpr size_t kRecName = 122;           // 50: application name
constexpr size_t kRecRuntimeSize = 172;    // u32
constexpr size_t kRecAppSize = 176;        // u32
constexpr size_t kRecBuildTime = 180;      // u32

constexpr size_t kRecTargetSize = 20;
constexpr size_t kRecVersionSize = 30;
constexpr size_t kRecPolicySize = 20;
constexpr size_t kRecNameSize = 50;

constexpr uint32_t kRecFlagCompressed = 0x1;
constexpr uint32_t kRecFlagRunMode = 0x2;
constexpr uint32_t kRecFlagRuntimeBound = 0x4;
constexpr uint32_t kRecFlagScrambled = 0x8;

// Seconds from 30 December 1899 to 1 January 1970.
constexpr int64_t kRecEpochOffset = 2209161600LL;

// A text field of `size` bytes (NUL padded, not terminated when full) as a string.
inline void ReadRecordText(const uint8_t* record, size_t at, size_t size, char* out) {
  size_t n = 0;
  while (n < size && record[at + n])
    ++n;
  for (size_t i = 0; i < n; ++i)
    out[i] = char(record[at + i]);
  out[n] = 0;
}

}  // namespace plat::deploy
