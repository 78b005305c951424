// The socket layer's services and wire formats, called directly: error names
// and arguments, errno mapping, address resolution, transfer files, the
// client registry, the frame reader and the UDP packet reader.
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "system/DT_SysFile.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/net/Socket.h"

#include "AppRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using sockwire::FrameReader;

namespace {

// The length is passed explicitly, so a zero character inside the text would not cut the result
// short. The local `a` keeps the converted characters alive until they are copied.
std::string Utf8(const String& s) {
  StringA a = s.ToUtf8();
  return std::string(a.GetChars(), size_t(a.Length()));
}

// Answers the bytes of the value alone, with no frame header, up to the buffer's used size. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::vector<uint8_t> Serialised(const Var& v) {
  Buffer b;
  EXPECT_TRUE(v.Serialize(b));
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetUsedSize());
}

// Builds a stream frame by hand: the word, the payload's length, the payload, then the file's
// length and bytes. The word goes in unchecked, so a test can choose any kind and marker. A null
// `file` leaves the second length out altogether, while an empty one still writes a length of 0.
std::vector<uint8_t> Frame(uint32_t word, const std::vector<uint8_t>& payload, const std::vector<uint8_t>* file = nullptr) {
  std::vector<uint8_t> out(8);
  sockwire::EncodeWord(word, out.data());
  sockwire::EncodeWord(uint32_t(payload.size()), out.data() + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (file) {
    uint8_t m[4];
    sockwire::EncodeWord(uint32_t(file->size()), m);
    out.insert(out.end(), m, m + 4);
    out.insert(out.end(), file->begin(), file->end());
  }
  return out;
}

// Feeds the bytes in pieces of at most `piece` bytes; answers the steps that
// were not More, and collects file bytes and the delivered value.
struct Fed {
  std::vector<FrameReader::Step> steps;
  std::string file;
  Var value;
  // What TakeValue answered; it stays false, and `kind` stays 0, when the bytes run out or the
  // header is refused before a frame completes.
  bool decoded = false;
  uint32_t kind = 0;
};
// Drives one reader through Space, copy and Advance until its first frame completes, its header is
// refused, or the bytes run out.
Fed Feed(const std::vector<uint8_t>& bytes, size_t piece) {
  FrameReader reader;
  Fed fed;
  size_t at = 0;
  while (at < bytes.size()) {
    int32_t room = 0;
    uint8_t* space = reader.Space(&room);
    // With no room, `n` would be 0 and `at` would never move, so the loop has to end here.
    if (!space || room <= 0)
      break;
    // The reader's own room caps the piece, so even a whole frame passed as one piece goes in by
    // stages. An 11-byte frame with `piece` 11 starts with 8 bytes, because a fresh reader asks
    // for just the header.
    const size_t n = std::min({size_t(room), piece, bytes.size() - at});
    std::memcpy(space, bytes.data() + at, n);
    at += n;
    FrameReader::Step step = reader.Advance(int32_t(n));
    // File bytes are handed over chunk by chunk and are not part of the value, so they are
    // collected after each step, before the reader is asked for space again.
    if (step == FrameReader::FileBytes)
      fed.file.append(reinterpret_cast<const char*>(reader.Chunk()), size_t(reader.ChunkSize()));
    // How often these three steps occur depends on where the bytes are cut. Leaving them out makes
    // `steps` comparable between piece sizes.
    if (step != FrameReader::More && step != FrameReader::PayloadBytes && step != FrameReader::FileBytes)
      fed.steps.push_back(step);
    // A frame can end in two ways: with FrameDone, or with a FileBytes step that brings the last
    // of the file and leaves the reader complete. The second is recorded as FrameDone too, so
    // callers check one last step for both.
    if (step == FrameReader::FrameDone ||
        (step == FrameReader::FileBytes && reader.GetState() == FrameReader::StateComplete)) {
      fed.kind = reader.Kind();
      fed.decoded = reader.TakeValue(fed.value);
      if (step == FrameReader::FileBytes)
        fed.steps.push_back(FrameReader::FrameDone);
      break;
    }
    if (step == FrameReader::BadHeader)
      break;
  }
  return fed;
}

// Several unknown numbers sit right beside known ones, such as 10003 before 10004, 10072 after
// 10071 and 11016 after 11015, so a table shifted by one entry or a range taken too wide shows up.
TEST(SocketServices, ErrorNamesFollowTheWindowsSocketsTable) {
  struct Row {
    int32_t code;
    const char* name;
  };
  const Row rows[] = {
      {10004, "WSAEINTR"},          {10014, "WSAEFAULT"},       {10035, "WSAEWOULDBLOCK"},
      {10061, "WSAECONNREFUSED"},   {10071, "WSAEREMOTE"},      {10093, "WSANOTINITIALISED"},
      {10103, "WSAECANCELLED"},     {10112, "WSAEREFUSED"},     {11001, "WSAHOST_NOT_FOUND"},
      {11015, "WSA_QOS_GENERIC_ERROR"}, {10003, "(Unknown Error)"}, {10072, "(Unknown Error)"},
      {10090, "(Unknown Error)"},   {11016, "(Unknown Error)"}, {12345, "(Unknown Error)"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Utf8(WSAErrorName(row.code)), row.name) << row.code;
}

TEST(SocketServices, ErrorArgumentsKeepOtherElements) {
  Var args;
  // An element set beforehand shows that MakeSocketErrorArgs adds its own elements to the Var
  // instead of replacing it.
  args[u"Other"].SetInt32(7);
  MakeSocketErrorArgs(args, u"connect client socket", 10061);
  EXPECT_EQ(Utf8(args.GetElementString(u"ErrorText", u"")),
            "Socket error #10061 (WSAECONNREFUSED), while attempting to 'connect client socket'");
  EXPECT_EQ(args.GetElementInt32(u"ErrorNumberWSA", 0), 10061);
  EXPECT_EQ(args.GetElementInt32(u"Other", 0), 7);
  // -1 takes the thread's last socket error.
  plat::net::SetLastError(10054);
  Var last;
  MakeSocketErrorArgs(last, u"recv", -1);
  EXPECT_EQ(last.GetElementInt32(u"ErrorNumberWSA", 0), 10054);
}

// Zero stays zero, and an errno without a counterpart keeps its value with bit 0x20000000 set, so
// it cannot be taken for a 10xxx number. On Linux ENOMEDIUM is 123, which gives 0x2000007B.
TEST(SocketServices, ErrnoValuesMapOntoSocketErrorNumbers) {
  struct Row {
    int error;
    int wsa;
  };
  const Row rows[] = {
      {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {ETIMEDOUT, 10060}, {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036},  {ENOTSOCK, 10038},     {EADDRINUSE, 10048}, {ECONNRESET, 10054},
      {0, 0},                {ENOMEDIUM, ENOMEDIUM | 0x20000000},
  };
  for (const Row& row : rows)
    EXPECT_EQ(plat::net::WsaFromErrno(row.error), row.wsa) << row.error;
}

TEST(SocketServices, OnlyACompleteDottedAddressSkipsTheLookup) {
  plat::net::Address a;
  ASSERT_TRUE(ResolveSocketAddress(u"127.0.0.1", 6000, &a));
  EXPECT_EQ(a.ip, 0x7F000001u);
  EXPECT_EQ(a.port, 6000);
  ASSERT_TRUE(ResolveSocketAddress(u"localhost", 80, &a));
  EXPECT_EQ(a.ip, 0x7F000001u);
  uint32_t ip = 0;
  EXPECT_FALSE(plat::net::ParseDottedIPv4("3com.example", &ip));
  EXPECT_FALSE(plat::net::ParseDottedIPv4("127.1", &ip));
  // The .invalid domain is reserved and never resolves. The error is checked as a lower bound
  // because a machine without a working resolver may report another lookup error than 11001, such
  // as 11002.
  EXPECT_FALSE(ResolveSocketAddress(u"no-such-host.invalid", 80, &a));
  EXPECT_GE(plat::net::LastError(), 11001);
}

// The limit lies one byte lower than the name suggests: 4294967295 bytes, the largest 32-bit
// length, is refused and 4294967294 is accepted.
TEST(SocketServices, UploadFilesBelowFourGiBOnly) {
  const std::string dir = commtest::MakeTempDir();
  const std::string big = dir + "/big", ok = dir + "/ok";
  for (const auto& [path, size] : {std::pair{big, 4294967295ll}, std::pair{ok, 4294967294ll}}) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    // Extending an empty file writes no data, so on a file system with sparse files these sizes
    // take almost no disk space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  Status::ClearError();
  EXPECT_FALSE(OpenUploadFile(String::FromUtf8(big.c_str())));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_FILE_TOO_BIG");
  // Cleared so that the IsOK check below speaks for the second file alone and not for the refusal
  // before it.
  Status::ClearError();
  EXPECT_TRUE(OpenUploadFile(String::FromUtf8(ok.c_str())));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_FALSE(OpenUploadFile(String::FromUtf8((dir + "/missing").c_str())));
  EXPECT_FALSE(Status::IsOK());
  Status::ClearError();
  unlink(big.c_str());
  unlink(ok.c_str());
}

TEST(SocketServices, DownloadFilesGetNewW4NamesInTheirFolder) {
  const std::string dir = commtest::MakeTempDir();
  Ref<SysFile> a = CreateDownloadFile(String::FromUtf8(dir.c_str()));
  Ref<SysFile> b = CreateDownloadFile(String::FromUtf8(dir.c_str()));
  ASSERT_TRUE(a && b);
  const std::string pa = Utf8(a->GetPath()), pb = Utf8(b->GetPath());
  EXPECT_NE(pa, pb);
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(pa.rfind(dir + "/w4", 0), 0u) << pa;
  EXPECT_EQ(pb.rfind(dir + "/w4", 0), 0u) << pb;
  Ref<SysFile> temp = CreateDownloadFile(String());
  // With no folder given, the test does not fix where the file goes and looks only for the w4
  // name.
  ASSERT_TRUE(temp);
  EXPECT_NE(Utf8(temp->GetPath()).find("/w4"), std::string::npos);
  unlink(Utf8(temp->GetPath()).c_str());
}

TEST(SocketServices, TheRegistryListsAClientOnce) {
  // The registered pointers are addresses of plain ints, which works only as long as the registry
  // compares pointers and never reaches into a client.
  int a = 0, b = 0;
  auto* one = reinterpret_cast<SocketClient*>(&a);
  auto* two = reinterpret_cast<SocketClient*>(&b);
  RegisterSocketClient(one);
  RegisterSocketClient(one);
  RegisterSocketClient(two);
  // Three registrations give 2, and below a single unregistration removes `one` completely: the
  // registry keeps no count per client. The numbers also need a registry that was empty when the
  // test began.
  EXPECT_EQ(GetRegisteredSocketClientCount(), 2);
  UnregisterSocketClient(one);
  UnregisterSocketClient(two);
  EXPECT_EQ(GetRegisteredSocketClientCount(), 0);
  WaitForSocketClients();  // empty: returns at once
  EXPECT_EQ(GetRegisteredSocketClientCount(), 0);
}

TEST(SocketWire, AbcTravelsAsHeaderLengthAndValue) {
  Var abc;
  abc.SetStringW(u"abc");
  const std::vector<uint8_t> value = Serialised(abc);
  const std::vector<uint8_t> frame = Frame(0x10001234, value);
  uint8_t header[8];
  // The library's header must match the one built by hand. The kind fills the top four bits of the
  // first word and the marker 0x1234 its low end, so kind 1 gives 0x10001234, sent high byte
  // first.
  sockwire::EncodeFrameHeader(1, uint32_t(value.size()), header);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 8), std::vector<uint8_t>(frame.begin(), frame.begin() + 8));
  EXPECT_EQ((std::vector<uint8_t>{frame[0], frame[1], frame[2], frame[3]}), (std::vector<uint8_t>{0x10, 0x00, 0x12, 0x34}));
  // A posted value is written once, after room for the header or marker.
  Ref<Buffer> posted = sockwire::SerializeForFrame(abc);
  ASSERT_TRUE(posted);
  // The room in front lets the header be written into the same buffer later, without moving the
  // value.
  ASSERT_EQ(size_t(posted->GetUsedSize()), sockwire::kFrameRoom + value.size());
  EXPECT_EQ(std::vector<uint8_t>(posted->GetData() + sockwire::kFrameRoom, posted->GetData() + posted->GetUsedSize()),
            value);
  // The UDP marker is the same word as in a frame of kind 1, but sent low byte first.
  uint8_t marker[4];
  sockwire::EncodeUdpMarker(marker);
  EXPECT_EQ((std::vector<uint8_t>(marker, marker + 4)), (std::vector<uint8_t>{0x34, 0x12, 0x00, 0x10}));
}

TEST(SocketWire, FramesReadTheSameWhereverTheyAreCut) {
  Var v;
  v.SetStringW(u"split anywhere");
  const std::vector<uint8_t> value = Serialised(v);
  std::vector<uint8_t> file(10000);
  // Neighbouring bytes differ and the pattern repeats only after 256, so a lost, doubled or
  // shifted byte shows in the comparison: index 0 gives 1, index 1 gives 8, and index 37 gives
  // 260, stored as 4.
  for (size_t i = 0; i < file.size(); ++i)
    file[i] = uint8_t(i * 7 + 1);
  const std::vector<uint8_t> empty;
  // A lone Blob is read in place; one inside an array, an empty one, and a
  // Blob whose length does not account for the payload go through the value
  // reader (the last is refused there or read as it says).
  Ref<Buffer> bytes = DT_NEW Buffer(0);
  bytes->Write(0, file.data(), int32_t(file.size()));
  Var blob;
  blob.SetBlob(bytes.Get());
  Var inArray;
  inArray[0] = blob;
  Ref<Buffer> none = DT_NEW Buffer(0);
  Var emptyBlob;
  emptyBlob.SetBlob(none.Get());
  // The frame's length will cover the extra byte while the Blob's own length stays 10000. The case
  // below expects a Blob of 10000 bytes, without the 0x77.
  std::vector<uint8_t> trailing = Serialised(blob);
  trailing.push_back(0x77);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t kind;
    // Zero both for a frame without a file and for one whose file is empty.
    size_t fileSize;
    int32_t type;        // of the delivered value
    size_t valueBytes;   // a delivered Blob's size
  };
  // The payload of kind 3 is not a serialised value: its three bytes are delivered as they are, as
  // a Blob.
  const Case cases[] = {
      {"value", Frame(0x10001234, value), 1, 0, VarTypeStringW, 0},
      {"value and file", Frame(0x20001234, value, &file), 2, 10000, VarTypeStringW, 0},
      {"value and empty file", Frame(0x20001234, value, &empty), 2, 0, VarTypeStringW, 0},
      {"raw kind 3", Frame(0x30001234, {1, 2, 3}), 3, 0, VarTypeBlob, 3},
      {"lone blob", Frame(0x10001234, Serialised(blob)), 1, 0, VarTypeBlob, 10000},
      {"lone blob and file", Frame(0x20001234, Serialised(blob), &file), 2, 10000, VarTypeBlob, 10000},
      {"blob in an array", Frame(0x10001234, Serialised(inArray)), 1, 0, VarTypeArray, 0},
      {"empty blob", Frame(0x10001234, Serialised(emptyBlob)), 1, 0, VarTypeBlob, 0},
      {"blob and a trailing byte", Frame(0x10001234, trailing), 1, 0, VarTypeBlob, 10000},
  };
  for (const Case& c : cases) {
    // Single bytes cut inside every word, 3 and 7 put cuts at changing places across the 8-byte
    // header and the lengths, and the last size leaves all cutting to the reader's own room.
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(4096), c.bytes.size()}) {
      Fed fed = Feed(c.bytes, piece);
      // An ASSERT, since front() and back() on an empty vector are undefined.
      ASSERT_FALSE(fed.steps.empty()) << c.name;
      EXPECT_EQ(fed.steps.front(), FrameReader::HeaderDone) << c.name << " " << piece;
      EXPECT_EQ(fed.steps.back(), FrameReader::FrameDone) << c.name << " " << piece;
      EXPECT_EQ(fed.kind, c.kind) << c.name;
      EXPECT_EQ(fed.file.size(), c.fileSize) << c.name << " " << piece;
      if (c.fileSize) {
        EXPECT_EQ(std::vector<uint8_t>(fed.file.begin(), fed.file.end()), file) << c.name << " " << piece;
      }
      ASSERT_TRUE(fed.decoded) << c.name << " " << piece;
      EXPECT_EQ(fed.value.GetType(), c.type) << c.name << " " << piece;
      if (c.type == VarTypeArray) {
        ASSERT_EQ(fed.value[0].GetType(), VarTypeBlob) << c.name;
      }
      if (c.type != VarTypeBlob)
        continue;
      Ref<Buffer> got = fed.value.GetBlob();
      ASSERT_NE(got, nullptr) << c.name;
      ASSERT_EQ(size_t(got->GetUsedSize()), c.valueBytes) << c.name << " " << piece;
      // Blobs of this size were made from `file`, so it serves as the expected content; the
      // shorter ones are checked by size.
      if (c.valueBytes == file.size()) {
        EXPECT_EQ(std::memcmp(got->GetData(), file.data(), file.size()), 0) << c.name << " " << piece;
      }
    }
  }
}

TEST(SocketWire, BadHeadersAreRefusedBeforeAnyPayload) {
  const uint8_t rows[][8] = {
      {0x10, 0x00, 0x12, 0x35, 0, 0, 0, 4},           // wrong marker
      {0x10, 0x00, 0x12, 0x34, 0, 0, 0, 0},           // empty payload
      {0x10, 0x00, 0x12, 0x34, 0x04, 0, 0, 1},        // 64 MiB + 1
      {0x10, 0x00, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF},  // top bit set
  };
  for (const auto& row : rows) {
    FrameReader reader;
    int32_t room = 0;
    uint8_t* space = reader.Space(&room);
    // Guards the copy of 8 bytes that follows, and shows that a fresh reader asks for the header
    // alone.
    ASSERT_EQ(room, 8);
    std::memcpy(space, row, 8);
    EXPECT_EQ(reader.Advance(8), FrameReader::BadHeader);
    EXPECT_EQ(reader.GetState(), FrameReader::StateInvalid);
    // After a refusal the reader offers no space, so a caller cannot go on feeding it payload.
    EXPECT_EQ(reader.Space(&room), nullptr);
  }
  // Exactly 64 MiB is accepted, and nothing that large is held until it arrives.
  FrameReader reader;
  int32_t room = 0;
  uint8_t header[8];
  // 64u << 20 is 67108864, the largest length accepted; the third row above, 0x04000001, is one
  // more.
  sockwire::EncodeFrameHeader(1, 64u << 20, header);
  std::memcpy(reader.Space(&room), header, 8);
  EXPECT_EQ(reader.Advance(8), FrameReader::HeaderDone);
  // The value's tag and first word come first; then the payload in pieces.
  uint8_t* head = reader.Space(&room);
  ASSERT_EQ(room, 8);
  sockwire::EncodeWord(VarTypeStringW, head);
  sockwire::EncodeWord(20, head + 4);
  EXPECT_EQ(reader.Advance(8), FrameReader::PayloadBytes);
  reader.Space(&room);
  // 67108856 bytes of the payload are still to come, yet the reader offers only 4096: room follows
  // what has arrived, not what the header announces.
  EXPECT_EQ(room, 4096);
}

TEST(SocketWire, UdpPacketsWithoutAMarkerOrAValueAreDropped) {
  Var v;
  v.SetInt32(258);
  std::vector<uint8_t> value = Serialised(v);
  // Writes the word low byte first, unlike Frame, and adds no length, since a datagram carries its
  // own size.
  auto packet = [&](uint32_t word, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  struct Row {
    std::vector<uint8_t> bytes;
    bool kept;
    int32_t type;
  };
  // Kind 2 means raw bytes here and gives a Blob, whereas in a stream frame it means a value
  // followed by a file. The fourth row has a good marker but no readable value behind it, and the
  // last two are shorter than the marker itself.
  const Row rows[] = {
      {packet(0x10001234, value), true, VarTypeInt32},
      {packet(0x20001234, {5, 6}), true, VarTypeBlob},
      {packet(0x10001235, value), false, 0},
      {packet(0x10001234, {0, 0, 0, 99}), false, 0},
      {{0x34, 0x12}, false, 0},
      {{}, false, 0},
  };
  for (const Row& row : rows) {
    Var out;
    // For the empty row data() may be null, so the decoder has to look at the size before it reads
    // a byte.
    EXPECT_EQ(sockwire::DecodeUdpPacket(row.bytes.data(), row.bytes.size(), out), row.kept);
    if (row.kept)
      EXPECT_EQ(out.GetType(), row.type);
    // A dropped packet may leave an error in the status, which must not reach the next row or a
    // later test.
    Status::ClearError();
  }
}

// The conversion works in place and reaches functions nested in inner arrays, like a.f. The source
// text survives as a plain string, and values of other types keep their type.
TEST(SocketWire, ReceivedFunctionsBecomeTheirText) {
  Var v;
  v[u"a"][u"f"].SetJSFunction("function f() {}");
  v[u"g"].SetJSFunction("function g() {}");
  v[u"n"].SetInt32(1);
  sockwire::DisarmFunctions(v);
  EXPECT_EQ(v[u"a"][u"f"].GetType(), VarTypeStringA);
  EXPECT_EQ(Utf8(v[u"a"][u"f"].GetStringW()), "function f() {}");
  EXPECT_EQ(v[u"g"].GetType(), VarTypeStringA);
  EXPECT_EQ(v[u"n"].GetType(), VarTypeInt32);
}

}  // namespace

TEST(SocketWire, APooledBufferReturnsOnlyOnceNobodyElseHoldsIt) {
  // The pool outlives a single test, so buffers left by earlier ones are dropped first; otherwise
  // the address comparisons below could meet a stranger.
  sockwire::EmptyFramePool();
  Ref<Buffer> delivered = sockwire::TakeFrameBuffer(sockwire::kPooledMin);
  delivered->WriteAt(0, "abc", 3);
  // Kept only to compare identity: it holds no reference, and the Ref it comes from is moved away
  // below.
  Buffer* const at = delivered.Get();
  Var held;
  held.SetBlob(delivered.Get());
  // Gives up the test's own reference, but the Blob in `held` still refers to the buffer, so the
  // pool may not hand it out yet.
  sockwire::KeepFrameBuffer(std::move(delivered));
  // The application still holds the Blob: a new buffer is made.
  Ref<Buffer> other = sockwire::TakeFrameBuffer(sockwire::kPooledMin);
  EXPECT_NE(other.Get(), at);
  EXPECT_EQ(held.GetBlob()->GetUsedSize(), 3);
  // Dropping the last outside reference is enough; the pool needs no further call to offer the
  // buffer again.
  held.Clear();
  // Let go of: the same buffer comes back empty; too small a request, or a
  // request it cannot hold, gets another.
  EXPECT_NE(sockwire::TakeFrameBuffer(sockwire::kPooledMin * 2 + 1).Get(), at);
  EXPECT_NE(sockwire::TakeFrameBuffer(1024).Get(), at);
  Ref<Buffer> again = sockwire::TakeFrameBuffer(sockwire::kPooledMin);
  EXPECT_EQ(again.Get(), at);
  EXPECT_EQ(again->GetUsedSize(), 0);
  // The pool holds at most its budget: the oldest buffers go first, and the
  // oldest still pooled is taken first.
  const int32_t big = int32_t(sockwire::kPoolBytes / 4);
  // All six buffers exist before the first is given back, so their addresses are distinct. Each
  // takes a quarter of the budget, so four fit: keeping the fifth and sixth pushes out numbers 0
  // and 1, and 2 to 5 come back in that order.
  std::vector<Ref<Buffer>> made;
  for (int i = 0; i < 6; ++i)
    made.push_back(DT_NEW Buffer(big));
  std::vector<Buffer*> kept;
  for (Ref<Buffer>& b : made) {
    // The address has to be noted before the move, which leaves `b` empty.
    kept.push_back(b.Get());
    sockwire::KeepFrameBuffer(std::move(b));
  }
  std::vector<Ref<Buffer>> taken;
  for (int i = 0; i < 4; ++i) {
    // Holding each buffer in `taken` keeps it alive, so its address cannot turn up again in a
    // later round.
    taken.push_back(sockwire::TakeFrameBuffer(big));
    EXPECT_EQ(taken.back().Get(), kept[size_t(i + 2)]) << i;
  }
  sockwire::EmptyFramePool();
}
