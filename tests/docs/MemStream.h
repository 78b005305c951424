// In-memory streams for the document tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/DT_Stream.h"

// Writes append to one growing string and reads advance a position through an owned copy, so tests
// can inspect exact bytes without a file. Input and output default to the same mode flags, so a
// round trip needs matching modes only when a caller overrides one.
class MemOutput final : public OutputStream {
public:
  explicit MemOutput(uint32_t mode = StreamNetworkOrder | StreamText8Bit) { SetOutputMode(mode); }
  int Write(const void* data, int bytes) override {
    bytes_.append(static_cast<const char*>(data), size_t(bytes));
    return bytes;
  }
  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
};

class MemInput final : public InputStream {
public:
  explicit MemInput(std::string bytes, uint32_t mode = StreamNetworkOrder | StreamText8Bit)
      : bytes_(std::move(bytes)) {
    SetInputMode(mode);
  }
  int Read(void* data, int bytes) override {
    // Clamped to what is left: with 10 bytes held and 8 read, asking for 4 gives 2, and the next
    // read gives 0.
    size_t n = std::min(size_t(bytes), bytes_.size() - pos_);
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return int(n);
  }
  size_t Position() const { return pos_; }

private:
  std::string bytes_;
  size_t pos_ = 0;
};

// A log stream that keeps its lines (without line ends).
class LogLines final : public OutputStream {
public:
  int Write(const void* data, int bytes) override {
    text_.append(static_cast<const char*>(data), size_t(bytes));
    return bytes;
  }
  // Splits only at call time, so a line may arrive over several writes. Text after the last line
  // end is left out: "a\r\nb" gives just "a".
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = text_.find("\r\n"); i != std::string::npos; i = text_.find("\r\n", start)) {
      out.push_back(text_.substr(start, i - start));
      start = i + 2;
    }
    return out;
  }

private:
  std::string text_;
};
