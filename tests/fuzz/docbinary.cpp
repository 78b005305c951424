// Fuzzes the binary document reader: any input must be read or refused
// cleanly, and what is read must write back and read again the same way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_Document.h"

namespace {

// Serves a borrowed byte array as a stream; it keeps only the pointer, so the array must outlive
// it and stay unchanged while it is read.
class BytesIn final : public InputStream {
public:
  BytesIn(const uint8_t* data, size_t size) : m_data(data), m_size(size) { SetInputMode(StreamNetworkOrder); }
  int Read(void* out, int bytes) override {
    // A request is cut to what is left: with 10 bytes held and 8 taken, asking for 4 gives 2, and
    // the next call gives 0.
    size_t n = std::min(size_t(bytes), m_size - m_pos);
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return int(n);
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

class BytesOut final : public OutputStream {
public:
  // Must match the mode BytesIn sets, since the bytes collected here are read back through it.
  BytesOut() { SetOutputMode(StreamNetworkOrder); }
  int Write(const void* data, int bytes) override {
    m_bytes.append(static_cast<const char*>(data), size_t(bytes));
    return bytes;
  }
  std::string m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Status outlives a single call, so an error left by one input must not reach the next.
  Status::ClearError();
  Ref<Document> doc = Document::Create();
  BytesIn in(data, size);
  if (!doc->SerializeIn(in)) {
    Status::ClearError();
    return 0;
  }
  // The two written forms are compared with each other, not with the input, which may encode the
  // same document differently.
  BytesOut first;
  doc->SerializeOut(first);
  Ref<Document> again = Document::Create();
  BytesIn in2(reinterpret_cast<const uint8_t*>(first.m_bytes.data()), first.m_bytes.size());
  // Unlike the raw input, bytes the writer produced may not be refused.
  if (!again->SerializeIn(in2)) __builtin_trap();
  BytesOut second;
  again->SerializeOut(second);
  if (first.m_bytes != second.m_bytes) __builtin_trap();
  Status::ClearError();
  return 0;
}
