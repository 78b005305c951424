// Frames and packets of the framed sockets (see the header for the layout).
#include "comm/DT_Sock_Wire.h"

#include "comm/DT_Sock_Limits.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace sockwire {

namespace {

uint32_t ReadBig(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// First capacity of a payload buffer: the whole payload up to 1 MiB; a
// larger one doubles as bytes arrive, so a peer that announces a large
// payload and sends little makes us hold little.
constexpr uint32_t kFirstCapacity = 1u << 20;

}  // namespace

void EncodeWord(uint32_t value, uint8_t out[4]) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

void EncodeFrameHeader(uint32_t kind, uint32_t payloadLength, uint8_t out[8]) {
  EncodeWord((kind << 28) | kMarker, out);
  EncodeWord(payloadLength, out + 4);
}

// --- Frame buffer pool ---------------------------------------------------------------

namespace {

// Invariant: bytes is the sum of the capacities of the pooled buffers, and
// at most kPoolBytes after every Keep; guarded by mutex. Small buffers (of
// exactly kSmallFrame bytes, the first capacity of a serialised value) are
// kept apart, at most kSmallKept of them, each held by the pool alone.
struct FramePool {
  std::mutex mutex;
  std::deque<Ref<Buffer>> buffers;
  int64_t bytes = 0;
  std::vector<Ref<Buffer>> small;
};

constexpr size_t kSmallKept = 16;

// As a new buffer: empty, at the start, network order.
void MakeFresh(Buffer* b) {
  b->SetUsedSize(0);
  b->Seek(0, 0);
  b->SetOutputMode(StreamNetworkOrder | StreamTextUtf16);
  b->SetInputMode(StreamNetworkOrder | StreamTextUtf16);
}

// Made once and never destroyed: buffers may come back from threads that end
// after static destruction has begun.
FramePool& Pool() {
  static FramePool* pool = new FramePool();
  return *pool;
}

}  // namespace

Ref<Buffer> TakeFrameBuffer(int32_t capacity) {
  if (capacity == kSmallFrame) {
    // Every small value posted takes one: used again, it costs no trip
    // through the system allocator each way (the poster allocates, the
    // connection's thread lets go).
    FramePool& pool = Pool();
    Ref<Buffer> taken;
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      if (!pool.small.empty()) {
        taken = std::move(pool.small.back());
        pool.small.pop_back();
      }
    }
    if (taken) {
      MakeFresh(taken.Get());
      return taken;
    }
  } else if (capacity >= kPooledMin) {
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // The smallest that fits, so that a larger one stays for a larger need.
    auto best = pool.buffers.end();
    for (auto it = pool.buffers.begin(); it != pool.buffers.end(); ++it) {
      Buffer* b = it->Get();
      if (b->GetRefCount() != 1 || b->GetBufSize() < capacity || int64_t(b->GetBufSize()) > int64_t(capacity) * 2)
        continue;
      if (best == pool.buffers.end() || b->GetBufSize() < (*best)->GetBufSize())
        best = it;
    }
    if (best != pool.buffers.end()) {
      Ref<Buffer> taken = std::move(*best);
      pool.buffers.erase(best);
      pool.bytes -= taken->GetBufSize();
      MakeFresh(taken.Get());
      return taken;
    }
    // Pooled sizes come in steps of kPooledMin, so that a frame to send and
    // a payload received, a few bytes apart, can use each other's buffers.
    capacity = int32_t((int64_t(capacity) + kPooledMin - 1) / kPooledMin * kPooledMin);
  }
  return DT_NEW Buffer(capacity);
}

void KeepFrameBuffer(Ref<Buffer> buffer) {
  if (!buffer || buffer->IsFixed())
    return;
  if (buffer->GetBufSize() == kSmallFrame) {
    // Only a buffer nobody else holds: a small one is taken again at once.
    if (buffer->GetRefCount() != 1)
      return;
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.small.size() < kSmallKept)
      pool.small.push_back(std::move(buffer));
    return;
  }
  if (buffer->GetBufSize() < kPooledMin || buffer->GetBufSize() > kPoolBytes / 2)
    return;
  std::deque<Ref<Buffer>> dropped;  // let go after the lock
  FramePool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.bytes += buffer->GetBufSize();
  pool.buffers.push_back(std::move(buffer));
  while (pool.bytes > kPoolBytes) {
    pool.bytes -= pool.buffers.front()->GetBufSize();
    dropped.push_back(std::move(pool.buffers.front()));
    pool.buffers.pop_front();
  }
}

void EmptyFramePool() {
  std::deque<Ref<Buffer>> dropped;
  FramePool& pool = Pool();
  std::vector<Ref<Buffer>> droppedSmall;
  std::lock_guard<std::mutex> lock(pool.mutex);
  dropped.swap(pool.buffers);
  droppedSmall.swap(pool.small);
  pool.bytes = 0;
}

namespace {

// The first key, at any depth, with a unit that one byte cannot hold (the
// wire keeps one byte a key character); false when there is none. Nesting
// deeper than the serialiser writes is left to it to refuse.
bool FindWideKey(const Var& value, int depth, String* key, uint32_t* unit) {
  if (!value.IsArray() || depth > 256)
    return false;
  Ref<VarArray> array = value.AsArray();
  if (!array)
    return false;
  for (int32_t i = 0, n = array->GetValueCount(); i < n; ++i) {
    const String& name = array->GetName(i);
    const char16_t* chars = name.GetWChars();
    for (int32_t k = 0, length = name.Length(); k < length; ++k)
      if (chars[k] > 0xFF) {
        *key = name;
        *unit = chars[k];
        return true;
      }
    if (FindWideKey(array->GetValue(i), depth + 1, key, unit))
      return true;
  }
  return false;
}

}  // namespace

bool CheckKeys(const Var& value) {
  String key;
  uint32_t unit = 0;
  if (!FindWideKey(value, 0, &key, &unit))
    return true;
  char code[8];
  snprintf(code, sizeof code, "%04X", unsigned(unit));
  DT_FAIL(false, DT_ERR_SOCK_KEY_CHARS, {u"key", key}, {u"code", String(code)});
}

Ref<Buffer> SerializeForFrame(const Var& value) {
  // A lone Blob is written with one copy into a buffer of its exact size;
  // other values grow the buffer as they are written.
  int32_t capacity = kSmallFrame;
  if (value.GetType() == VarTypeBlob) {
    Ref<Buffer> blob = value.GetBlob();
    if (blob && blob->GetUsedSize() <= int32_t(kMaxPayload))
      capacity = kFrameRoom + 8 + blob->GetUsedSize();
  }
  Ref<Buffer> frame = TakeFrameBuffer(capacity);
  static const uint8_t kRoom[kFrameRoom] = {};
  frame->WriteAt(0, kRoom, kFrameRoom);
  frame->Seek(kFrameRoom, 0);
  if (!value.Serialize(*frame))
    return nullptr;
  return frame;
}

// --- Frame reader --------------------------------------------------------------------

FrameReader::FrameReader() { Reset(); }

FrameReader::~FrameReader() { ReturnRoom(); }

void FrameReader::ReturnRoom() {
  if (m_room)
    socklimits::ReturnUnfinished(m_room);
  m_room = 0;
}

void FrameReader::Reset() {
  ReturnRoom();
  m_starved = false;
  m_state = StateHeader;
  m_wordRead = 0;
  m_kind = 0;
  m_payloadLength = m_payloadRead = 0;
  m_fileLength = m_fileStored = 0;
  m_payload = nullptr;
  m_payloadBase = 0;
  m_placed = false;
  m_chunkSize = 0;
}

uint32_t FrameReader::HeadSize() const {
  // Raw kinds are handed on whole; a value's first 8 bytes are its tag and,
  // for a Blob, its length.
  if (m_kind != kKindValue && m_kind != kKindValueFile)
    return 0;
  return std::min<uint32_t>(m_payloadLength, 8);
}

void FrameReader::PlacePayload() {
  m_placed = true;
  const uint32_t head = HeadSize();
  m_payloadBase = head == 8 && m_payloadLength > 8 && ReadBig(m_head) == uint32_t(VarTypeBlob) &&
                          ReadBig(m_head + 4) == m_payloadLength - 8
                      ? 8
                      : 0;
  // The buffer is made by the first Space, when there is room for it; a
  // payload that fits in its first bytes is complete already.
  m_payload = nullptr;
  if (m_payloadRead >= m_payloadLength && head) {
    m_payload = TakeFrameBuffer(int32_t(head));
    m_payload->WriteAt(0, m_head, int32_t(head));
  }
}

bool FrameReader::GrowPayload(uint32_t end) {
  const uint32_t most = m_payloadLength - m_payloadBase;
  const int64_t had = m_payload ? m_payload->GetBufSize() : 0;
  uint32_t capacity = m_payload ? std::max<uint32_t>(uint32_t(had) * 2, kFirstCapacity) : kFirstCapacity;
  capacity = std::min(std::max(capacity, end), most);
  if (!socklimits::TakeUnfinished(int64_t(capacity) - had)) {
    m_starved = true;
    return false;
  }
  m_starved = false;
  m_room += int64_t(capacity) - had;
  if (!m_payload) {
    m_payload = TakeFrameBuffer(int32_t(capacity));
    const uint32_t head = HeadSize();
    if (m_payloadBase == 0 && head)
      m_payload->WriteAt(0, m_head, int32_t(head));
  } else {
    const uint32_t at = m_payloadRead - m_payloadBase;
    m_payload->Resize(int32_t(capacity), true);
    m_payload->SetUsedSize(int32_t(at));
  }
  // A pooled buffer may be larger than asked for: its room counts whole.
  const int64_t extra = int64_t(m_payload->GetBufSize()) - int64_t(capacity);
  if (extra > 0) {
    socklimits::ReturnUnfinished(-extra);
    m_room += extra;
  }
  return true;
}

uint8_t* FrameReader::Space(int32_t* count) {
  m_chunkSize = 0;
  switch (m_state) {
    case StateHeader:
      *count = 8 - m_wordRead;
      return m_word + m_wordRead;
    case StateFileLength:
      *count = 4 - m_wordRead;
      return m_word + m_wordRead;
    case StatePayload: {
      if (!m_placed) {
        *count = int32_t(HeadSize() - m_payloadRead);
        return m_head + m_payloadRead;
      }
      const uint32_t want = std::min<uint32_t>(m_payloadLength - m_payloadRead, uint32_t(kChunk));
      const uint32_t at = m_payloadRead - m_payloadBase;
      const uint32_t end = at + want;
      if ((!m_payload || end > uint32_t(m_payload->GetBufSize())) && !GrowPayload(end)) {
        *count = 0;
        return nullptr;
      }
      *count = int32_t(want);
      return m_payload->GetData() + at;
    }
    case StateFileData:
      *count = int32_t(std::min<uint32_t>(m_fileLength - m_fileStored, uint32_t(kChunk)));
      return m_chunk;
    default:
      *count = 0;
      return nullptr;
  }
}

FrameReader::Step FrameReader::Advance(int32_t received) {
  if (received <= 0)
    return More;
  switch (m_state) {
    case StateHeader: {
      m_wordRead += received;
      if (m_wordRead < 8)
        return More;
      m_wordRead = 0;
      const uint32_t first = ReadBig(m_word);
      m_kind = first >> 28;
      m_payloadLength = ReadBig(m_word + 4);
      // A payload larger than the room of all unfinished frames could never
      // be held.
      if ((first & kMarkerMask) != kMarker || m_payloadLength == 0 || m_payloadLength > kMaxPayload ||
          int64_t(m_payloadLength) > socklimits::UnfinishedBound()) {
        m_state = StateInvalid;
        return BadHeader;
      }
      m_state = StatePayload;
      if (HeadSize() == 0)
        PlacePayload();
      return HeaderDone;
    }
    case StatePayload:
      m_payloadRead += uint32_t(received);
      if (!m_placed) {
        if (m_payloadRead < HeadSize())
          return PayloadBytes;
        PlacePayload();
      } else {
        m_payload->SetUsedSize(int32_t(m_payloadRead - m_payloadBase));
      }
      if (m_payloadRead < m_payloadLength)
        return PayloadBytes;
      m_state = m_kind == kKindValueFile ? StateFileLength : StateComplete;
      return m_state == StateComplete ? FrameDone : PayloadDone;
    case StateFileLength:
      m_wordRead += received;
      if (m_wordRead < 4)
        return More;
      m_wordRead = 0;
      m_fileLength = ReadBig(m_word);
      m_fileStored = 0;
      m_state = m_fileLength == 0 ? StateComplete : StateFileData;
      return m_state == StateComplete ? FrameDone : FileLengthDone;
    case StateFileData:
      m_chunkSize = received;
      m_fileStored += uint32_t(received);
      if (m_fileStored >= m_fileLength)
        m_state = StateComplete;
      return FileBytes;
    default:
      return More;
  }
}

bool FrameReader::TakeValue(Var& out) {
  Ref<Buffer> payload = m_payload;
  m_payload = nullptr;
  // The value is the application's now, counted in its connection's backlog.
  ReturnRoom();
  if (payload)
    payload->Seek(0, 0);
  const bool decoded = payload && m_payloadBase == 8 ? (out.SetBlob(payload.Get()), true)
                                                     : DecodePayload(m_kind, payload.Get(), out);
  // A Blob's buffer comes back once the application lets go of the value.
  KeepFrameBuffer(std::move(payload));
  return decoded;
}

// --- Values --------------------------------------------------------------------------

void DisarmFunctions(Var& value) { value.DisarmFunctions(); }

bool DecodePayload(uint32_t kind, Buffer* payload, Var& out) {
  out.Clear();
  if (!payload)
    return false;
  if (kind != kKindValue && kind != kKindValueFile) {
    out.SetBlob(payload);
    return true;
  }
  payload->Seek(0, 0);
  Status::ClearError();
  if (!out.Deserialize(*payload) || !Status::IsOK()) {
    out.Clear();
    return false;
  }
  DisarmFunctions(out);
  return true;
}

void EncodeUdpMarker(uint8_t out[4]) {
  out[0] = 0x34;
  out[1] = 0x12;
  out[2] = 0x00;
  out[3] = 0x10;
}

bool DecodeUdpPacket(const uint8_t* data, size_t size, Var& out) {
  out.Clear();
  if (size < 4 || size - 4 > kMaxPayload)
    return false;
  const uint32_t word = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                        (uint32_t(data[3]) << 24);
  if ((word & kMarkerMask) != kMarker)
    return false;
  Ref<Buffer> payload = DT_NEW Buffer(int32_t(size - 4));
  if (size > 4)
    payload->WriteAt(0, data + 4, int32_t(size - 4));
  payload->SetUsedSize(int32_t(size - 4));
  // Over UDP only kind 1 carries a value; every other kind is raw bytes.
  const uint32_t kind = word >> 28;
  if (kind != kKindValue) {
    out.SetBlob(payload.Get());
    return true;
  }
  return DecodePayload(kind, payload.Get(), out);
}

}  // namespace sockwire
