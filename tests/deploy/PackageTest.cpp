// Packages of the tally example, read back by a reader written from the
// package format alone, and run: the package loader finds or unpacks the
// runtime, checks everything against the launch record and refuses damaged
// packages without running anything.
#include "DeployFixture.h"

#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/deploy/LaunchRecord.h"
#include "platform/deploy/Package.h"
#include "platform/kernel/Md5.h"

#include "Shell.h"
using namespace deploytest;
using namespace plat::deploy;

namespace {

// The tally of this input is "count 2 total 7": 3 and 4 are counted, and the x adds to neither
// number.
const char kInput[] = "3\n4\nx\n";

// Each snprintf writes two digits and a terminator, which the next pair overwrites. The last
// terminator falls on hex[32], hence 33 characters.
std::string Md5Hex(const std::string& bytes) {
  uint8_t digest[16];
  plat::Md5::Digest(bytes.data(), bytes.size(), digest);
  char hex[33];
  for (int i = 0; i < 16; ++i)
    snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The entries of a package file.
std::vector<ResourceEntry> Entries(const std::string& bytes, uint64_t* programSize = nullptr) {
  // A table that can't be read fails the calling test through EXPECT, but the function still
  // returns what it has, because ASSERT can't be used in a function that returns a value.
  MemorySource source(bytes.data(), bytes.size());
  std::vector<ResourceEntry> entries;
  uint64_t program = 0;
  const char* why = "";
  EXPECT_EQ(ReadResourceTable(source, &entries, &program, &why), TableResult::Ok) << why;
  if (programSize)
    *programSize = program;
  return entries;
}

class Packages : public DeployTest {
protected:
  // Builds the tally document with one deployment; the package's path.
  std::string Package(const std::string& attributes, const std::string& children = "", const std::string& name = "") {
    std::string document = harness::WriteFile(
        dir, "tally.xml",
        TallyWith("    <app-Deployment Name=\"Pack\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" " + attributes + "/>\n" +
                      children,
                  name));
    // Each call builds to this same path, so a test that needs two packages must read the first
    // one's bytes before it builds the second.
    std::string package = dir + "/out/tally";
    harness::Result r = Build(document, "Pack", package);
    EXPECT_NE(r.out.find("information: tally built successfully."), std::string::npos) << r.out << r.err;
    return package;
  }
};

// One choice of compression, scrambling and a bound runtime.
struct Choice {
  const char* name;
  // The text goes verbatim into the app-Deployment element, so it must be well-formed XML
  // attributes.
  const char* attributes;
  uint32_t flags;  // besides 0x2 (console run mode)
};

class TallyPackage : public Packages, public ::testing::WithParamInterface<Choice> {};

// The same input goes through the document, the hive read back from the package, and the package
// itself, and the three outputs have to agree. Between these runs the launch record is checked
// field by field against the choice's flags and the real library.
TEST_P(TallyPackage, CarriesWhatItsChoicesSayAndRunsAsMorvaneRunsTheDocument) {
  const Choice& c = GetParam();
  CacheRuntime();
  harness::Result expected = harness::RunMorvane({kTally}, kInput, Env());
  ASSERT_EQ(expected.code, 0);
  ASSERT_NE(expected.out.find("count 2 total 7"), std::string::npos);
  std::string library = ReadBytes(kLibrary);
  std::string package = Package(c.attributes);
  std::string json = Read(package, dir + "/plain.hive");
  ASSERT_EQ(json.find("read_package:"), std::string::npos) << json;
  EXPECT_EQ(Json(json, "flags"), std::to_string(c.flags | kRecFlagRunMode));
  // The GUID's first three fields are stored low byte first and the other eight bytes in order:
  // 01234567 becomes 67452301, 89AB becomes ab89, CDEF becomes efcd, and 0123456789ABCDEF stays as
  // it is.
  EXPECT_EQ(Json(json, "guid"), "67452301ab89efcd0123456789abcdef");
  EXPECT_EQ(Json(json, "target"), "WIN32");
  EXPECT_EQ(Json(json, "name"), "Tally");
  // The version is recorded only when the runtime is bound. The library's digest and size are
  // expected for each choice, bound or not.
  EXPECT_EQ(Json(json, "version"), (c.flags & kRecFlagRuntimeBound) ? "1.0.0.33" : "0.0.0.0");
  EXPECT_EQ(Json(json, "runtimeDigest"), Md5Hex(library));
  EXPECT_EQ(Json(json, "runtimeSize"), std::to_string(library.size()));
  EXPECT_EQ(Json(json, "hiveMagic"), std::to_string(0x07271970));
  // The recorded size is that of the hive as read back, so a compressed package must record the
  // unpacked size, not the size it stores.
  EXPECT_EQ(Json(json, "appSize"), std::to_string(ReadBytes(dir + "/plain.hive").size()));
  bool bound = Json(json, "resources").find("[10, 5000, 0]") != std::string::npos;
  // Comparing the two as booleans catches both a bound package that lacks the entry and an unbound
  // one that has it.
  EXPECT_EQ(bound, (c.flags & kRecFlagRuntimeBound) != 0) << Json(json, "resources");
  // The hive the package carries runs under morvane exactly as the document does.
  EXPECT_EQ(harness::RunMorvane({dir + "/plain.hive"}, kInput, Env()).out, expected.out);
  harness::Result run = RunPackage(package, kInput);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, expected.out) << run.err;
}

// The choices turn on one option at a time and then all three together. "Simple" and "simple" must
// both set the scrambled flag. The names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, TallyPackage,
    ::testing::Values(Choice{"Plain", "", 0}, Choice{"Compressed", "compress=\"1\"", kRecFlagCompressed},
                      Choice{"Scrambled", "codeObfuscation=\"Simple\"", kRecFlagScrambled},
                      Choice{"RuntimeBound", "runtime=\"1\"", kRecFlagRuntimeBound},
                      Choice{"Everything", "runtime=\"1\" compress=\"1\" codeObfuscation=\"simple\"",
                             kRecFlagRuntimeBound | kRecFlagCompressed | kRecFlagScrambled}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

TEST_F(Packages, ALongNameIsCutToItsFiftyByteFieldWithoutATerminator) {
  CacheRuntime();
  // The letters run through the alphabet, so a shifted or wrongly cut field would differ. The
  // fiftieth character is 'A' + 49 % 26, an X, so the field must end in 58; a terminator in its
  // place would read 00.
  std::string name(60, 'N');
  for (int i = 0; i < 60; ++i)
    name[i] = char('A' + i % 26);
  std::string json = Read(Package("", "", name));
  ASSERT_EQ(json.find("read_package:"), std::string::npos) << json;
  std::string field;
  for (int i = 0; i < 50; ++i) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", name[i]);
    field += hex;
  }
  EXPECT_EQ(Json(json, "nameField"), field);
}

TEST_F(Packages, AnIconNamedByTheApplicationBecomesAGroupOfItsImages) {
  CacheRuntime();
  std::string ico;
  // Icon files store numbers low byte first. u32 is two u16 calls, low half first, and the comma
  // operator keeps that order.
  auto u16 = [&](unsigned v) { ico += char(v & 255), ico += char(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  // The icon header is a reserved zero, type 1 for icons, and the number of images.
  u16(0), u16(1), u16(3);
  std::vector<std::string> images = {std::string(100, 'a'), std::string(200, 'b'), std::string(300, 'c')};
  // Image data starts after the 6-byte header and three 16-byte directory entries, at 54. With
  // sizes of 100, 200 and 300 the images lie at 54, 154 and 354.
  unsigned offset = 6 + 16 * 3;
  for (size_t i = 0; i < images.size(); ++i) {
    // An entry has width, height, colour count and a reserved byte, then planes, bits per pixel,
    // size and offset, 16 bytes in all. The widths are 16, 32 and 64. The image bytes are filler,
    // told apart later by their digests.
    ico += char(16 << i), ico += char(16 << i), ico += char(0), ico += char(0);
    u16(1), u16(32), u32(unsigned(images[i].size())), u32(offset);
    offset += unsigned(images[i].size());
  }
  for (const std::string& image : images)
    ico += image;
  WriteBytes(dir + "/three.ico", ico);
  std::string document = harness::WriteFile(
      dir, "tally.xml",
      TallyWith("    <app-Deployment Name=\"Pack\"/>\n    <rsc-Image Name=\"AppIcon\" path=\"" + dir + "/three.ico\"/>\n"));
  std::string text = ReadBytes(document);
  // The 8 is the length of "runMode=", which is put back after the new attribute, so its value
  // stays in place.
  text.replace(text.find("runMode="), 8, "icon=\"AppIcon\" runMode=");
  WriteBytes(document, text);
  harness::Result r = Build(document, "Pack", dir + "/out/tally");
  ASSERT_NE(r.out.find("built successfully"), std::string::npos) << r.out << r.err;
  std::string json = Read(dir + "/out/tally");
  std::string icons = Json(json, "icons");
  for (int i = 0; i < 3; ++i) {
    // The images must keep the icon file's order and be numbered from 101, so the 200-byte image
    // of b's is number 102.
    EXPECT_NE(icons.find("\"md5\": \"" + Md5Hex(images[i]) + "\", \"number\": " + std::to_string(101 + i)),
              std::string::npos)
        << icons;
  }
  EXPECT_NE(Json(json, "resources").find("[14, 100, 0]"), std::string::npos);
}

TEST_F(Packages, TheDeploymentDateIsTheBuildTimeInLocalTime) {
  CacheRuntime();
  std::string document = harness::WriteFile(
      dir, "dated.xml",
      harness::AppXml("Dated", "DA7E0000000000000000000000000001", "runMode=\"console\"",
                      "<app-Deployment Name=\"Pack\"/>\n",
                      "function onInit() { var d = this.deploymentDate;\n"
                      "  cout.printLine(d ? 'built ' + Math.round(d.getTime() / 1000) + ' local ' + d.getHours() : 'none');\n"
                      "  shutdown(0); }\n"));
  // The times before and after the build bracket the date it records. The checks allow a second on
  // either side, since the application rounds to whole seconds.
  time_t before = time(nullptr);
  harness::Result r = Build(document, "Pack", dir + "/dated");
  time_t after = time(nullptr);
  ASSERT_NE(r.out.find("built successfully"), std::string::npos) << r.out << r.err;
  // Nine hours east of UTC, so a date left in UTC would be off by hours.
  std::vector<std::string> env = Env();
  // In this notation the sign is reversed: JST-9 means nine hours ahead of UTC.
  env.push_back("TZ=JST-9");
  harness::Result run = harness::RunProgram(dir + "/dated", {}, "", env);
  ASSERT_EQ(run.code, 0) << run.err;
  long built = 0;
  int hour = -1;
  // Both numbers must be read, so a package that prints "none" for a missing date fails here.
  ASSERT_EQ(sscanf(run.out.c_str(), "built %ld local %d", &built, &hour), 2) << run.out;
  EXPECT_GE(built, long(before) - 1);
  EXPECT_LE(built, long(after) + 1);
  // The remainder handles the change of day: 20 hours UTC is 29 % 24, or 5 hours local.
  EXPECT_EQ(hour, (gmtime(&after)->tm_hour + 9) % 24);
  // Run from its document, the application has no deployment date.
  EXPECT_EQ(harness::RunMorvane({document}, "", Env()).out, "none\n");
}

TEST_F(Packages, ABoundRuntimeIsUnpackedIntoTheCacheOnceAndPrivately) {
  CacheRuntime();
  std::string package = Package("runtime=\"1\" compress=\"1\"");
  std::string cached = cache + "/mrv-WIN32-1_0_0_33.so";
  // The build needed the cached runtime, but the run must not find it, or nothing would be
  // unpacked. Library and companion both go.
  unlink(cached.c_str());
  unlink((cached + ".md5").c_str());
  harness::Result first = RunPackage(package, kInput);
  ASSERT_EQ(first.code, 0) << first.err;
  struct stat one, two;
  ASSERT_EQ(stat(cached.c_str(), &one), 0);
  EXPECT_EQ(one.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBytes(cached), ReadBytes(kLibrary));
  EXPECT_EQ(ReadBytes(cached + ".md5"), ReadBytes(kLibrary + ".md5"));
  harness::Result second = RunPackage(package, kInput);
  EXPECT_EQ(second.out, first.out);
  ASSERT_EQ(stat(cached.c_str(), &two), 0);
  // A file replaced by a new one would normally change its inode, and one rewritten in place its
  // modification time. The nanoseconds count too, because both runs can fall within the same
  // second.
  EXPECT_EQ(two.st_ino, one.st_ino);
  EXPECT_EQ(two.st_mtim.tv_nsec, one.st_mtim.tv_nsec);
  EXPECT_EQ(two.st_mtim.tv_sec, one.st_mtim.tv_sec);
}

// A fresh account has an empty runtime cache: the compiler and a package
// without a bound runtime find the library the install's bin folder holds.
TEST_F(Packages, AFreshAccountFindsTheInstalledRuntime) {
  ASSERT_EQ(testshell::System(("rm -rf '" + dir + "/xdg'").c_str()), 0);
  CopyFile(kLibrary, home + "/bin/mrv-WIN32-1_0_0_33.so");
  CopyFile(kLibrary + ".md5", home + "/bin/mrv-WIN32-1_0_0_33.so.md5");
  std::string package = Package("");
  harness::Result run = RunPackage(package, kInput);
  EXPECT_EQ(run.code, 0) << run.err;
  // The reference is the document that Package left in the test's folder.
  EXPECT_EQ(run.out, harness::RunMorvane({dir + "/tally.xml"}, kInput, Env()).out);
  // Nothing was copied into the cache: the installed library is used where it lies.
  EXPECT_EQ(access((cache + "/mrv-WIN32-1_0_0_33.so").c_str(), F_OK), -1);
}

TEST_F(Packages, ARuntimeIsFoundInTheCacheByVersionPolicyAndDigest) {
  CacheRuntime();
  std::string package = Package("requireCurrent=\"1\" runtimePolicy=\"Required\"");
  // This run with the matching library shows that the later refusal comes from the changed one.
  EXPECT_EQ(RunPackage(package, kInput).code, 0);
  // A library of that version whose digest is not the one the package was built with.
  std::string cached = cache + "/mrv-WIN32-1_0_0_33.so";
  std::string bytes = ReadBytes(kLibrary);
  // One flipped bit changes the digest but not the size. The companion is then made anew to match,
  // so the library is consistent in itself and only the digest in the package's launch record
  // speaks against it.
  bytes[bytes.size() - 1] ^= 1;
  WriteBytes(cached, bytes);
  uint8_t digest[16];
  plat::Md5::Digest(bytes.data(), bytes.size(), digest);
  WriteBytes(cached + ".md5", std::string(reinterpret_cast<char*>(digest), 16));
  harness::Result run = RunPackage(package, kInput);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("no runtime library 1.0.0.33 for target WIN32 (policy Required)"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(Packages, ADamagedPackageEndsWithAMessageAndNeverRunsTheApplication) {
  CacheRuntime();
  std::string plain = ReadBytes(Package(""));
  std::string packed = ReadBytes(Package("compress=\"1\""));
  // An entry that isn't found comes back as a default one, so the cases rely on the package really
  // having the id.
  auto entry = [](const std::string& bytes, uint32_t id) {
    for (const ResourceEntry& e : Entries(bytes)) {
      if (e.type == kRtRcData && e.id == id)
        return e;
    }
    return ResourceEntry();
  };
  uint64_t tableOffset = 0;
  // The last 16 bytes of a package are its trailer. It starts with the 8-byte offset of the
  // resource table, and the entry count follows at 8 bytes before the end.
  memcpy(&tableOffset, plain.data() + plain.size() - 16, 8);
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a truncated trailer", plain.substr(0, plain.size() - 1), "carries no application"},
      {"an entry past the end",
       [&] {
         std::string b = plain;
         uint64_t huge = b.size();
         // This changes an 8-byte field of the table's first entry. With the whole file's size in
         // it, the entry reaches past the last byte.
         memcpy(&b[tableOffset + 24], &huge, 8);
         return b;
       }(),
       "resource lies past the end of the file"},
      {"a table that does not fit",
       [&] {
         std::string b = plain;
         uint32_t count = 1000;
         // A count of 1000 claims far more entries than there is room for between the table and
         // the trailer.
         memcpy(&b[b.size() - 8], &count, 4);
         return b;
       }(),
       "resource table does not fit the file"},
      {"a wrong digest",
       [&] {
         std::string b = plain;
         // XOR with a nonzero value is sure to change the byte. Table and sizes stay valid, so
         // only the digest can show the damage.
         b[entry(b, kResApplication).offset + 40] ^= 0x55;
         return b;
       }(),
       "application is damaged (digest mismatch)"},
      {"an application that inflates past its size",
       [&] {
         std::string b = packed;
         uint32_t size = 0;
         size_t at = entry(b, kResLaunchRecord).offset + kRecAppSize;
         memcpy(&size, &b[at], 4);
         // The record now says one byte less than the application unpacks to. The size is copied
         // with memcpy, as its place in the file need not be aligned for a 32-bit read.
         size -= 1;
         memcpy(&b[at], &size, 4);
         return b;
       }(),
       "does not unpack to the size the package records"},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/damaged";
    // Each case gets a new file instead of writing over the one just run. It needs the execute bit
    // set by hand, because a file written through a stream has none.
    unlink(path.c_str());
    WriteBytes(path, c.bytes);
    chmod(path.c_str(), 0755);
    harness::Result run = RunPackage(path, kInput);
    EXPECT_EQ(run.code, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // The intact application would print a tally for this input, so empty output shows that it did
    // not run.
    EXPECT_EQ(run.out, "") << c.what;
  }
}

}  // namespace
