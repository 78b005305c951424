// The global object's file and registry members as scripts call them, run by
// the morvane program: inspecting, reading, writing, streaming, deleting and
// renaming files, here and on the (simulated) device, and registry values.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ScriptRun.h"
#include "Shell.h"
#include "TestWait.h"
#include "system/DT_TextFile.h"

namespace {

// Each test has its own folder, which is the working folder of the scripts it runs. Relative paths
// in a script and paths under `root` in the test therefore name the same files.
class FileMembers : public testing::Test {
protected:
  void SetUp() override { root = MakeScratch(); }
  void TearDown() override { RemoveTree(root); }

  // Appends shutdown(0) so that the application ends by itself with code 0. Any other code fails
  // the test and shows the error output. The returned text has no carriage returns, which is why
  // the expected texts use plain line feeds.
  std::string Run(const std::string& script, const std::string& env = "") {
    ScriptRun run = RunScript(script + "\nshutdown(0);", root, env);
    EXPECT_EQ(run.code, 0) << run.err;
    return run.out;
  }
  std::string root;
};

// Prints the fields of getFileInfo that are set, in a fixed order.
const char* const kShowInfo = R"(
function show(info) {
  var names = ['name', 'dir', 'drive', 'ext', 'exists', 'isDir', 'isReadOnly', 'size', 'isLocked'];
  var parts = [];
  for (var i = 0; i < names.length; ++i)
    if (info[names[i]] !== undefined) parts.push(names[i] + '=' + info[names[i]]);
  if (info.modified !== undefined) parts.push('modified');
  cout.printLine(parts.join(' '));
}
)";

// Only the last dot starts the extension: missing.tar.gz becomes the name missing.tar and the
// extension .gz, and a folder name is split the same way. A missing path sets no fields beyond its
// parts and exists=false, and a locked file has isLocked in place of size and modified.
TEST_F(FileMembers, FileInfoOfAMissingPathAFolderALockedFileAndAFile) {
  WriteText(root + "/data/plain.txt", "12345");
  WriteText(root + "/data/held.bin", "abc");
  std::filesystem::create_directory(root + "/data/sub.d");
  // A child process holds the file with an exclusive lock.
  int ready[2];
  // The pipe tells the parent when the lock is held; without it the script could look at the file
  // too early.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open((root + "/data/held.bin").c_str(), O_RDONLY);
    // The lock lasts as long as the child keeps the file open, so the child sleeps in pause()
    // until it is killed.
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies early gives end of file at
  // once, not a wait for the full time limit.
  close(ready[1]);
  ready[1] = -1;
  char byte;
  if (testshell::ReadWithin(ready[0], &byte, 1, testwait::kEventSeconds) != 1) {
    // The child is ended before FAIL, because FAIL returns from the test and would leave it
    // sleeping.
    kill(child, SIGKILL);
    testshell::EndChild(child, nullptr);
    close(ready[0]);
    FAIL() << "the child never said it held the lock";
  }
  std::string out = Run(std::string(kShowInfo) +
                        "show(getFileInfo('data/missing.tar.gz'));\n"
                        "show(getFileInfo('data/sub.d'));\n"
                        "show(getFileInfo('data/held.bin'));\n"
                        "show(getFileInfo('data/plain.txt'));\n");
  // The lock has to outlive the script, so the child is killed only after Run has returned.
  kill(child, SIGKILL);
  testshell::EndChild(child, nullptr);
  close(ready[0]);
  EXPECT_EQ(out,
            "name=missing.tar dir=data/ drive= ext=.gz exists=false\n"
            "name=sub dir=data/ drive= ext=.d exists=true isDir=true isReadOnly=false\n"
            "name=held dir=data/ drive= ext=.bin exists=true isDir=false isReadOnly=false isLocked=true\n"
            "name=plain dir=data/ drive= ext=.txt exists=true isDir=false isReadOnly=false size=5 modified\n");
}

// The UTF-8 and the Latin-1 file give the same four characters. A UTF-16 file is not recognized
// here: its byte-order mark reads as 255 and 254, then comes 'a' (97), and the zero byte after it
// ends the text.
TEST_F(FileMembers, TextIsLoadedUpToItsFirstZeroByteAndAMissingFileIsAnError) {
  WriteText(root + "/utf8.txt", "gr\xC3\xBC\xC3\x9F");
  WriteText(root + "/latin1.txt", "gr\xFC\xDF");
  // The length is given because the text holds zero bytes. The literal is split after \xFE since
  // the 'a' would otherwise count as another hex digit of the escape.
  WriteText(root + "/utf16.txt", std::string("\xFF\xFE" "a\0b\0", 6));
  std::string out = Run(
      "function codes(t) { var c = []; for (var i = 0; i < t.length; ++i) c.push(t.charCodeAt(i)); return c.join(','); }\n"
      "cout.printLine(codes(loadFileAsText('utf8.txt')));\n"
      "cout.printLine(codes(loadFileAsText('latin1.txt')));\n"
      "cout.printLine(codes(loadFileAsText('utf16.txt')));\n"
      "try { loadFileAsText('missing.txt'); cout.printLine('loaded'); } catch (e) { cout.printLine(err.name); }\n");
  EXPECT_EQ(out, "103,114,252,223\n103,114,252,223\n255,254,97\nDT_ERR_FILE_NOT_FOUND\n");
}

// Plain ASCII is widened piece by piece as it is read; the first other byte,
// wherever it lies, sends the whole file through the decoder.
TEST_F(FileMembers, TextIsReadTheSameWhereverItsFirstNonAsciiOrZeroByteLies) {
  const std::string ascii(200000, 'q');
  // The two bytes of the UTF-8 letter become one character, so that text has 100002 characters
  // from 100003 bytes. A lone 0xFF makes the file invalid as UTF-8, and the byte becomes the
  // character of the same value. In the zero byte case the 0xFF lies behind the end of the text
  // and changes nothing.
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"ascii over several pieces", ascii, std::u16string(ascii.begin(), ascii.end())},
      {"empty", "", u""},
      {"utf-8 after the first piece", ascii.substr(0, 100000) + "\xC3\xA9z",
       std::u16string(100000, u'q') + u"\u00e9z"},
      {"not utf-8 after the first piece", ascii.substr(0, 100000) + "\xFFz", std::u16string(100000, u'q') + u"\u00ffz"},
      {"a zero byte in the second piece", ascii.substr(0, 70000) + std::string("\0\xFF", 2),
       std::u16string(70000, u'q')},
      {"a byte-order mark", "\xEF\xBB\xBFok", u"ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(root + "/t.txt", c.bytes);
    // Starts with other content, so the empty file also shows that the old text is replaced.
    String text(u"old");
    ASSERT_TRUE(LoadFileAsText(String::FromUtf8((root + "/t.txt").c_str()), text));
    ASSERT_EQ(text.Length(), int(c.expected.size()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
    EXPECT_TRUE(std::u16string(text.GetWChars(), size_t(text.Length())) == c.expected);
  }
  // A file whose size says 0 but that has content (the kernel's files).
  String status;
  ASSERT_TRUE(LoadFileAsText(u"/proc/self/status", status));
  EXPECT_EQ(status.Left(5), String(u"Name:"));
}

// A large file is read piece by piece; wherever its first zero or non-ASCII
// byte lies (early, late, on a page or piece boundary), it reads as if it
// were decoded as a whole.
TEST_F(FileMembers, ALargeFileReadsTheSameAsASmallOne) {
  const size_t size = 5 * 1024 * 1024 + 123;
  // Integer division rounds down to a whole page: 5243003 / 2 = 2621501, / 4096 = 640, * 4096 =
  // 2621440. That is also 10 * 256 KiB, so the offset meet + 256 * 1024 below is a multiple of 256
  // KiB as well.
  const size_t meet = size / 2 / 4096 * 4096;  // a page boundary halfway
  std::string pattern;
  // The bytes run from '!' (33) to 'y' (121), so the pattern has no zero and no non-ASCII byte of
  // its own. Its period of 89 does not divide any power of two, so a piece moved by whole pages
  // does not match by chance.
  for (size_t i = 0; i < size; ++i)
    pattern += char('!' + i % 89);  // a pattern, so that a misplaced piece shows
  // Widens byte by byte, which is right for ASCII only, as char may be signed. It is therefore
  // given just parts of the pattern, and the other characters are written out in the expected
  // texts.
  auto wide = [](const std::string& bytes) { return std::u16string(bytes.begin(), bytes.end()); };
  // Overwrites bytes in a copy, so the file keeps its size and the offsets in the cases stay
  // valid.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string copy = pattern;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // In "utf-8 late" two bytes are replaced and become one character, so the pattern goes on at
  // meet + 1002 and the text is one character shorter than the file. In the last two cases the
  // order counts: a zero at 17 ends the text there whatever follows, while a 0xFF at 17 becomes
  // one character and the text runs on to the zero at meet + 9, giving 2621449 characters.
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"plain ascii", pattern, wide(pattern)},
      {"utf-8 late", with(meet + 1000, "\xC3\xA9"),
       wide(pattern.substr(0, meet + 1000)) + u"\u00e9" + wide(pattern.substr(meet + 1002))},
      {"not utf-8 on a page boundary", with(meet, "\xFF"),
       wide(pattern.substr(0, meet)) + u"\u00ff" + wide(pattern.substr(meet + 1))},
      {"not utf-8 on a piece boundary", with(meet + 256 * 1024, "\xFF"),
       wide(pattern.substr(0, meet + 256 * 1024)) + u"\u00ff" + wide(pattern.substr(meet + 256 * 1024 + 1))},
      {"a zero late", with(meet + 5, std::string(1, '\0')), wide(pattern.substr(0, meet + 5))},
      {"an early zero before a late non-utf-8 byte", with(meet + 9, "\xFF").replace(17, 1, 1, '\0'),
       wide(pattern.substr(0, 17))},
      {"an early non-utf-8 byte before a late zero", with(meet + 9, std::string(1, '\0')).replace(17, 1, "\xFF"),
       wide(pattern.substr(0, 17)) + u"\u00ff" + wide(pattern.substr(18, meet + 9 - 18))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(root + "/big.txt", c.bytes);
    String text;
    ASSERT_TRUE(LoadFileAsText(String::FromUtf8((root + "/big.txt").c_str()), text));
    ASSERT_EQ(text.Length(), int(c.expected.size()));
    EXPECT_TRUE(std::u16string(text.GetWChars(), size_t(text.Length())) == c.expected);
  }
}

// A file that grows while it is read: the text is what it held when opened,
// followed by some of what was added since, never anything else.
TEST_F(FileMembers, AFileThatGrowsWhileItIsReadGivesItsFrontAndSomeOfTheRest) {
  const std::string path = root + "/growing.txt";
  // The front is all 'f' and the added part all 'g', so the checks can tell where one ends and the
  // other begins.
  const std::string front(5 * 1024 * 1024, 'f');
  // How far the writer gets during the read depends on timing, so this is tried three times.
  // WriteText cuts the file back to the front each round.
  for (int round = 0; round < 3; ++round) {
    WriteText(path, front);
    std::atomic<bool> done{false};
    // Appends at most 64 blocks of 64 KiB, 4 MiB in all, and stops early once the read is over.
    // Each block is flushed so that the reader can meet it while it is still reading.
    std::thread writer([&] {
      FILE* out = fopen(path.c_str(), "ab");
      std::string more(64 * 1024, 'g');
      for (int i = 0; i < 64 && !done.load() && out; ++i) {
        fwrite(more.data(), 1, more.size(), out);
        fflush(out);
      }
      if (out)
        fclose(out);
    });
    String text;
    bool loaded = LoadFileAsText(String::FromUtf8(path.c_str()), text);
    // The writer is stopped and joined before the first ASSERT: a failing one returns from the
    // test, and destroying a thread that is still joinable ends the program.
    done = true;
    writer.join();
    ASSERT_TRUE(loaded);
    ASSERT_GE(text.Length(), int(front.size()));
    std::u16string got(text.GetWChars(), size_t(text.Length()));
    // If nothing was added there is no other character to find, hence npos; otherwise the first
    // one has to stand exactly where the front ended.
    EXPECT_EQ(got.find_first_not_of(u'f'), front.size() == got.size() ? std::u16string::npos : front.size());
    EXPECT_EQ(got.find_first_not_of(u'g', front.size()), std::u16string::npos);
  }
}

TEST_F(FileMembers, SavedTextMakesItsFoldersAndIsUtf8ThatPythonReads) {
  WriteText(root + "/old/keep.txt", "old content that is longer");
  std::string out = Run("saveTextAsFile('new/deeper/t.txt', 'gr\\u00fc\\u00df \\u20ac\\ud83d\\ude00');\n"
                        "saveTextAsFile('old/keep.txt', 'short');\n"
                        "cout.printLine('saved');\n");
  EXPECT_EQ(out, "saved\n");
  EXPECT_EQ(testshell::ShellOutput("python3 -c \"import sys; t = open(sys.argv[1], encoding='utf-8').read(); "
                                   "print(' '.join('%x' % ord(c) for c in t))\" '" +
                                   root + "/new/deeper/t.txt'"),
            "67 72 fc df 20 20ac 1f600\n");
  EXPECT_EQ(ReadText(root + "/old/keep.txt"), "short");
  // Nothing but the two files is left beside them (no temporaries).
  int entries = 0;
  // Folders are passed over, as is_regular_file adds 0 for them. The document and the outputs of
  // the run lie in a scratch folder elsewhere and do not count.
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    entries += e.is_regular_file();
  EXPECT_EQ(entries, 2);
}

// The file begins with a UTF-16 byte-order mark. Reading its one line leaves the stream at the
// end, so printLine adds "ok" there as UTF-16 with a carriage return and a line feed: 8 bytes
// more, 16 in all, and no second mark.
TEST_F(FileMembers, AStreamOfAUtf16FileReadsAndWritesUtf16AndReadCreatesAMissingFile) {
  WriteText(root + "/wide.txt", std::string("\xFF\xFE" "h\0i\0\n\0", 8));
  std::string out = Run("var s = openFileAsStream('wide.txt');\n"
                        "cout.printLine(s.readLine().replace(/\\r|\\ufeff/g, ''));\n"
                        "s.printLine('ok');\n"
                        "var r = openFileAsStream('made.txt', 'read');\n"
                        "cout.printLine(r.length);\n");
  EXPECT_EQ(out, "hi\n0\n");
  EXPECT_EQ(ReadText(root + "/wide.txt"), std::string("\xFF\xFE" "h\0i\0\n\0o\0k\0\r\0\n\0", 16));
  EXPECT_TRUE(std::filesystem::exists(root + "/made.txt"));
}

TEST_F(FileMembers, DeleteAndRenameFailuresNameTheirCalls) {
  WriteText(root + "/a.txt", "a");
  WriteText(root + "/b.txt", "b");
  WriteText(root + "/full/x.txt", "x");
  // The second line of the error's short description names the failed call, and 183 is printed
  // only when the text contains that code. The folder is refused because it still holds x.txt. The
  // refused rename leaves a.txt in place, which the next rename needs, and b.txt with its own
  // content.
  std::string out = Run(
      "function attempt(what, f) {\n"
      "  try { f(); cout.printLine(what + ' done'); }\n"
      "  catch (e) { var t = err.shortDescription; cout.printLine(what + ' ' + err.name + ' ' + t.split('\\n')[1] + "
      "(t.indexOf('(183)') >= 0 ? ' 183' : '')); }\n"
      "}\n"
      "attempt('delete missing', function () { deleteFile('none.txt'); });\n"
      "attempt('delete folder', function () { deleteFolder('full'); });\n"
      "attempt('rename onto', function () { renameFile('a.txt', 'b.txt'); });\n"
      "attempt('rename', function () { renameFile('a.txt', 'c.txt'); });\n"
      "attempt('delete', function () { deleteFile('c.txt'); });\n");
  EXPECT_EQ(out,
            "delete missing DT_ERR_WIN32_GENERAL DeleteFileW\n"
            "delete folder DT_ERR_WIN32_GENERAL RemoveDirectoryW\n"
            "rename onto DT_ERR_WIN32_GENERAL renameFile 183\n"
            "rename done\n"
            "delete done\n");
  EXPECT_EQ(ReadText(root + "/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(root + "/c.txt"));
}

// A plain rename cannot cross file systems, so the content has to be copied and the source
// removed; the test checks both ends.
TEST_F(FileMembers, RenameMovesAFileToAnotherFileSystem) {
  // /dev/shm is a memory file system, apart from the temporary folder's.
  std::string other = "/dev/shm/mrv_rename_" + std::to_string(getpid());
  WriteText(root + "/moved.txt", "content");
  std::string out = Run("renameFile('moved.txt', '" + other + "'); cout.printLine('moved');");
  EXPECT_EQ(out, "moved\n");
  EXPECT_EQ(ReadText(other), "content");
  EXPECT_FALSE(std::filesystem::exists(root + "/moved.txt"));
  // This file lies outside `root`, so TearDown would not remove it.
  std::filesystem::remove(other);
}

// The last argument `true` sends a call to the device, whose root is a folder given by the
// environment: \Windows\a.txt is device/Windows/a.txt here. After the delete the name parts are
// still filled in, because they come from the path and not from the file.
TEST_F(FileMembers, FilesOnTheDevice) {
  std::string device = root + "/device";
  WriteText(device + "/Windows/a.txt", "device text");
  std::string env = "MORVANE_DEVICE_ROOT='" + device + "'";
  std::string out = Run(std::string(kShowInfo) +
                        "show(getFileInfo('\\\\Windows\\\\a.txt', true));\n"
                        "deleteFile('\\\\Windows\\\\a.txt', true);\n"
                        "show(getFileInfo('\\\\Windows\\\\a.txt', true));\n"
                        "try { deleteFolder('\\\\nothing', true); } catch (e) { cout.printLine(err.shortDescription.split('\\n')[1]); }\n",
                        env);
  EXPECT_EQ(out,
            "name=a dir=\\Windows\\ drive= ext=.txt exists=true isDir=false isReadOnly=false size=11 modified\n"
            "name=a dir=\\Windows\\ drive= ext=.txt exists=false\n"
            "CeRemoveDirectory\n");
}

// The kind of the script value decides how it is stored, and each comes back as the same kind.
// Text with a %NAME% in it is returned with the variable filled in, here from the environment of
// the run. Asking for a value under a missing key gives the fallback but leaves the key path
// behind, hence the count of 1 afterwards; Deeper is then deleted before its parent.
TEST_F(FileMembers, RegistryValuesOfEveryTypeComeBack) {
  std::string env = "MORVANE_REGISTRY_USER='" + root + "/user.reg' MRV_GLOBAL_X=expanded";
  std::string out = Run(
      "var key = 'HKEY_CURRENT_USER\\\\Software\\\\GlobalTest';\n"
      "var values = {text: 'gr\\u00fc\\u00df', number: 1234567, list: ['a', 'b c'], bytes: [1, 2, 255], "
      "expand: '%MRV_GLOBAL_X%!'};\n"
      "for (var name in values) setRegistryValue(key, name, values[name]);\n"
      "for (var name in values) cout.printLine(name + ' ' + JSON.stringify(getRegistryValue(key, name)));\n"
      "cout.printLine(getRegistryValue(key + '\\\\Missing\\\\Deeper', 'none', 'fallback'));\n"
      "cout.printLine(getRegistrySubKeyCount(key) + ' ' + getRegistrySubKeyName(key, 0));\n"
      "deleteRegistryKey(key + '\\\\Missing\\\\Deeper');\n"
      "deleteRegistryKey(key + '\\\\Missing');\n"
      "cout.printLine(getRegistrySubKeyCount(key));\n",
      env);
  EXPECT_EQ(out,
            "text \"gr\xC3\xBC\xC3\x9F\"\nnumber 1234567\nlist [\"a\",\"b c\"]\nbytes [1,2,255]\nexpand \"expanded!\"\n"
            "fallback\n1 Missing\n0\n");
}

// Whole numbers from -2^31 to 2^32-1 are stored as DWORDs, larger ones as
// QWORDs; every one reads back as the number written (a fraction dropped).
// A key path that does not start with a root name holds no value: the default.
TEST_F(FileMembers, RegistryNumbersKeepTheirValue) {
  std::string env = "MORVANE_REGISTRY_USER='" + root + "/user.reg'";
  // Each case is stored under 'n' and its index, which the check of the store below relies on. The
  // cases sit on both sides of the 32-bit limits, and the largest is 2^53.
  std::string out = Run(
      "var key = 'HKEY_CURRENT_USER\\\\Software\\\\Numbers';\n"
      "var cases = [2147483647, 2147483648, 4294967295, 4294967296, 8589934592, -1, -2147483648, -2147483649,\n"
      "             2.7, -1099511627776, 9007199254740992];\n"
      "for (var i = 0; i < cases.length; i++) {\n"
      "  setRegistryValue(key, 'n' + i, cases[i]);\n"
      "  var back = getRegistryValue(key, 'n' + i);\n"
      "  cout.printLine(cases[i] + ' ' + typeof back + ' ' + back);\n"
      "}\n"
      "cout.printLine(getRegistryValue('HKLM\\\\Software', 'x', 'fallback'), getRegistryValue('Software\\\\Numbers', 'n0', 7));\n",
      env);
  EXPECT_EQ(out,
            "2147483647 number 2147483647\n"
            "2147483648 number 2147483648\n"
            "4294967295 number 4294967295\n"
            "4294967296 number 4294967296\n"
            "8589934592 number 8589934592\n"
            // Negative numbers within 32 bits are DWORDs of their 32 bits.
            "-1 number 4294967295\n"
            "-2147483648 number 2147483648\n"
            "-2147483649 number -2147483649\n"
            "2.7 number 2\n"
            "-1099511627776 number -1099511627776\n"
            "9007199254740992 number 9007199254740992\n"
            "fallback 7\n");
  // The store's lines: value name, registry type (4 DWORD, 11 QWORD), bytes.
  std::string store = ReadText(root + "/user.reg");
  // The bytes are little-endian: 2147483647 is 7fffffff and is stored as ffffff7f, and 4294967296
  // needs a ninth hex digit, so it takes eight bytes with the 01 in the fifth. The value n7,
  // -2147483649, is just below the 32-bit range and is stored as a signed QWORD, which is why it
  // comes back negative while -1 does not.
  for (const char* line : {"V n0 4 ffffff7f\n", "V n1 4 00000080\n", "V n2 4 ffffffff\n", "V n3 11 0000000001000000\n",
                           "V n4 11 0000000002000000\n", "V n5 4 ffffffff\n", "V n7 11 ffffff7fffffffff\n",
                           "V n8 4 02000000\n"})
    EXPECT_NE(store.find(line), std::string::npos) << line << store;
}

}  // namespace
