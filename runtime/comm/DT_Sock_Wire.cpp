// Frames and packets of the framed sockets (see the header for the layout).
#include "comm/DT_Sock_Wire.h"

#include "core/DT_Status.h"
#include "values/DT_Var.h"

#include <algorithm>
#include <cstring>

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

// --- Frame reader --------------------------------------------------------------------

FrameReader::FrameReader() { Reset(); }

void FrameReader::Reset() {
  m_state = StateHeader;
  m_wordRead = 0;
  m_kind = 0;
  m_payloadLength = m_payloadRead = 0;
  m_fileLength = m_fileStored = 0;
  m_payload = nullptr;
  m_chunkSize = 0;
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
      const uint32_t want = std::min<uint32_t>(m_payloadLength - m_payloadRead, uint32_t(kChunk));
      const uint32_t end = m_payloadRead + want;
      if (end > uint32_t(m_payload->GetBufSize())) {
        uint32_t capacity = std::max<uint32_t>(uint32_t(m_payload->GetBufSize()) * 2, kFirstCapacity);
        m_payload->Resize(int32_t(std::min(std::max(capacity, end), m_payloadLength)), true);
        m_payload->SetUsedSize(int32_t(m_payloadRead));
      }
      *count = int32_t(want);
      return m_payload->GetData() + m_payloadRead;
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
      if ((first & kMarkerMask) != kMarker || m_payloadLength == 0 || m_payloadLength > kMaxPayload) {
        m_state = StateInvalid;
        return BadHeader;
      }
      m_payload = DT_NEW Buffer(0);
      m_state = StatePayload;
      return HeaderDone;
    }
    case StatePayload:
      m_payloadRead += uint32_t(received);
      m_payload->SetUsedSize(int32_t(m_payloadRead));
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

Ref<Buffer> FrameReader::TakePayload() {
  Ref<Buffer> payload = m_payload;
  m_payload = nullptr;
  if (payload)
    payload->Seek(0, 0);
  return payload;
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

Ref<Buffer> EncodeUdpPacket(const Buffer& payload) {
  const int32_t n = payload.GetUsedSize();
  Ref<Buffer> packet = DT_NEW Buffer(n + 4);
  const uint8_t marker[4] = {0x34, 0x12, 0x00, 0x10};
  packet->WriteAt(0, marker, 4);
  if (n)
    packet->WriteAt(4, payload.GetData(), n);
  packet->SetUsedSize(n + 4);
  return packet;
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
