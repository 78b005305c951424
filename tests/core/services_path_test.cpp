// Paths: joining, comparison, parts and the well-known folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/DT_Status.h"
#include "system/DT_Path.h"

namespace {

// Checks how paths are joined, compared, taken apart and found from the environment. The first
// three tests are tables over pure text and touch no file, so their paths need not exist. The last
// one works on the real file system: it points TMPDIR at a directory of its own, creates temporary
// files there and removes them again.
TEST(ServicesPath, JoinTable) {
  // Join leaves exactly one separator between the parts: it keeps one already there, drops a
  // second and adds "/" if there is none, even after a backslash path. A right side starting with
  // a single dot sticks to a name as its suffix, but "../x" is a path of its own.
  struct Case {
    const char16_t* left;
    const char16_t* right;
    const char16_t* joined;
  } cases[] = {
      {u"/data", u"file.txt", u"/data/file.txt"},
      {u"/data/", u"/file.txt", u"/data/file.txt"},
      {u"/data/", u"file.txt", u"/data/file.txt"},
      {u"/data", u"/file.txt", u"/data/file.txt"},
      {u"C:\\data", u"file.txt", u"C:\\data/file.txt"},
      {u"C:\\data\\", u"\\file.txt", u"C:\\data\\file.txt"},
      {u"/data/report", u".txt", u"/data/report.txt"},
      {u"/data/report", u".", u"/data/report."},
      {u"/data", u"../x", u"/data/../x"},
      {u"/data", u"..\\x", u"/data/..\\x"},
      {u"", u"x", u"x"},
      {u"x", u"", u"x"},
      // A dot name after a separator is a file name, not a suffix.
      {u"/home/u/", u".profile", u"/home/u/.profile"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Path::Join(Path(c.left), Path(c.right)).GetString(), c.joined);

  Path p(u"/a");
  // The appends change p itself: "/a" becomes "/a/b", then ".c" attaches as a suffix.
  p.AppendWChars(u"b");
  p.Append(Path(u".c"));
  EXPECT_EQ(p.GetString(), u"/a/b.c");
  EXPECT_EQ(p.CombineWChars(u"d").GetString(), u"/a/b.c/d");
}

TEST(ServicesPath, EqualityTable) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } cases[] = {
      {u"/data/", u"/data", true},
      {u"/data", u"/data/", true},
      {u"/data\\", u"/data", true},
      {u"/data/x", u"/data\\x", true},
      {u"/Data", u"/data", false},  // paths compare with case
      {u"/data", u"/dat", false},
      {u"", u"", true},
      {u"", u"/", false},
      {u"/data//", u"/data", false},  // only one trailing separator is forgiven
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Path(c.a).Equals(Path(c.b)), c.equal);
    EXPECT_EQ(Path(c.a).EqualsWChars(c.b), c.equal);
  }
}

TEST(ServicesPath, PartsTable) {
  // Drive, directory, base and extension put together give the path again. The extension starts at
  // the last dot of the file name, so the dot in "/a.b/c" does not count and ".profile" has an
  // empty base name.
  struct Case {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* base;
    const char16_t* ext;
  } cases[] = {
      {u"/tmp/archive.tar.gz", u"", u"/tmp/", u"archive.tar", u".gz"},
      {u"C:\\data\\report.txt", u"C:", u"\\data\\", u"report", u".txt"},
      {u"noext", u"", u"", u"noext", u""},
      {u"/a.b/c", u"", u"/a.b/", u"c", u""},
      {u"/home/.profile", u"", u"/home/", u"", u".profile"},
      {u"/dir/", u"", u"/dir/", u"", u""},
  };
  for (const auto& c : cases) {
    Path p(c.path);
    EXPECT_EQ(p.GetDrive(), c.drive);
    EXPECT_EQ(p.GetDirectory(), c.dir);
    EXPECT_EQ(p.GetBaseName(), c.base);
    EXPECT_EQ(p.GetExtension(), c.ext);
  }
}

TEST(ServicesPath, WellKnownFolders) {
  Path exe = Path::ExeDirectory();
  ASSERT_FALSE(exe.IsEmpty());
  EXPECT_TRUE(IsDirSep(exe.GetString().GetAt(exe.GetString().Length() - 1)));
  Path cwd = Path::CurrentDirectory();
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  // Equals forgives a trailing separator, which getcwd does not add.
  EXPECT_TRUE(cwd.Equals(Path(String::FromUtf8(buf))));

  char tmpl[] = "/tmp/mrv-path-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("TMPDIR", tmpl, 1);
  Path tmp = Path::GetTempDirectory();
  EXPECT_EQ(tmp.GetString(), String::FromUtf8(tmpl) + u"/");

  // Two temporary names are distinct, created empty, with the "w4" prefix.
  Path a = Path::MakeTempFileName(Path());
  Path b = Path::MakeTempFileName(tmp);
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_FALSE(a.Equals(b));
  EXPECT_EQ(a.GetDirectory(), tmp.GetString());
  EXPECT_EQ(a.GetBaseName().Left(2), u"w4");
  EXPECT_EQ(a.GetExtension(), u".tmp");
  struct stat st;
  ASSERT_EQ(stat(a.GetString().ToUtf8().GetChars(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // Both names exist as files, and rmdir below would fail on a directory that still holds them.
  unlink(a.GetString().ToUtf8().GetChars());
  unlink(b.GetString().ToUtf8().GetChars());

  // A folder that does not exist gives no name and a status error.
  Status::ClearError(true);
  EXPECT_TRUE(Path::MakeTempFileName(Path(u"/nonexistent-folder-mrv")).IsEmpty());
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  Status::ClearError(true);
  rmdir(tmpl);
  unsetenv("TMPDIR");
}

}  // namespace
