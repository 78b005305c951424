// The engine's self-hosted code is parsed once and kept in the runtime cache;
// a damaged copy is never used, and the next start writes it again.
#include "DeployFixture.h"

#include <dirent.h>
#include <sys/stat.h>

using namespace deploytest;

namespace {

std::string KeptCopy(const std::string& folder) {
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("selfhosted-", 0) == 0)
        found = folder + "/" + e->d_name;
    }
    closedir(d);
  }
  return found;
}

TEST_F(DeployTest, TheSelfHostedCodeIsKeptPrivatelyAndADamagedCopyIsWrittenAgain) {
  std::string document = harness::WriteFile(
      dir, "quick.xml",
      harness::AppXml("Quick", "5E1F0000000000000000000000000001", "runMode=\"console\"", "",
                      "function onInit() { cout.printLine([3, 1, 2].sort().join(',')); shutdown(0); }\n"));
  harness::Result first = harness::RunMorvane({document}, "", Env());
  ASSERT_EQ(first.out, "1,2,3\n") << first.err;
  std::string kept = KeptCopy(cache);
  ASSERT_FALSE(kept.empty());
  struct stat st;
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bytes = ReadBytes(kept);

  EXPECT_EQ(harness::RunMorvane({document}, "", Env()).out, "1,2,3\n");
  EXPECT_EQ(ReadBytes(kept), bytes);

  const struct {
    const char* what;
    std::string damaged;
  } cases[] = {
      {"cut short", bytes.substr(0, 1000)},
      {"one byte changed", [&] {
         std::string b = bytes;
         b[b.size() / 2] ^= 0x40;
         return b;
       }()},
      {"empty", ""},
      // An earlier form kept a 16-byte digest where the mark and check are.
      {"another header", std::string(16, '\x5a') + bytes.substr(8)},
  };
  for (const auto& c : cases) {
    WriteBytes(kept, c.damaged);
    harness::Result run = harness::RunMorvane({document}, "", Env());
    EXPECT_EQ(run.out, "1,2,3\n") << c.what << run.err;
    EXPECT_EQ(ReadBytes(kept), bytes) << c.what;
  }
}

}  // namespace
