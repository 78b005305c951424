// A byte vector that is all three streams, for the tests of the spine.
#pragma once

#include "core/DT_Stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Keeps written data in a growing vector and reads it back through one shared position, so a test
// must rewind or seek between writing and reading. A write also records a letter in a log that the
// hook overrides extend, which shows the order of calls around it. Taking the bytes out leaves the
// stream empty, with position and log reset.
class VectorStream : public OutputStream, public InputStream, public SeekStream {
public:
  std::vector<unsigned char> bytes;
  size_t pos = 0;
  std::string log;  // order of hook calls, for the hook tests

  int Write(const void* data, int n) override {
    log += "W";
    auto* p = static_cast<const unsigned char*>(data);
    // Grows only when the write passes the end; a write inside the data overwrites it and keeps
    // the length.
    if (pos + size_t(n) > bytes.size()) bytes.resize(pos + size_t(n));
    std::memcpy(bytes.data() + pos, p, size_t(n));
    pos += size_t(n);
    return n;
  }
  int Read(void* data, int n) override {
    size_t take = std::min(size_t(n), bytes.size() - pos);
    std::memcpy(data, bytes.data() + pos, take);
    pos += take;
    return int(take);
  }
  int GetPosition() override { return int(pos); }
  int Seek(int offset, int origin) override {
    if (origin == SeekFromStart) pos = size_t(offset);
    else if (origin == SeekFromEnd) pos = bytes.size() - size_t(offset);
    else pos = size_t(int(pos) + offset);
    return int(pos);
  }
  void BeforeWrite(const void*, int n) override { log += "b" + std::to_string(n); }
  void AfterWrite(const void*, int n) override { log += "a" + std::to_string(n); }
  void BeforeLine(const char16_t*, int n) override { log += "L" + std::to_string(n); }
  void AfterLine(const char16_t*, int n) override { log += "l" + std::to_string(n); }

  void Rewind() { pos = 0; }
  std::vector<unsigned char> Take() {
    std::vector<unsigned char> out;
    out.swap(bytes);
    pos = 0;
    log.clear();
    return out;
  }
};
