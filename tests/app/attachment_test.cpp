// Attachments: compiled data layout, the read-only stream over it, and the
// up-to-date check.
#include "core/DT_Status.h"
#include "host/DT_Attachment.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Keeps the output by length, since compiled data may contain zero bytes.
class StringOut : public OutputStream {
public:
  std::string bytes;
  int Write(const void* data, int n) override {
    bytes.append(static_cast<const char*>(data), size_t(n));
    return n;
  }
};

// Compiled data held in memory, as a hive node hands it out.
class MemoryData : public CompileDataStream {
public:
  // Owns the bytes: the pointer GetData gives out is good as long as this object lives and its
  // string is not changed.
  explicit MemoryData(std::string b) : bytes(std::move(b)) {}
  const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(bytes.data()); }
  uint32_t GetSize() override { return uint32_t(bytes.size()); }
  std::string bytes;
};

class AttachmentTest : public testing::Test {
protected:
  void SetUp() override { Repository::Init(); }
  void TearDown() override { Repository::Term(); }

  // The path goes into the XML as it stands, so it must hold no quote, ampersand or angle bracket.
  Ref<NodeId> NodeFor(const std::string& path) {
    Ref<Document> doc = Document::Create();
    std::string xml = "<rsc-Attachment Name=\"a\" path=\"" + path + "\" GUID=\"" + NextGuid() + "\"/>";
    EXPECT_TRUE(doc->SetXmlText(String::FromUtf8(xml.c_str())));
    return Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  }
  // The counter is static, so nodes of different tests get different GUIDs too. The number is
  // padded to 32 hex digits: the first is 24 zeros followed by A77AC001. The buffer has one more
  // place for the terminator.
  std::string NextGuid() {
    static int n = 0;
    char buf[33];
    snprintf(buf, sizeof buf, "%032X", 0xA77AC000 + ++n);
    return buf;
  }
};

std::string TempFile(const std::string& content) {
  char tmpl[] = "/tmp/mrv_att_XXXXXX";
  std::string path = std::string(mkdtemp(tmpl)) + "/data.bin";
  // The stream is a temporary, so the file is written and closed before the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST_F(AttachmentTest, CompilesTimeThenBytes) {
  std::string path = TempFile(std::string("abc\0d", 5));
  Ref<NodeId> node = NodeFor(path);
  ASSERT_TRUE(node);
  StringOut out;
  Attachment::Compile(node.Get(), &out);
  ASSERT_TRUE(Status::IsOK()) << Status::GetErrorText().ToUtf8().GetChars();
  // Four bytes of time stamp, then the five bytes of the file. The zero in the middle must not cut
  // the content short.
  ASSERT_EQ(out.bytes.size(), 4u + 5u);
  EXPECT_EQ(out.bytes.substr(4), std::string("abc\0d", 5));
  // The time stamp is big-endian and not zero.
  EXPECT_NE(out.bytes.substr(0, 4), std::string(4, '\0'));
}

TEST_F(AttachmentTest, MissingFileFailsCompileAndNeedsCompile) {
  Ref<NodeId> node = NodeFor("/no/such/file.bin");
  StringOut out;
  Attachment::Compile(node.Get(), &out);
  EXPECT_FALSE(Status::IsOK());
  // The error is kept in shared state and would otherwise still stand when later code asks for the
  // status.
  Status::ClearError();
  EXPECT_TRUE(out.bytes.empty());
  Var when;
  when.SetUInt32(0);
  EXPECT_TRUE(Attachment::NeedsCompile(node.Get(), when));
}

TEST_F(AttachmentTest, StreamOverCompiledDataIsSharedAndReadOnly) {
  // The first four bytes are the stamp, highest first: 00 00 01 02 is 0x102. The stream's own
  // content starts after them, so its length is 3 and not 7.
  Ref<MemoryData> data(DT_NEW MemoryData(std::string("\x00\x00\x01\x02xyz", 7)));
  Ref<AttachmentStream> stream(DT_NEW AttachmentStream(data.Get()));
  EXPECT_EQ(stream->GetTimeStamp().GetSeconds(), 0x102u);
  EXPECT_EQ(stream->GetOutput(), nullptr);
  Var length, line;
  stream->GetLength(length);
  EXPECT_EQ(length.GetUInt32(), 3u);
  // There is no line end in the data, so the line takes the rest and the stream is at its end.
  stream->ReadLine(line);
  EXPECT_EQ(std::string(line.GetStringW().ToUtf8().GetChars()), "xyz");
  Var eos;
  stream->IsEOS(eos);
  EXPECT_TRUE(eos.GetBool());
}

TEST_F(AttachmentTest, EmptyFileGivesEmptyStreamAndXmlNodeHasNone) {
  // A stamp with nothing behind it, which is what an empty file compiles to: the stream is at its
  // end from the start.
  Ref<MemoryData> data(DT_NEW MemoryData(std::string("\x00\x00\x00\x01", 4)));
  Ref<AttachmentStream> stream(DT_NEW AttachmentStream(data.Get()));
  Var eos;
  stream->IsEOS(eos);
  EXPECT_TRUE(eos.GetBool());
  // A node of an XML document has no compiled data, so no stream.
  Ref<Attachment> attachment(DT_NEW Attachment());
  attachment->SetNode(NodeFor(TempFile("x")).Get());
  EXPECT_FALSE(attachment->GetStream());
}

TEST_F(AttachmentTest, TouchedFileNeedsCompile) {
  std::string path = TempFile("x");
  Ref<NodeId> node = NodeFor(path);
  struct utimbuf times = {1000000000, 1000000000};  // 2001
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  StringOut out;
  Attachment::Compile(node.Get(), &out);
  // Each byte passes through uint8_t first. Where char is signed, a byte such as 0x9A would
  // otherwise widen to 0xFFFFFF9A and spoil the bits above it.
  uint32_t compiled = uint32_t(uint8_t(out.bytes[0])) << 24 | uint32_t(uint8_t(out.bytes[1])) << 16 |
                      uint32_t(uint8_t(out.bytes[2])) << 8 | uint32_t(uint8_t(out.bytes[3]));
  Var when;
  when.SetDateTime(compiled);
  // The stamp that Compile wrote has to count as up to date as long as the file keeps its time.
  EXPECT_FALSE(Attachment::NeedsCompile(node.Get(), when));
  ASSERT_EQ(utime(path.c_str(), nullptr), 0);  // now
  EXPECT_TRUE(Attachment::NeedsCompile(node.Get(), when));
}

}  // namespace
