// The declaration object itself: which library reference it binds, values
// as the runtime holds them, and binding again after ~init.
#include <gtest/gtest.h>

#include <string>

#include "core/DT_Status.h"
#include "host/DT_WinCall.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

namespace {

// Calls a native function through a WinCall declared in repository XML. SetUp loads an application
// whose "join" names one library function for each of two targets, and Call passes the arguments
// and returns a Var with the return value under "result" and the arguments by parameter name under
// "args". The platform name picks the reference to bind, so a test sets g_platform, installs
// TestPlatform as the source of the name, and clears an earlier binding before it expects another
// choice.
String g_platform;
// Reads g_platform anew whenever it is asked, so a later change needs no second
// SetPlatformNameSource.
String TestPlatform() { return g_platform; }

class WinCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    Repository::Init();
    std::string lib = NATIVE_TEST_DIR;
    // "join" is declared for two targets: on WINCE it is nc_add instead.
    std::string xml =
        "<app-Application Name=\"W\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4C01\">"
        "<app-TypeDefinition Name=\"int\" simpleType=\"Int32\"/>"
        "<app-TypeDefinition Name=\"uint\" simpleType=\"UInt32\"/>"
        "<app-TypeDefinition Name=\"int64\" simpleType=\"Int64\"/>"
        "<app-WinCall Name=\"join\" returnTypeDef=\"int64\" GUID=\"6D1F0A2B3C4D4E5F8A9B0C1D2E3F4C02\">"
        "<app-DllReference target=\"WINCE\" dllname=\"" + lib + "/nativecalls.dll\" entrypoint=\"nc_add\"/>"
        "<app-DllReference target=\"WIN32\" dllname=\"" + lib + "/nativecalls.dll\" entrypoint=\"nc_join\"/>"
        "<app-Parameter name=\"high\" typedef=\"int\"/><app-Parameter name=\"low\" typedef=\"uint\"/>"
        "</app-WinCall></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->SetXmlText(String::FromUtf8(xml.c_str())));
    m_app = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    ASSERT_TRUE(m_app);
    m_call = DT_NEW WinCall();
    m_call->SetNode(m_app->FindByName(u"join", u"app-WinCall").Get());
    m_call->SetName(u"join");
  }
  void TearDown() override {
    // The name source is global and would otherwise carry over into the next test. The call and
    // the application node are let go before Repository::Term, and events end last, in the reverse
    // order of SetUp.
    SetPlatformNameSource(nullptr);
    m_call = nullptr;
    m_app = nullptr;
    Repository::Term();
    TermEvents();
    Status::ClearError(true);
  }

  // Arguments go by position, with empty names. The low half is a double because 4294967295 does
  // not fit an int32; the call converts it to the declared UInt32.
  Var Call(int32_t high, double low) {
    Var args;
    args.Coerce(VarTypeArray);
    args.AsArray()->Append(String()).SetInt32(high);
    args.AsArray()->Append(String()).SetDouble(low);
    Var result;
    m_call->Invoke(args, result);
    return result;
  }

  Ref<NodeId> m_app;
  Ref<WinCall> m_call;
};

TEST_F(WinCallTest, AnInt64ResultKeepsBothHalvesAndUInt32StaysUnsigned) {
  Var r = Call(7, 4294967295.0);
  ASSERT_TRUE(Status::IsOK()) << Status::GetErrorText().ToUtf8().GetChars();
  Var result = r.ElementByName(u"result");
  ASSERT_EQ(result.GetType(), VarTypeInt64);
  // The expected value is 34359738367. A low half widened with its sign would be -1 and turn the
  // whole result into -1.
  EXPECT_EQ(result.GetInt64(), (int64_t(7) << 32) | 0xFFFFFFFFll);
  Var low = r.ElementByName(u"args").ElementByName(u"low");
  EXPECT_EQ(low.GetType(), VarTypeUInt32);
  EXPECT_EQ(low.GetUInt32(), 0xFFFFFFFFu);
  EXPECT_TRUE(m_call->IsBound());
}

TEST_F(WinCallTest, TheReferenceOfTheRunningPlatformIsBound) {
  EXPECT_EQ(GetPlatformName(), String(u"WIN32"));
  g_platform = u"wince";  // compared without regard to case
  SetPlatformNameSource(TestPlatform);
  // The sum shows which function ran: nc_join would give 171798691842 for the same arguments.
  EXPECT_EQ(Call(40, 2).ElementByName(u"result").GetInt64(), 42);  // nc_add

  g_platform = u"PocketPC";
  // The call is still bound to the WINCE function, so the binding is dropped to make the next call
  // choose again.
  m_call->ClearBinding();
  EXPECT_FALSE(m_call->IsBound());
  // No reference names this target, so no function is called and the result stays uninitialized.
  Var none = Call(1, 2);
  EXPECT_EQ(none.GetType(), VarTypeUninit);
  EXPECT_EQ(Status::GetErrorId(), String(u"DT_ERR_BAD_DLL_REF"));
  EXPECT_EQ(Status::GetErrorText(),
            String(u"Unable to locate a suitable DLL reference for Windows Call 'join', target 'PocketPC'."));
}

}  // namespace
