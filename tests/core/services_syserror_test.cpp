// System error texts, library binding and automation object creation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/DT_Status.h"
#include "system/DT_COM.h"
#include "system/DT_Library.h"
#include "system/DT_Path.h"
#include "system/DT_SysError.h"

namespace {

// Checks how system errors become codes, texts and Status records, how LoadDllFunction finds
// functions in shared libraries, and how ComPtr counts references. An errno value is mapped to a
// system code, the code to a one-line text, and the reporting functions put both into the Status
// error together with the name of the failed call. errno, the last system code and Status all
// outlast a single call, so the tests set or clear them before the step that depends on them.
TEST(ServicesSysError, ErrnoMapsToSystemCodes) {
  // EACCES and EPERM share code 5, so the mapping cannot be reversed. An errno without an
  // equivalent keeps its number with bit 29 set: EXDEV is 18 on Linux and becomes 0x20000012,
  // which cannot be mistaken for system code 18.
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {
      {0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EBADF, 6}, {EWOULDBLOCK, 32},
      {EEXIST, 183}, {ENOSPC, 112}, {ENOTEMPTY, 145}, {EINVAL, 87},
      {EXDEV, 0x20000000u | EXDEV},  // no equivalent: keeps its own number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrnoToSystemCode(c.err), c.code) << c.err;
    SetLastSystemError(c.code);
    EXPECT_EQ(GetLastSystemError(), c.code);
  }
}

TEST(ServicesSysError, MessageTextsAreOneLine) {
  EXPECT_EQ(SystemMessageText(5), u"Permission denied");
  EXPECT_EQ(SystemMessageText(2), u"No such file or directory");
  // A plain 18 is the system code for the end of a file listing. The next line has the same low
  // number with the flag bit, and there it stands for the errno EXDEV.
  EXPECT_EQ(SystemMessageText(18), u"There are no more files.");
  EXPECT_EQ(SystemMessageText(0x20000000u | EXDEV), u"Invalid cross-device link");
  EXPECT_EQ(SystemMessageText(987654), u"system error #987654");
  for (uint32_t code : {2u, 5u, 32u, 183u, 259u})
    EXPECT_FALSE(SystemMessageText(code).FindChar(u'\n'));
}

TEST(ServicesSysError, ReportLastError) {
  Status::ClearError(true);
  errno = 0;
  EXPECT_FALSE(ReportLastError(u"Nothing"));
  EXPECT_TRUE(Status::IsOK());
  errno = ENOENT;  // end of an enumeration is no failure
  // ENOENT alone would be reported as code 2, as the next step shows; the stored "no more files"
  // code is what makes this a normal end.
  SetLastSystemError(SYSERR_NO_MORE_FILES);
  EXPECT_FALSE(ReportLastError(u"FindNextFile"));
  EXPECT_TRUE(Status::IsOK());

  // A missing file is reported, so that a caller testing the status sees it.
  errno = ENOENT;
  // Code 2 is reported here, so the "no more files" code stored for the previous call no longer
  // counts.
  EXPECT_TRUE(ReportLastError(u"CreateFile(/x)"));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_WIN32_GENERAL");
  EXPECT_EQ(Status::GetErrorText(),
            u"Windows error calling function:\nCreateFile(/x)\nError: No such file or directory(2)\n");
  Status::ClearError(true);

  errno = EACCES;
  EXPECT_TRUE(ReportLastError(u"ReadFile"));
  EXPECT_EQ(Status::GetErrorText(), u"Windows error calling function:\nReadFile\nError: Permission denied(5)\n");
  // The error value is 1 and not the system code; the 5 appears only in the text.
  EXPECT_EQ(Status::GetErrorValue(), 1);
  Status::ClearError(true);

  // An explicit code of 0 is still recorded as an error, whereas ReportLastError treats an errno
  // of 0 as nothing to report.
  ReportErrorCode(u"CreateDirectory", 0);
  EXPECT_EQ(Status::GetErrorText(), u"Windows error calling function:\nCreateDirectory\nError: (unknown error)(0)\n");
  Status::ClearError(true);

  // With no device connection library the loader's error stays in the status.
  errno = EACCES;
  // False comes with an error in the status here, so the result alone does not tell a caller that
  // nothing went wrong.
  EXPECT_FALSE(ReportLastError(u"CeReadFile", true));
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_NO_DLL");
  Status::ClearError(true);
}

// Copies a system library beside the test program under a driver's name.
class DriverLibrary {
public:
  explicit DriverLibrary(const char* soName) {
    std::string dir = Path::ExeDirectory().GetString().ToUtf8().GetChars();
    // The two parts are joined without a separator, so the directory text must already end in one.
    m_path = dir + soName;
    // The maths library exports cos and sin, which the tests then look up under the driver names.
    std::ifstream in("/lib/x86_64-linux-gnu/libm.so.6", std::ios::binary);
    std::ofstream out(m_path, std::ios::binary);
    // Both streams close when the constructor returns, so the copy is fully written before a test
    // loads it.
    out << in.rdbuf();
  }
  // Removing the name does not disturb a library that is already loaded; Linux keeps the file's
  // content while it is mapped.
  ~DriverLibrary() { unlink(m_path.c_str()); }
  bool Ok() const { return access(m_path.c_str(), R_OK) == 0; }

private:
  std::string m_path;
};

TEST(ServicesLibrary, DriverTableLoadsOnceOthersEveryTime) {
  // "itcscan.dll" is looked up as "libitcscan.so", so the copies carry the translated names. They
  // must exist before the first lookup.
  DriverLibrary table("libitcscan.so");
  DriverLibrary other("libmrvtestdriver.so");
  ASSERT_TRUE(table.Ok());
  ASSERT_TRUE(other.Ok());

  EXPECT_NE(LoadDllFunction(u"itcscan.dll", u"cos"), nullptr);
  EXPECT_NE(LoadDllFunction(u"ITCSCAN.DLL", u"sin"), nullptr);
  // Two lookups that differ in case share one load. The other driver below is loaded again for
  // each lookup and so reaches 2.
  EXPECT_EQ(GetDllLoadCount(u"itcscan.dll"), 1);
  EXPECT_TRUE(Status::IsOK());

  EXPECT_NE(LoadDllFunction(u"mrvtestdriver.dll", u"cos"), nullptr);
  EXPECT_NE(LoadDllFunction(u"mrvtestdriver.dll", u"sin"), nullptr);
  EXPECT_EQ(GetDllLoadCount(u"mrvtestdriver.dll"), 2);

  // A name that is not "x.dll" is used as it stands.
  EXPECT_NE(LoadDllFunction(u"libm.so.6", u"floor"), nullptr);
}

TEST(ServicesLibrary, Failures) {
  Status::ClearError(true);
  // A null function or library name gives null and records nothing.
  EXPECT_EQ(LoadDllFunction(u"libm.so.6", nullptr), nullptr);
  EXPECT_EQ(LoadDllFunction(nullptr, u"cos"), nullptr);
  EXPECT_TRUE(Status::IsOK());

  EXPECT_EQ(LoadDllFunction(u"libm.so.6", u"NoSuchFunction"), nullptr);
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_NO_DLL_FUNC");
  EXPECT_EQ(Status::GetErrorText(), u"Unable to find function 'NoSuchFunction' in DLL 'libm.so.6'");

  // The status still holds the previous error, so this also checks that a new failure replaces it.
  EXPECT_EQ(LoadDllFunction(u"nosuchlib.dll", u"F"), nullptr);
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_NO_DLL");
  EXPECT_EQ(Status::GetErrorText(), u"Unable to load DLL 'nosuchlib.dll' while searching for function 'F'");

  // A later success starts with a clear status.
  EXPECT_NE(LoadDllFunction(u"libm.so.6", u"cos"), nullptr);
  EXPECT_TRUE(Status::IsOK());

  ReportMissingDllFunction(u"a.dll", u"F");
  EXPECT_EQ(Status::GetErrorText(), u"Unable to find function 'F' in DLL 'a.dll'");
  Status::ClearError(true);
}

// The smallest object that can be created and counted; Invoke answers every name as unknown.
class Probe : public plat::AutoObject {
public:
  const char16_t* ClassName() const override { return u"Probe"; }
  int32_t Invoke(const char16_t*, uint32_t, const plat::AutoValue*, size_t, plat::AutoValue*) override {
    return plat::AR_UNKNOWNNAME;
  }
};

TEST(ServicesCom, CreateAndHold) {
  plat::ClassId id;
  ASSERT_TRUE(plat::ParseClassId(u"{6B9C1A50-3333-4C2B-9F00-0000000000C3}", &id));
  // Starts as a non-null dummy, so the null check below proves that a failed creation writes the
  // output.
  plat::AutoObject* obj = reinterpret_cast<plat::AutoObject*>(1);
  Status::ClearError(true);
  EXPECT_FALSE(CreateDispatchObject(id, &obj));
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Status::GetErrorId(), u"DT_ERR_COM_METHOD_FAILED");
  EXPECT_EQ(Status::GetErrorText(), u"The method 'CoCreateInstance' failed, OLE HR=0x80040154 'instantiate object'");
  // The HRESULT has its top bit set and is negative as a signed value, hence the cast.
  EXPECT_EQ((uint32_t)Status::GetErrorValue(), 0x80040154u);
  Status::ClearError(true);

  ASSERT_TRUE(plat::RegisterAutoClass(u"Test.Probe", id, [] { return static_cast<plat::AutoObject*>(new Probe); }));
  ASSERT_TRUE(CreateDispatchObject(id, &obj));
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(Status::IsOK());

  ComPtr held;
  // Attach takes over the reference that creation returned, so the count stays at 1. The copy
  // below adds its own and gives it back when its scope ends.
  held.Attach(obj);
  EXPECT_EQ(obj->RefCount(), 1u);
  {
    ComPtr copy(held);
    EXPECT_EQ(obj->RefCount(), 2u);
    copy.Assign(obj);  // the same pointer: nothing changes
    EXPECT_EQ(obj->RefCount(), 2u);
  }
  EXPECT_EQ(obj->RefCount(), 1u);

  ComPtr queried;
  queried.QueryDispatch(obj);
  EXPECT_EQ(queried.Get(), obj);
  EXPECT_EQ(obj->RefCount(), 2u);
  queried.QueryDispatch(nullptr);
  EXPECT_FALSE(queried.Exists());
  EXPECT_EQ(held->ClassName(), std::u16string(u"Probe"));
  // This gives up the last reference, so obj must not be used afterwards.
  held.Release();
  plat::UnregisterAutoClass(id);
}

TEST(ServicesComDeathTest, EmptyPointerIsFatal) {
  ComPtr empty;
  // The check runs in a child process, which must exit with code 1 when an empty pointer is used;
  // the empty pattern accepts whatever it prints.
  EXPECT_EXIT((void)empty->ClassName(), testing::ExitedWithCode(1), "");
}

}  // namespace
