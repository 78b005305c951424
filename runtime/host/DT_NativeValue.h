// Script values to native memory and back, by a resolved native type.
//
// Writing a value: a structure's members come from the value's elements of
// the members' names, an array's elements from the value's elements in
// order (a text fills a "Char" or "UInt16" array, cut to leave a NUL in its
// last element); texts are copied into new NUL-terminated blocks; a
// reference points to a new cell (a structure to a new zero-filled block)
// holding the value. Every block written belongs to the NativeBlocks of the
// call, which frees them all when it goes. Reading goes the same way back;
// memory that the called function handed out (a returned pointer, a pointer
// it stored in a cell) is read and never freed: it is the callee's.
#pragma once

#include <cstdint>
#include <vector>

#include "host/DT_NativeType.h"

class Var;

// The blocks one call allocated, freed together. The first few hundred
// bytes come from room inside the object itself (a call's frame of simple
// arguments and its cells fit there), the rest from the C heap. Builds with
// the address sanitizer take every block from the C heap, so that a callee
// that writes past a block is caught.
class NativeBlocks {
public:
  NativeBlocks() = default;
  ~NativeBlocks();
  NativeBlocks(const NativeBlocks&) = delete;
  NativeBlocks& operator=(const NativeBlocks&) = delete;

  // A new zero-filled block of at least size bytes, aligned for any value.
  void* Allocate(uint64_t size);
  // Blocks handed out, from either source.
  size_t GetCount() const { return m_count; }

private:
  static constexpr size_t kInlineBytes = 256;
  alignas(16) uint8_t m_inline[kInlineBytes];
  size_t m_inlineUsed = 0;
  size_t m_count = 0;
  std::vector<void*> m_blocks;  // from the C heap
};

// Writes the value as a parameter of the type into its storage (inPlace
// false), or into a structure or array that holds it (inPlace true).
void WriteNativeValue(const NativeType& type, const Var& value, uint8_t* dest, bool inPlace, NativeBlocks& blocks);

// Reads a value of the type from a parameter's storage or a return buffer
// (inPlace false) or from inside a structure or array (inPlace true).
void ReadNativeValue(const NativeType& type, const uint8_t* src, bool inPlace, Var& out);
