// Mapping files into memory.
#include "core/DT_Status.h"
#include "system/DT_MemoryMap.h"

#include "Shell.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps real files through MemoryMap and compares the view, its size and the bytes with what is on
// disk. Each test works in a temporary folder of its own, made before it and removed after it, so
// files cannot carry over between tests. A test usually writes a file, maps it from an offset with
// a read-only flag, and checks the bytes through the view or by reading the file back. Failed maps
// are judged by the status record, which is cleared around each test so that an old error cannot
// pass for a new one.
class KernelMemoryMap : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kernel-mmap-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template is a writable array and is
    // copied to m_dir only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    Status::ClearError(true);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(testshell::System(cmd.c_str()), 0);
    Status::ClearError(true);
  }
  std::string PathOf(const char* name) const { return m_dir + "/" + name; }
  static String Wide(const std::string& s) { return String::FromUtf8(s.c_str()); }
  void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream closes when the function returns, so the bytes are in the file before the caller
    // maps it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string ErrorText() { return Status::GetErrorText().ToUtf8().GetChars(); }

  std::string m_dir;
};

}  // namespace

TEST_F(KernelMemoryMap, MapsTheWholeFileReadOnly) {
  std::string path = PathOf("hive.bin");
  WriteFile(path, "hello, mapped world");
  Ref<MemoryMap> map = DT_NEW MemoryMap;
  EXPECT_TRUE(map->IsKindOf(u"Handle"));
  void* view = map->Map(Wide(path), 0, true);
  ASSERT_NE(view, nullptr) << ErrorText();
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(map->GetView(), view);
  // The size is the file's own 19 bytes, not a length rounded up to whole pages.
  ASSERT_EQ(map->GetSize(), 19u);
  EXPECT_EQ(std::string(static_cast<const char*>(view), 19), "hello, mapped world");
  map->Unmap();
  EXPECT_EQ(map->GetView(), nullptr);
  EXPECT_EQ(map->GetSize(), 0u);
}

TEST_F(KernelMemoryMap, ReadWriteViewWritesThroughAndOffsetsByGranularity) {
  uint32_t granularity = MemoryMap::AllocationGranularity();
  std::string path = PathOf("data.bin");
  // The file ends 8 bytes past the first granule, so a view from that offset to the end holds just
  // "12345678".
  std::string bytes(granularity + 8, 'a');
  bytes.replace(granularity, 8, "12345678");
  WriteFile(path, bytes);

  Ref<MemoryMap> map = DT_NEW MemoryMap;
  char* view = static_cast<char*>(map->Map(Wide(path), granularity, false));
  ASSERT_NE(view, nullptr) << ErrorText();
  ASSERT_EQ(map->GetSize(), 8u);
  EXPECT_EQ(std::string(view, 8), "12345678");
  // Only the first four of the eight bytes change, so "ABCD5678" in the file shows both that the
  // write arrived and that its neighbours were kept.
  memcpy(view, "ABCD", 4);
  map->Unmap();
  EXPECT_EQ(ReadFile(path).substr(granularity), "ABCD5678");
}

TEST_F(KernelMemoryMap, FailuresNameTheStepThatFailed) {
  uint32_t granularity = MemoryMap::AllocationGranularity();
  std::string full = PathOf("full.bin");
  // Two granules long: an offset of twice the granularity leaves zero bytes to map, and four times
  // lies wholly outside.
  WriteFile(full, std::string(granularity * 2, 'x'));
  struct Case {
    std::string path;
    uint32_t offset;
    bool readOnly;
    const char* func;
  } cases[] = {
      {PathOf("missing.bin"), 0, true, "CreateFileMappingW"},  // created empty, then nothing to map
      {full, 1, true, "MapViewOfFile"},                       // not a multiple of the granularity
      {full, granularity * 2, true, "MapViewOfFile"},         // at the end
      {full, granularity * 4, false, "MapViewOfFile"},        // past the end
  };
  for (const Case& c : cases) {
    Ref<MemoryMap> map = DT_NEW MemoryMap;
    EXPECT_EQ(map->Map(Wide(c.path), c.offset, c.readOnly), nullptr) << c.func;
    EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
    EXPECT_NE(ErrorText().find(c.func), std::string::npos) << ErrorText();
    EXPECT_EQ(map->GetView(), nullptr);
    // Without this the next case could pass on the error left by this one.
    Status::ClearError(true);
  }
  struct stat st;
  ASSERT_EQ(stat(PathOf("missing.bin").c_str(), &st), 0) << "a missing file is created, also read only";
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(KernelMemoryMap, OpenFailureKeepsTheFilesOwnError) {
  // A folder cannot be opened for writing, not even by root.
  Ref<MemoryMap> map = DT_NEW MemoryMap;
  EXPECT_EQ(map->Map(Wide(m_dir), 0, false), nullptr);
  EXPECT_FALSE(Status::IsOK());
  // The bracket matters: "CreateFile(" does not occur in "CreateFileMappingW", so the two searches
  // tell the open step from the mapping step.
  EXPECT_NE(ErrorText().find("CreateFile("), std::string::npos) << ErrorText();
  EXPECT_EQ(ErrorText().find("CreateFileMappingW"), std::string::npos) << ErrorText();
  Status::ClearError(true);
  // A new Map on the same object replaces the failed one.
  std::string path = PathOf("good.bin");
  WriteFile(path, "good");
  ASSERT_NE(map->Map(Wide(path), 0, true), nullptr) << ErrorText();
  EXPECT_EQ(std::string(static_cast<const char*>(map->GetView()), map->GetSize()), "good");
}
