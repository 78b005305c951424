// The automation object model and class registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/registry/Registry.h"

namespace {

using namespace plat;

int g_live = 0;

// A counter object: property "Value", method "Add" (one number), and a
// method "Fail" that sets the thread's error info.
class Counter : public AutoObject {
public:
  Counter() { g_live++; }
  ~Counter() override { g_live--; }
  const char16_t* ClassName() const override { return u"Test.Counter"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    std::u16string n = name;
    if (n == u"Value" && kind == AI_PROPERTYGET) {
      if (result)
        result->SetI4(m_value);
      return AR_OK;
    }
    if (n == u"Value" && kind == AI_PROPERTYPUT) {
      if (argc != 1)
        return AR_BADPARAMCOUNT;
      m_value = args[argc - 1].I4();
      return AR_OK;
    }
    if (n == u"Add" && kind == AI_METHOD) {
      if (argc != 1)
        return AR_BADPARAMCOUNT;
      double d;
      if (!args[0].ToDouble(&d))
        return AR_TYPEMISMATCH;
      m_value += (int32_t)d;
      if (result)
        result->SetI4(m_value);
      return AR_OK;
    }
    if (n == u"Fail") {
      SetAutoErrorInfo({u"Test.Counter", u"it failed", AR_FAIL});
      return AR_EXCEPTION;
    }
    return AR_UNKNOWNNAME;
  }

private:
  int32_t m_value = 0;
};

AutoObject* MakeCounter() { return new Counter; }

TEST(ServicesAutomation, ClassIdTextRoundTrip) {
  ClassId id;
  ASSERT_TRUE(ParseClassId(u"{00020400-0000-0000-c000-000000000046}", &id));
  EXPECT_EQ(id.bytes[0], 0x00);
  EXPECT_EQ(id.bytes[1], 0x04);
  EXPECT_EQ(id.bytes[2], 0x02);
  EXPECT_EQ(id.bytes[8], 0xC0);
  EXPECT_EQ(FormatClassId(id), u"{00020400-0000-0000-C000-000000000046}");
  ClassId bare;
  ASSERT_TRUE(ParseClassId(u"00020400-0000-0000-C000-000000000046", &bare));
  EXPECT_TRUE(bare == id);
  for (const char16_t* bad : {u"", u"{00020400-0000-0000-C000-000000000046", u"00020400-0000-0000-C000-00000000004",
                              u"00020400-0000-0000-C000-0000000000467", u"0002040X-0000-0000-C000-000000000046"})
    EXPECT_FALSE(ParseClassId(bad, &bare));
}

TEST(ServicesAutomation, RegisteredClassIsCreatedAndInvokedByName) {
  ClassId id;
  ASSERT_TRUE(ParseClassId(u"{6B9C1A50-1111-4C2B-9F00-0000000000A1}", &id));
  ASSERT_TRUE(RegisterAutoClass(u"Test.Counter", id, MakeCounter));
  EXPECT_FALSE(RegisterAutoClass(u"test.counter", id, MakeCounter));  // taken

  ClassId found;
  ASSERT_EQ(ClassIdFromProgId(u"TEST.COUNTER", &found), AR_OK);
  EXPECT_TRUE(found == id);

  AutoObject* obj = nullptr;
  EXPECT_EQ(CreateAutoObject(id, AC_LOCAL_SERVER, &obj), AR_CLASSNOTREG);
  ASSERT_EQ(CreateAutoObject(id, AC_ALL, &obj), AR_OK);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(obj->RefCount(), 1u);

  AutoValue arg, result;
  arg.SetR8(41.0);
  ASSERT_EQ(obj->Invoke(u"Add", AI_METHOD, &arg, 1, &result), AR_OK);
  EXPECT_EQ(result.I4(), 41);
  arg.SetI4(7);
  ASSERT_EQ(obj->Invoke(u"Value", AI_PROPERTYPUT, &arg, 1, nullptr), AR_OK);
  ASSERT_TRUE(obj->GetPropertyByName(u"Value", &result));
  EXPECT_EQ(result.I4(), 7);
  EXPECT_FALSE(obj->GetPropertyByName(u"Missing", &result));
  EXPECT_EQ(obj->Invoke(u"Missing", AI_METHOD, nullptr, 0, nullptr), AR_UNKNOWNNAME);

  // A failing member leaves its error info for the caller to take once.
  ClearAutoErrorInfo();
  EXPECT_EQ(obj->Invoke(u"Fail", AI_METHOD, nullptr, 0, nullptr), AR_EXCEPTION);
  AutoErrorInfo info;
  ASSERT_TRUE(TakeAutoErrorInfo(&info));
  EXPECT_EQ(info.description, u"it failed");
  EXPECT_FALSE(TakeAutoErrorInfo(&info));

  // A value holding the object keeps it alive.
  {
    AutoValue held;
    held.SetDispatch(obj);
    EXPECT_EQ(obj->RefCount(), 2u);
  }
  EXPECT_EQ(obj->RefCount(), 1u);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_live, 0);
  UnregisterAutoClass(id);
  EXPECT_EQ(ClassIdFromProgId(u"Test.Counter", &found), AR_CLASSNOTREG);
}

TEST(ServicesAutomation, UnknownClassesAndBrokenPlugins) {
  char tmpl[] = "/tmp/mrv-auto-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  setenv("MORVANE_REGISTRY_MACHINE", (dir + "/registry.dat").c_str(), 1);

  ClassId id;
  ASSERT_TRUE(ParseClassId(u"{6B9C1A50-2222-4C2B-9F00-0000000000B2}", &id));
  AutoObject* obj = reinterpret_cast<AutoObject*>(1);
  EXPECT_EQ(CreateAutoObject(id, AC_ALL, &obj), AR_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);
  ClassId found;
  EXPECT_EQ(ClassIdFromProgId(u"No.Such.Class", &found), AR_CLASSNOTREG);

  // A class listed in the store whose library lacks the entry point fails
  // without creating anything; the ProgID resolves through the store.
  auto setDefault = [](const std::u16string& path, const std::u16string& text) {
    reg::Key* key = nullptr;
    ASSERT_EQ(reg::OpenKey(reg::Root::ClassesRoot, path, true, &key), 0);
    reg::Value v;
    v.type = reg::TypeSz;
    for (char16_t c : text) {
      v.data.push_back((uint8_t)c);
      v.data.push_back((uint8_t)(c >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    ASSERT_EQ(reg::SetValue(key, u"", v), 0);
    reg::CloseKey(key);
  };
  setDefault(u"Plug.In\\CLSID", FormatClassId(id));
  setDefault(u"CLSID\\" + FormatClassId(id) + u"\\InprocServer32", u"libm.so.6");
  ASSERT_EQ(ClassIdFromProgId(u"plug.in", &found), AR_OK);
  EXPECT_TRUE(found == id);
  EXPECT_EQ(CreateAutoObject(id, AC_ALL, &obj), AR_FAIL);
  EXPECT_EQ(obj, nullptr);

  unsetenv("MORVANE_REGISTRY_MACHINE");
  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
