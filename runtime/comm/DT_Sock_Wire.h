// What the framed sockets put on the wire.
//
// TCP: the server sends the 10-byte handshake text once, right after it
// accepts. Then every posted value travels as one frame, all integers
// big-endian:
//
//   word  kind (bits 28-31) | marker 0x1234 (bits 0-27)    kind 1 value, 2 value + file
//   word  payload length n (1 .. 64 MiB)
//   n     the value, serialised
//   word  file length m                                     kind 2 only
//   m     the file's bytes                                  kind 2 only
//
// Any other kind carries raw bytes, handed on as a Blob. UDP: one reliable
// packet per value, the marker word little-endian (34 12 00 10) and the
// serialised value after it; files do not travel.
//
// The protocol authenticates nothing: the handshake is a constant that tells
// a framed peer from another service, not a credential.
//
// Everything read here comes from a peer. The frame reader gathers the header
// and the file length across receives (TCP may split them anywhere), refuses a
// wrong marker and a payload of 0 bytes or over 64 MiB before it allocates
// anything, grows the payload buffer only as bytes arrive, and hands file
// bytes on in chunks. Payloads go through the bounded value reader, and a
// received value never carries function text that would be compiled.
//
// A payload that is one Blob and nothing else (its first 8 bytes the Blob tag
// and a length that accounts for the rest) is read straight into the buffer
// the delivered Blob keeps: the bytes are not copied again after the receive.
#pragma once

#include "core/DT_Ref.h"
#include "values/DT_Buffer.h"

#include <cstddef>
#include <cstdint>

class Var;

namespace sockwire {

// The handshake: 10 printable characters, no length, no terminator.
constexpr char kHandshake[] = "MorvaneTCP";
constexpr int32_t kHandshakeSize = 10;

constexpr uint32_t kMarker = 0x1234;
constexpr uint32_t kMarkerMask = 0x0FFFFFFF;
constexpr uint32_t kKindValue = 1;
constexpr uint32_t kKindValueFile = 2;
constexpr uint32_t kMaxPayload = 64u << 20;
// Transfers move in pieces of at most this many bytes.
constexpr int32_t kChunk = 4096;

// The 8 header bytes of a frame.
void EncodeFrameHeader(uint32_t kind, uint32_t payloadLength, uint8_t out[8]);

// Large frame buffers are used again rather than given back to the system:
// fresh memory costs a page fault for every 4 KiB written into it, more than
// the copy itself. Buffers of at least kPooledMin bytes are kept, kPoolBytes in
// all, oldest out first; one still held elsewhere (a delivered Blob) waits in
// the pool until its other holders let go, and only then is taken again.
constexpr int32_t kPooledMin = 64 << 10;
constexpr int64_t kPoolBytes = int64_t(32) << 20;
// The first capacity of a serialised value. A buffer of that size nobody else
// holds is kept too (a few of them): every small value posted takes one.
constexpr int32_t kSmallFrame = 4096;
// An empty buffer of at least this capacity (at most twice it when pooled).
Ref<Buffer> TakeFrameBuffer(int32_t capacity);
void KeepFrameBuffer(Ref<Buffer> buffer);
// Lets go of every pooled buffer.
void EmptyFramePool();

// Bytes left free before a serialised value, so that the frame header (TCP)
// or the packet marker (UDP, the last 4 of them) goes in front of it without
// copying the value again.
constexpr int32_t kFrameRoom = 8;
// Keys travel as one byte a character (the low byte of each unit), which
// peers rely on: false with DT_ERR_SOCK_KEY_CHARS (naming the key and the
// character) when a key at any depth holds a unit past 0xFF, which would
// arrive changed.
bool CheckKeys(const Var& value);
// The serialised value after kFrameRoom free bytes; null with the status set
// when the value cannot be written.
Ref<Buffer> SerializeForFrame(const Var& value);
void EncodeWord(uint32_t value, uint8_t out[4]);

// Reads frames from bytes that arrive in pieces. The caller asks where the
// next bytes go (Space), receives at most that many there and reports the
// count (Advance), which answers what happened.
//
// The payload buffer of an unfinished frame takes its room from the process's
// bound on unfinished frames (DT_Sock_Limits) as it grows, and gives it back
// when the frame is taken, reset or dropped. When there is no room, Space
// answers null and Starved true: the caller reads nothing and asks again
// later.
class FrameReader {
public:
  enum Step {
    More,          // nothing finished; keep receiving
    HeaderDone,    // the header is valid; a kind-2 frame needs its download file now
    PayloadBytes,  // payload bytes arrived (progress)
    PayloadDone,   // the payload is complete
    FileLengthDone,
    FileBytes,     // Chunk() holds file bytes to store
    FrameDone,     // the frame is complete: TakePayload, then Reset
    BadHeader,     // wrong marker or length: the connection ends
  };
  enum State { StateHeader = 1, StatePayload = 2, StateFileLength = 3, StateFileData = 4, StateComplete = 5, StateInvalid = 12 };

  FrameReader();
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  // Empties the reader for the next frame.
  void Reset();
  State GetState() const { return m_state; }
  // No byte of the next frame has arrived yet.
  bool AtFrameStart() const { return m_state == StateHeader && m_wordRead == 0; }
  // The last Space found no room under the bound on unfinished frames.
  bool Starved() const { return m_starved; }
  // Where the next bytes go and how many at most (0 when complete or invalid).
  uint8_t* Space(int32_t* count);
  Step Advance(int32_t received);

  uint32_t Kind() const { return m_kind; }
  uint32_t PayloadLength() const { return m_payloadLength; }
  uint32_t PayloadRead() const { return m_payloadRead; }
  uint32_t FileLength() const { return m_fileLength; }
  uint32_t FileStored() const { return m_fileStored; }
  const uint8_t* Chunk() const { return m_chunk; }
  int32_t ChunkSize() const { return m_chunkSize; }
  // The value of the complete payload (the reader lets go of the payload), as
  // DecodePayload gives it; false with the status set when it cannot be read.
  bool TakeValue(Var& out);

private:
  // The bytes of the payload that decide where the rest goes.
  uint32_t HeadSize() const;
  void PlacePayload();
  // Makes or grows the payload buffer to hold `end` bytes; false when the
  // bound on unfinished frames leaves no room.
  bool GrowPayload(uint32_t end);
  // Lets go of the payload buffer's room under the bound.
  void ReturnRoom();

  State m_state = StateHeader;
  uint8_t m_word[8];
  int32_t m_wordRead = 0;
  uint32_t m_kind = 0;
  uint32_t m_payloadLength = 0;
  uint32_t m_payloadRead = 0;
  uint32_t m_fileLength = 0;
  uint32_t m_fileStored = 0;
  // The payload's first bytes while they decide its place, and where the
  // buffer starts in the payload (8 when it holds a lone Blob's bytes).
  uint8_t m_head[8];
  uint32_t m_payloadBase = 0;
  bool m_placed = false;
  Ref<Buffer> m_payload;
  int64_t m_room = 0;  // taken under the bound on unfinished frames
  bool m_starved = false;
  uint8_t m_chunk[kChunk];
  int32_t m_chunkSize = 0;
};

// The value a frame or packet carries: kinds 1 and 2 the deserialised value,
// with every function turned into its text; other kinds a Blob of the bytes.
// False (status DT_ERR_BAD_VAR_DATA) when the value cannot be read.
bool DecodePayload(uint32_t kind, Buffer* payload, Var& out);
// Turns every function in the value (at any depth) into its source text.
void DisarmFunctions(Var& value);

// The marker of a UDP packet, in the 4 bytes before the serialised value.
void EncodeUdpMarker(uint8_t out[4]);
// The value of a UDP packet; false when it has no marker or its value cannot
// be read (the packet is dropped).
bool DecodeUdpPacket(const uint8_t* data, size_t size, Var& out);

}  // namespace sockwire
