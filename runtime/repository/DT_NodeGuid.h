// NodeGuid: the identity of one repository node.
//
// A node's identity is a 16-byte GUID (in the usual Data1/Data2/Data3/Data4
// layout) plus an instance number, so that one definition can appear several
// times under distinct identities. Documents store it as text in the node's
// GUID attribute: 32 upper-case hexadecimal digits with no braces or hyphens,
// followed by ":" and the decimal instance when the instance is not 0.
//
// Invariants:
//  - A GUID whose 16 bytes are all zero is "no identity", whatever the
//    instance; stores test it with IsNull().
//  - Ordering compares the 16 bytes as unsigned bytes in memory order, then
//    the instance. Equality needs both to match.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/DT_String.h"

struct NodeGuid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  uint32_t instance = 0;

  // Longest text form: 32 digits, ":" and 10 decimal digits.
  static constexpr size_t MaxTextLength = 43;

  // A fresh identity from the kernel's random source (a version 4 GUID) with
  // instance 0. On failure records DT_ERR_GUID_CREATE_FAIL and returns zero.
  static NodeGuid Create();

  // Assigns the value from its text form. Never fails: malformed text gives
  // the zero value. A text without ":" leaves the instance as it was.
  void Parse(const String& text);
  void Parse(const char16_t* text, size_t length);

  // Reads a text exactly as Format writes it for an identity without
  // instance (32 upper-case hexadecimal digits, nothing else) into out,
  // instance 0; false, out unchanged, for any other text. Such a text is
  // given back unchanged by formatting what was read.
  static bool ReadFormatted(const char16_t* text, size_t length, NodeGuid& out);

  String ToString() const;
  // Writes the text form into out (room for MaxTextLength units) and answers
  // its length. No terminator is written.
  size_t Format(char16_t* out) const;

  // The 16 GUID bytes in memory order (Data1..Data3 little-endian, as the
  // in-memory layout on this machine).
  // Inline: the store reads them for every node it takes.
  void GetBytes(uint8_t out[16]) const {
    std::memcpy(out, &Data1, 4);
    std::memcpy(out + 4, &Data2, 2);
    std::memcpy(out + 6, &Data3, 2);
    std::memcpy(out + 8, Data4, 8);
  }
  void SetBytes(const uint8_t in[16]) {
    std::memcpy(&Data1, in, 4);
    std::memcpy(&Data2, in + 4, 2);
    std::memcpy(&Data3, in + 6, 2);
    std::memcpy(Data4, in + 8, 8);
  }

  bool IsNull() const {
    uint8_t b[16];
    GetBytes(b);
    uint64_t lo, hi;
    std::memcpy(&lo, b, 8);
    std::memcpy(&hi, b + 8, 8);
    return (lo | hi) == 0;
  }
  int Compare(const NodeGuid& other) const;

  // Equal exactly when every field is equal (the same answer as Compare's 0,
  // without building the byte forms).
  friend bool operator==(const NodeGuid& a, const NodeGuid& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && a.instance == b.instance &&
           __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
  }
  friend std::strong_ordering operator<=>(const NodeGuid& a, const NodeGuid& b) { return a.Compare(b) <=> 0; }
};

// The hash of an identity for hash tables keyed by NodeGuid.
struct NodeGuidHash {
  size_t operator()(const NodeGuid& g) const {
    uint8_t b[16];
    g.GetBytes(b);
    uint64_t lo, hi;
    std::memcpy(&lo, b, 8);
    std::memcpy(&hi, b + 8, 8);
    return size_t(lo ^ (hi * 0x9E3779B97F4A7C15ull) ^ (uint64_t(g.instance) << 7));
  }
};

// Convenience: a NodeGuid parsed from text into a zero value.
NodeGuid ParseNodeGuid(const String& text);
