// CRC-32C (the Castagnoli polynomial), for checks of bytes this program wrote
// itself and reads back many times: the processor's own instruction where it
// has one, eight bytes at a time, a table otherwise; both give the same value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// The CRC-32C of `size` bytes, continuing from `crc` (0 to start).
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);

// The same, by the table alone, whatever the processor offers: for tests
// that compare the two ways.
uint32_t Crc32cByTable(const void* data, size_t size, uint32_t crc = 0);

}  // namespace plat
