// System files and run-time file streams: open flags, sharing, positions,
// typed stream byte orders, file times and temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_File.h"
#include "system/DT_SysFile.h"
#include "system/DT_TextFile.h"
#include "spine_memstream.h"

#include "Shell.h"
namespace {

// Drives the system file and run-time file classes against real files in a directory made fresh
// for each test. Content, times and directories are mostly set up and checked with plain POSIX
// calls, so the classes are measured against what is on disk rather than against themselves.
// Failures are read from the shared Status, which keeps an error until it is cleared, so a test
// that expects success after a failure has to clear it first. File objects are closed, or their
// last reference dropped, before a test reads back what they wrote.
class ServicesFile : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/mrv-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    Status::ClearError(true);
  }
  void TearDown() override {
    Status::ClearError(true);
    // The quotes keep the directory one shell word. They suffice because the name comes from the
    // fixed template, which holds no quote itself.
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(testshell::System(cmd.c_str()), 0);
  }
  // P and N name the same file: P as a String for the classes under test, N as a std::string for
  // POSIX calls.
  String P(const char* name) const { return String::FromUtf8((m_dir + "/" + name).c_str()); }
  std::string N(const char* name) const { return m_dir + "/" + name; }
  // Replaces the whole content, so a shorter text leaves no tail of a longer one. A failed ASSERT
  // here returns only from Put; the calling test goes on.
  void Put(const char* name, const std::string& bytes) {
    int fd = open(N(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
  }
  std::string Get(const char* name) {
    std::string out;
    int fd = open(N(name).c_str(), O_RDONLY);
    // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
    if (fd < 0)
      return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
      out.append(buf, (size_t)n);
    close(fd);
    return out;
  }
  std::string m_dir;
};

// Each row opens the file, writes "XY" if the flags allow writing, lets go of the file and
// compares the bytes left on disk. Starting from "123456", a plain write covers the first two
// bytes (row d, "XY3456"), append adds at the end (row e, "123456XY") and truncate drops the old
// bytes first (row f, "XY"). Row b shows that a missing file is created even without the write
// flag, unless SYSFILE_OPEN_EXISTING forbids it as in row a.
TEST_F(ServicesFile, OpenFlagsTable) {
  struct Case {
    const char* name;
    bool exists;
    uint32_t flags;
    bool opens;
    std::string after;   // file content after open + writing "XY"
  } cases[] = {
      {"a", false, SYSFILE_READ | SYSFILE_TRUNCATE | SYSFILE_OPEN_EXISTING, false, "<missing>"},
      {"b", false, SYSFILE_READ | SYSFILE_TRUNCATE, true, ""},
      {"c", false, SYSFILE_READ | SYSFILE_WRITE, true, "XY"},
      {"d", true, SYSFILE_READ | SYSFILE_WRITE, true, "XY3456"},
      {"e", true, SYSFILE_READ | SYSFILE_WRITE | SYSFILE_APPEND, true, "123456XY"},
      {"f", true, SYSFILE_READ | SYSFILE_WRITE | SYSFILE_TRUNCATE, true, "XY"},
      {"g", true, SYSFILE_WRITE | SYSFILE_OPEN_EXISTING, true, "XY3456"},
      {"h", false, SYSFILE_WRITE | SYSFILE_OPEN_EXISTING, false, "<missing>"},
  };
  for (const Case& c : cases) {
    if (c.exists)
      Put(c.name, "123456");
    // Row a leaves an error behind; without this the IsOK check of row b would fail.
    Status::ClearError(true);
    Ref<SysFile> f(new SysFile(P(c.name), c.flags));
    EXPECT_EQ(f->IsOpen(), c.opens) << c.name;
    if (!c.opens) {
      // A failed open of a missing file is reported, with the path in func.
      EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
      EXPECT_EQ(Status::GetErrorText(), String(u"Windows error calling function:\nCreateFile(") + P(c.name) +
                                            u")\nError: No such file or directory(2)\n");
      EXPECT_EQ(f->GetFlags(), (uint32_t)(SYSFILE_READ | SYSFILE_WRITE));  // the flags before any open
    } else {
      EXPECT_TRUE(Status::IsOK());
      EXPECT_EQ(f->GetFlags(), c.flags);
      if (c.flags & SYSFILE_WRITE)
        EXPECT_EQ(f->Write("XY", 2), 2);
    }
    // Drops the only reference, so the content is read after the file object is gone.
    f = nullptr;
    EXPECT_EQ(Get(c.name), c.after) << c.name;
  }
}

TEST_F(ServicesFile, SharingWithdrawn) {
  Put("s", "data");
  // The two NO_SHARE flags withdraw sharing from others. The later opens pass neither of them and
  // are still refused, because the first holder's flags decide.
  const uint32_t exclusive = SYSFILE_READ | SYSFILE_WRITE | SYSFILE_NO_SHARE_READ | SYSFILE_NO_SHARE_WRITE;
  Ref<SysFile> first(new SysFile(P("s"), exclusive));
  ASSERT_TRUE(first->IsOpen());
  Ref<SysFile> second(new SysFile(P("s"), SYSFILE_READ));
  EXPECT_FALSE(second->IsOpen());
  // The words are the system's message for EAGAIN, but the number in parentheses is 32 and not
  // that errno value.
  EXPECT_EQ(Status::GetErrorText(), String(u"Windows error calling function:\nCreateFile(") + P("s") +
                                        u")\nError: Resource temporarily unavailable(32)\n");
  // A refused truncating open leaves the holder's file alone.
  Ref<SysFile> third(new SysFile(P("s"), SYSFILE_WRITE | SYSFILE_TRUNCATE));
  EXPECT_FALSE(third->IsOpen());
  // Get uses a plain open, which the refusal above does not stop, so the bytes can be checked
  // while first still holds the file.
  EXPECT_EQ(Get("s"), "data");
  // A File opened exclusively is refused too.
  File file(Path(P("s")), String(u"rb"), false);
  EXPECT_FALSE(file.Open());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_OPEN");

  // The exclusive hold lasts until this close; the two shared opens below would be refused without
  // it.
  first->Close();
  Status::ClearError(true);
  Ref<SysFile> shared1(new SysFile(P("s"), SYSFILE_READ));
  Ref<SysFile> shared2(new SysFile(P("s"), SYSFILE_READ | SYSFILE_WRITE));
  EXPECT_TRUE(shared1->IsOpen());
  EXPECT_TRUE(shared2->IsOpen());
  // While shared opens exist, withdrawing sharing fails.
  Ref<SysFile> late(new SysFile(P("s"), SYSFILE_READ | SYSFILE_NO_SHARE_WRITE));
  EXPECT_FALSE(late->IsOpen());
}

TEST_F(ServicesFile, PositionsAndSizes) {
  Put("ten", "0123456789");
  Ref<SysFile> f(new SysFile(P("ten"), SYSFILE_READ | SYSFILE_WRITE));
  ASSERT_TRUE(f->IsOpen());
  EXPECT_TRUE(f->IsKindOf(u"handle"));
  EXPECT_GE(f->GetHandle(), 0);
  EXPECT_EQ(f->GetSize64(), 10u);
  // On a SysFile an offset from the end counts backwards: 10 - 2 = 8. The run-time File further
  // down adds it instead.
  EXPECT_EQ(f->Seek(2, SeekFromEnd), 8);
  char c[2] = {};
  EXPECT_EQ(f->Read(c, 1), 1);
  EXPECT_EQ(c[0], '8');
  // The one-byte read moved the position from 8 to 9, and 9 - 3 = 6.
  EXPECT_EQ(f->Seek(-3, SeekFromCurrent), 6);
  EXPECT_EQ(f->Seek(4, SeekFromStart), 4);
  EXPECT_EQ(f->Seek(100, 7), 4);  // unknown origin: no move
  // The qualified name calls the SeekStream version itself, not an override. The next check shows
  // that it leaves the position at 4.
  EXPECT_EQ(f->SeekStream::GetSize(), 10);
  EXPECT_EQ(f->GetPosition(), 4);
  EXPECT_EQ(f->Read(c, 2), 2);
  EXPECT_EQ(f->Read(c, 2), 2);
  EXPECT_EQ(f->Read(c, 100), 2);
  EXPECT_EQ(f->Read(c, 1), 0);

  // Sizes beyond 4 GiB keep their high half.
  Ref<SysFile> big(new SysFile(P("big"), SYSFILE_READ | SYSFILE_WRITE));
  ASSERT_TRUE(big->IsOpen());
  // The size is 4 GiB plus 16 bytes, so a result cut to 32 bits would come out as 16. Extending
  // with ftruncate avoids writing that much data.
  ASSERT_EQ(ftruncate(big->GetHandle(), (off_t)0x100000010LL), 0);
  EXPECT_EQ(big->GetSize64(), 0x100000010ull);

  // Run-time file: from the end the offset is added.
  File file(Path(P("ten")), String(u"r+b"), false);
  ASSERT_TRUE(file.Open());
  EXPECT_EQ(file.Seek(-4, SeekFromEnd), 6);
  // 10 + 4 = 14 lies past the end, and the seek is still accepted and reported as such.
  EXPECT_EQ(file.Seek(4, SeekFromEnd), 14);
  EXPECT_EQ(file.Seek(3, SeekFromStart), 3);
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.Tell(), 3);  // GetSize leaves the position
  file.Close();
  EXPECT_EQ(file.GetSize(), 10);  // closed: measured from the path
  File missing(Path(P("nothere")), String(u"rb"), false);
  // A size of 0 alone looks like an empty file; the status error is what tells that the file is
  // missing.
  EXPECT_EQ(missing.GetSize(), 0);
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_OPEN");
}

TEST_F(ServicesFile, TypedStreamByteOrders) {
  Ref<SysFile> f(new SysFile(P("typed"), SYSFILE_READ | SYSFILE_WRITE));
  ASSERT_TRUE(f->IsOpen());
  // The chained calls put 4 + 2 + 8 = 14 bytes before the text line.
  f->WriteInt32(1).WriteUInt16(0x0102).WriteDouble(1.0);
  // The result counts characters including the added "\r\n", so it is 4 here and also 4 for the
  // UTF-16 stream below, where the same line fills 8 bytes.
  EXPECT_EQ(f->PrintLine(u"ab"), 4);
  f = nullptr;
  std::string native = Get("typed");
  const double one = 1.0;
  // The explicit length 6 is needed because the literal holds zero bytes and would otherwise end
  // at the first. The integer bytes are spelled out for a little-endian machine, while the double
  // is copied from memory as it stands.
  std::string expected = std::string("\x01\x00\x00\x00\x02\x01", 6) + std::string((const char*)&one, 8) + "ab\r\n";
  EXPECT_EQ(native, expected);

  // The same values on a stream in network order: integers big-endian,
  // floating point still in machine order; UTF-16 lines take 8 bytes.
  VectorStream net;
  net.SetOutputMode(StreamNetworkOrder | StreamTextUtf16);
  net.WriteInt32(1).WriteUInt16(0x0102).WriteDouble(1.0);
  EXPECT_EQ(net.PrintLine(u"ab"), 4);
  std::string netBytes(net.bytes.begin(), net.bytes.end());
  EXPECT_EQ(netBytes, std::string("\x00\x00\x00\x01\x01\x02", 6) + std::string((const char*)&one, 8) +
                          std::string("a\0b\0\r\0\n\0", 8));

  // Reading back through the file's typed readers.
  Ref<SysFile> r(new SysFile(P("typed"), SYSFILE_READ | SYSFILE_OPEN_EXISTING));
  int32_t i = 0;
  uint16_t u = 0;
  double d = 0;
  // The values carry no type marks in the file, so they have to be read in the order and widths in
  // which they were written.
  r->ReadInt32(i).ReadUInt16(u).ReadDouble(d);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(u, 0x0102);
  EXPECT_EQ(d, 1.0);
}

TEST_F(ServicesFile, FileTimesAreLocal) {
  const char* old = getenv("TZ");
  // setenv may invalidate the string getenv returned, so the value is copied now. Afterwards old
  // serves only to tell whether TZ was set at all.
  std::string saved = old ? old : "";
  // A POSIX zone offset is what must be added to local time to get universal time, hence the minus
  // sign for a zone that is ahead.
  setenv("TZ", "XST-2", 1);  // local time is two hours ahead of universal time
  tzset();

  Put("t", "x");
  // 2004-03-07 12:00:00 universal time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1078660800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, N("t").c_str(), times, 0), 0);
  Ref<SysFile> f(new SysFile(P("t"), SYSFILE_READ | SYSFILE_WRITE));
  ASSERT_TRUE(f->IsOpen());
  EXPECT_EQ(f->GetFileTime().FormatIso(), u"2004-03-07 14:00:00");

  DateTime local;
  local.ParseIso(u"2010-06-01 08:30:00");
  ASSERT_TRUE(f->SetFileTime(local));
  struct stat st;
  ASSERT_EQ(stat(N("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1275373800);  // 2010-06-01 06:30:00 universal time
  EXPECT_EQ(f->GetFileTime().FormatIso(), u"2010-06-01 08:30:00");

  // The up-to-date test compares local times.
  DateTime before, after;
  before.ParseIso(u"2010-06-01 08:29:59");
  after.ParseIso(u"2010-06-01 08:30:00");
  EXPECT_TRUE(SysFile::IsMissingOrNewer(P("t"), before));
  // The comparison is strict: a file time equal to the given time does not count as newer.
  EXPECT_FALSE(SysFile::IsMissingOrNewer(P("t"), after));
  EXPECT_TRUE(SysFile::IsMissingOrNewer(P("gone"), after));

  // An empty TZ is not the same as none, so a variable that was not set before is removed rather
  // than set to the empty saved text.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ServicesFile, DirectoriesExistenceAndDevice) {
  Put("exists", "");
  EXPECT_TRUE(SysFile::Exists(P("exists")));
  EXPECT_FALSE(SysFile::Exists(P("nope")));
  // With true as the second argument an existing regular file does not count.
  EXPECT_FALSE(SysFile::Exists(P("exists"), true));

  // With true as the last argument the final component is taken as a file name: a/b is created,
  // c.txt is not. The backslash in the path separates levels just as the slash does.
  ASSERT_TRUE(SysFile::CreateDirectories(P("a\\b/c.txt"), false, true));
  struct stat st;
  EXPECT_EQ(stat(N("a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(stat(N("a/b/c.txt").c_str(), &st), 0);
  EXPECT_TRUE(SysFile::CreateDirectories(P("a/b/c"), false, false));  // existing levels are fine
  EXPECT_EQ(stat(N("a/b/c").c_str(), &st), 0);
  // A regular file stands where a directory level is needed, so the call fails and sets the
  // status.
  EXPECT_FALSE(SysFile::CreateDirectories(P("exists/sub"), false, false));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  Status::ClearError(true);

  // Without the device library device files fail with the loader's error.
  Ref<SysFile> dev(new SysFile(String(u"\\My Documents\\x.txt"), SYSFILE_READ | SYSFILE_DEVICE));
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_NO_DLL");
}

TEST_F(ServicesFile, RunTimeFileOpenAndTemporary) {
  File f;
  EXPECT_FALSE(f.Open());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_NO_PATH");
  ASSERT_TRUE(f.OpenPath(Path(P("rt")), String(u"w+b"), false));
  // The refused second open leaves the first one usable, as the write below shows.
  EXPECT_FALSE(f.Open());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_ALREADY_OPEN");
  EXPECT_EQ(Status::GetErrorText(), String(u"An attempt was made to open a file that was already open (") + P("rt") + u")");
  EXPECT_EQ(f.Write("hello", 5), 5);
  EXPECT_TRUE(f.Exists());
  f.Close();
  EXPECT_EQ(Get("rt"), "hello");
  EXPECT_TRUE(f.Exists());
  EXPECT_EQ(f.GetBaseName(), u"rt");

  // An exclusive open keeps others out.
  File ex(Path(P("rt")), String(u"r+b"), true);
  ASSERT_TRUE(ex.Open());
  File other(Path(P("rt")), String(u"rb"), false);
  EXPECT_FALSE(other.Open());
  EXPECT_EQ(Status::GetErrorText(), String(u"There was a system error (Resource temporarily unavailable) attempting to open file ") + P("rt"));
  // Nor does a refused "w" open truncate it.
  File truncating(Path(P("rt")), String(u"wb"), false);
  EXPECT_FALSE(truncating.Open());
  EXPECT_EQ(Get("rt"), "hello");
  ex.Close();

  File missing(Path(P("none")), String(u"rb"), false);
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(Status::GetErrorText(),
            String(u"There was a system error (No such file or directory) attempting to open file ") + P("none"));
  EXPECT_FALSE(missing.Exists());

  // Temporary files vanish when closed or destroyed.
  setenv("TMPDIR", m_dir.c_str(), 1);
  std::string tmpName;
  {
    // The inner scope ends without a Close, so this case tests the destructor; t2 below tests
    // Close.
    File t;
    ASSERT_TRUE(t.OpenTemp());
    // The StringA lives only until the end of this statement, so its characters are copied into
    // tmpName at once.
    tmpName = StringA(t.GetPath().GetString()).GetChars();
    EXPECT_EQ(access(tmpName.c_str(), F_OK), 0);
  }
  EXPECT_NE(access(tmpName.c_str(), F_OK), 0);
  File t2;
  ASSERT_TRUE(t2.OpenTemp());
  tmpName = StringA(t2.GetPath().GetString()).GetChars();
  t2.Close();
  EXPECT_NE(access(tmpName.c_str(), F_OK), 0);
  unsetenv("TMPDIR");
}

TEST_F(ServicesFile, RunTimeFileWriteFailureIsReported) {
  // On Linux /dev/full opens normally but fails writes with ENOSPC, which gives a full disk
  // without filling one.
  File full(Path(String(u"/dev/full")), String(u"wb"), false);
  ASSERT_TRUE(full.Open());
  // One MiB is more than a usual stream buffer holds, so the failure shows in Write itself and not
  // only at a later flush.
  std::vector<char> block(1 << 20, 'x');
  EXPECT_LT(full.Write(block.data(), (int)block.size()), (int)block.size());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_WRITE");
  EXPECT_EQ(Status::GetErrorText(), u"There was a system error (No space left on device) writing file /dev/full");
  Status::ClearError(true);
}

// EXPECT_EXIT runs its statement in a child process, so the exit with code 1 does not end the test
// and the objects here stay usable.
TEST(ServicesFileDeathTest, ClosedFileUseIsFatal) {
  File f;
  char c;
  EXPECT_EXIT(f.Read(&c, 1), testing::ExitedWithCode(1), "");
  File open(Path(String(u"/dev/null")), String(u"rb"), false);
  ASSERT_TRUE(open.Open());
  EXPECT_EXIT(open.SetPath(Path(String(u"/x"))), testing::ExitedWithCode(1), "");
}

// The checked whole-file reader an editor uses before it writes a file back,
// and the file index that tells a replaced file apart.
TEST_F(ServicesFile, ReadsUtf8AndLatin1Whole) {
  // In the second row C3 A9 decodes as one character, and the last character takes two UTF-16
  // units. In the third row E9 would begin a longer UTF-8 sequence but the text ends there, so the
  // bytes are taken as Latin-1 and give the same letter.
  struct Case {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"a\r\nb", u"a\r\nb"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00E9 \u20AC \U0001F600"},
      {"caf\xE9", u"caf\u00E9"},  // not UTF-8: Latin-1
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Put("t.js", c.bytes);
    // The old content shows that the reader replaces the text, which matters most for the empty
    // file.
    String text(u"stale");
    ASSERT_TRUE(LoadFileAsTextChecked(P("t.js"), text));
    EXPECT_EQ(text, String(c.text.c_str()));
    EXPECT_TRUE(Status::IsOK());
  }
}

TEST_F(ServicesFile, AZeroByteIsRefusedWhereTheScriptReaderStopsThere) {
  // The length 5 keeps the zero byte and the "cd" after it, which a plain literal would lose.
  Put("z.js", std::string("ab\0cd", 5));
  String text;
  EXPECT_FALSE(LoadFileAsTextChecked(P("z.js"), text));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_FILE_READ");
  EXPECT_TRUE(text.IsEmpty());
  Status::ClearError(true);
  ASSERT_TRUE(LoadFileAsText(P("z.js"), text));  // what scripts see is unchanged
  EXPECT_EQ(text, String(u"ab"));
}

TEST_F(ServicesFile, SizeBound) {
  for (uint64_t size : {kMaxCheckedTextBytes, kMaxCheckedTextBytes + 1, uint64_t(100) << 20}) {
    SCOPED_TRACE(size);
    int fd = open(N("big.js").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);  // a sparse file of zero bytes
    // Only the first byte is not zero. A file of exactly kMaxCheckedTextBytes passes the size
    // check and is then refused for its zero bytes, so DT_ERR_FILE_READ there proves that the
    // limit itself is still allowed.
    ASSERT_EQ(pwrite(fd, "x", 1, 0), 1);
    close(fd);
    String text;
    Status::ClearError(true);
    EXPECT_FALSE(LoadFileAsTextChecked(P("big.js"), text));
    bool tooBig = size > kMaxCheckedTextBytes;
    EXPECT_EQ(Status::GetErrorId(), tooBig ? u"DT_ERR_FILE_TOO_BIG" : u"DT_ERR_FILE_READ");
    // The message has to hold the actual size in decimal digits.
    if (tooBig)
      EXPECT_TRUE(Status::GetErrorText().Find(String::FromUtf8(std::to_string(size).c_str()).GetWChars()))
          << Status::GetErrorText().ToUtf8().GetChars();
  }
}

TEST_F(ServicesFile, MissingFoldersAndUnreadableFilesFail) {
  Put("locked.js", "x");
  chmod(N("locked.js").c_str(), 0);
  mkdir(N("folder.js").c_str(), 0700);
  // A folder is found but cannot be read as text, so it gets the read error; a file whose
  // permissions forbid opening is reported like a missing one.
  struct Case {
    const char* name;
    const char16_t* error;
  } cases[] = {
      {"missing.js", u"DT_ERR_FILE_NOT_FOUND"},
      {"folder.js", u"DT_ERR_FILE_READ"},
      {"locked.js", geteuid() == 0 ? nullptr : u"DT_ERR_FILE_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    if (!c.error)
      continue;  // the superuser reads a file without permissions
    SCOPED_TRACE(c.name);
    Status::ClearError(true);
    String text;
    EXPECT_FALSE(LoadFileAsTextChecked(P(c.name), text));
    EXPECT_EQ(Status::GetErrorId(), c.error);
  }
}

TEST_F(ServicesFile, TheFileIndexChangesWhenTheFileIsReplaced) {
  Put("u.js", "one");
  Ref<SysFile> first = new SysFile(P("u.js"), SYSFILE_READ);
  uint64_t before = first->GetFileIndex();
  EXPECT_NE(before, 0u);
  first->Close();
  // The new file is made while the old one still exists, so the two cannot have the same index,
  // although first is already closed.
  ASSERT_TRUE(SaveTextAsFile(P("u.js"), String(u"two")));  // written beside and renamed over
  Ref<SysFile> second = new SysFile(P("u.js"), SYSFILE_READ);
  EXPECT_NE(second->GetFileIndex(), before);
}

}  // namespace
