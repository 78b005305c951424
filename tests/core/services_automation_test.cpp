// The automation object model and class registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/automation/AutoConnectionPointContainer.h"
#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/registry/Registry.h"

#include "Shell.h"
namespace {

using namespace plat;

// Exercises the automation layer through two small objects built here, one that answers named
// calls and one that receives events. The class tests go from id text to registration, creation by
// id and calls by name, then to a class known from the store alone. The event tests connect sinks
// to a point, fire through its container and disconnect by cookie. Both objects count themselves
// in this global on construction and destruction, so reference counting shows as a number. A test
// that leaks an object upsets the exact counts of those after it.
int g_live = 0;

// A counter object: property "Value", method "Add" (one number), and a
// method "Fail" that sets the thread's error info.
class Counter : public AutoObject {
public:
  Counter() { g_live++; }
  ~Counter() override { g_live--; }
  const char16_t* ClassName() const override { return u"Test.Counter"; }
  // Tries each name and kind pair in turn and falls through to AR_UNKNOWNNAME, so reading "Value"
  // with AI_METHOD is as unknown as a missing name. The argument count and type are checked before
  // m_value changes, which leaves a refused call without effect. A null result is accepted.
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
      // The cast drops the fraction towards zero: 41.0 adds 41, and 2.9 would add 2.
      m_value += (int32_t)d;
      if (result)
        result->SetI4(m_value);
      return AR_OK;
    }
    // Matches whatever the kind. The error info is set before AR_EXCEPTION is returned, so the
    // caller can take the details afterwards.
    if (n == u"Fail") {
      SetAutoErrorInfo({u"Test.Counter", u"it failed", AR_FAIL});
      return AR_EXCEPTION;
    }
    return AR_UNKNOWNNAME;
  }

private:
  int32_t m_value = 0;
};

// The new object starts with one reference, which passes to whoever asked for it; the registration
// test sees a count of 1 after CreateAutoObject.
AutoObject* MakeCounter() { return new Counter; }

TEST(ServicesAutomation, ClassIdTextRoundTrip) {
  ClassId id;
  ASSERT_TRUE(ParseClassId(u"{00020400-0000-0000-c000-000000000046}", &id));
  EXPECT_EQ(id.bytes[0], 0x00);
  // The first group is stored low byte first: 00020400 becomes 00 04 02 00. From byte 8 on the
  // order is that of the text, so C0 comes first there.
  EXPECT_EQ(id.bytes[1], 0x04);
  EXPECT_EQ(id.bytes[2], 0x02);
  EXPECT_EQ(id.bytes[8], 0xC0);
  // Formatting writes upper case and braces, whatever form was parsed.
  EXPECT_EQ(FormatClassId(id), u"{00020400-0000-0000-C000-000000000046}");
  ClassId bare;
  ASSERT_TRUE(ParseClassId(u"00020400-0000-0000-C000-000000000046", &bare));
  EXPECT_TRUE(bare == id);
  // In turn: no text, a missing closing brace, one digit too few, one too many, and a character
  // that is not hexadecimal.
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
  // Lookup by name ignores case: the class was registered as "Test.Counter".
  ASSERT_EQ(ClassIdFromProgId(u"TEST.COUNTER", &found), AR_OK);
  EXPECT_TRUE(found == id);

  AutoObject* obj = nullptr;
  // The class is registered in this process, so asking for a local server alone does not find it;
  // AC_ALL does.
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
  // Taking the info also clears it, so a second take finds nothing.
  EXPECT_FALSE(TakeAutoErrorInfo(&info));

  // A value holding the object keeps it alive.
  {
    AutoValue held;
    held.SetDispatch(obj);
    // One reference is ours and one belongs to the value, which gives its own back at the end of
    // this scope.
    EXPECT_EQ(obj->RefCount(), 2u);
  }
  EXPECT_EQ(obj->RefCount(), 1u);
  // Release returns the count that is left. At 0 the object is destroyed, which g_live confirms.
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_live, 0);
  UnregisterAutoClass(id);
  EXPECT_EQ(ClassIdFromProgId(u"Test.Counter", &found), AR_CLASSNOTREG);
}

TEST(ServicesAutomation, UnknownClassesAndBrokenPlugins) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/mrv-auto-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  setenv("MORVANE_REGISTRY_MACHINE", (dir + "/registry.dat").c_str(), 1);

  ClassId id;
  ASSERT_TRUE(ParseClassId(u"{6B9C1A50-2222-4C2B-9F00-0000000000B2}", &id));
  // A non-null start value shows that a failed create writes null instead of leaving the pointer
  // alone.
  AutoObject* obj = reinterpret_cast<AutoObject*>(1);
  EXPECT_EQ(CreateAutoObject(id, AC_ALL, &obj), AR_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);
  ClassId found;
  EXPECT_EQ(ClassIdFromProgId(u"No.Such.Class", &found), AR_CLASSNOTREG);

  // A class listed in the store whose library lacks the entry point fails
  // without creating anything; the ProgID resolves through the store.
  auto setDefault = [](const std::u16string& path, const std::u16string& text) {
    // A failed ASSERT in this lambda returns from the lambda only; the test itself would carry on.
    reg::Key* key = nullptr;
    ASSERT_EQ(reg::OpenKey(reg::Root::ClassesRoot, path, true, &key), 0);
    reg::Value v;
    v.type = reg::TypeSz;
    // The store takes bytes, so each UTF-16 unit is split low byte first: 'P' becomes 50 00. A
    // 16-bit zero ends the text.
    for (char16_t c : text) {
      v.data.push_back((uint8_t)c);
      v.data.push_back((uint8_t)(c >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    ASSERT_EQ(reg::SetValue(key, u"", v), 0);
    reg::CloseKey(key);
  };
  // Two links are needed: from the ProgID to the class id, and from the class id to its library.
  setDefault(u"Plug.In\\CLSID", FormatClassId(id));
  setDefault(u"CLSID\\" + FormatClassId(id) + u"\\InprocServer32", u"libm.so.6");
  ASSERT_EQ(ClassIdFromProgId(u"plug.in", &found), AR_OK);
  EXPECT_TRUE(found == id);
  // AR_FAIL, not AR_CLASSNOTREG: the class was found this time, but its library could not provide
  // the object.
  EXPECT_EQ(CreateAutoObject(id, AC_ALL, &obj), AR_FAIL);
  EXPECT_EQ(obj, nullptr);

  unsetenv("MORVANE_REGISTRY_MACHINE");
  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(testshell::System(cmd.c_str()), 0);
}

// A sink that takes one event interface and records what it receives; it
// may unadvise a connection when an event arrives.
class RecordingSink : public AutoEventSink {
public:
  explicit RecordingSink(const ClassId& iid) : m_iid(iid) { g_live++; }
  ~RecordingSink() override { g_live--; }
  const char16_t* ClassName() const override { return u"Test.Sink"; }
  int32_t Invoke(const char16_t*, uint32_t, const AutoValue*, size_t, AutoValue*) override { return AR_NOTIMPL; }
  // The output is cleared first, so a refusal leaves null. A match adds a reference that the
  // caller must release.
  int32_t QueryInterface(const ClassId& iid, AutoEventSink** out) override {
    *out = nullptr;
    if (!(iid == m_iid))
      return AR_NOINTERFACE;
    AddRef();
    *out = this;
    return AR_OK;
  }
  // Builds one line per event, such as "#5 a 2 3". Ids and numbers are written as a single
  // character, so this works for 0 to 9 only.
  int32_t OnEvent(int32_t id, const AutoValue* params, size_t count) override {
    std::u16string line = u"#" + std::u16string(1, char16_t(u'0' + id));
    for (size_t i = 0; i < count; i++)
      line += params[i].Type() == AV_BSTR ? u" " + std::u16string(params[i].Bstr())
                                          : u" " + std::u16string(1, char16_t(u'0' + params[i].I4()));
    seen.push_back(line);
    if (unadviseOnEvent) {
      // This drops the connection's reference, which may be the last one apart from that of the
      // running Fire call. The write to a member below relies on Fire keeping the sink alive until
      // OnEvent returns.
      EXPECT_EQ(unadviseOnEvent->Unadvise(unadviseCookie), AR_OK);
      unadviseOnEvent = nullptr;
    }
    return AR_OK;
  }

  std::vector<std::u16string> seen;
  // Borrowed: no reference is taken, so the point must outlive the event. It is reset after use,
  // so a later event does not unadvise again.
  AutoConnectionPoint* unadviseOnEvent = nullptr;
  uint32_t unadviseCookie = 0;

private:
  ClassId m_iid;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A bad text fails
// the test but still returns an id.
ClassId Iid(const char16_t* text) {
  ClassId id;
  EXPECT_TRUE(ParseClassId(text, &id));
  return id;
}

TEST(ServicesAutomation, ConnectionPointsAdviseFireAndUnadvise) {
  ClassId events = Iid(u"{6B9C1A50-3333-4C2B-9F00-0000000000C3}");
  ClassId other = Iid(u"{6B9C1A50-4444-4C2B-9F00-0000000000D4}");
  {
    AutoConnectionPointContainer container;
    ASSERT_TRUE(container.AddConnectionPoint(events));
    EXPECT_FALSE(container.AddConnectionPoint(events));
    AutoConnectionPoint* point = reinterpret_cast<AutoConnectionPoint*>(1);
    EXPECT_EQ(container.FindConnectionPoint(other, &point), AR_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
    ASSERT_EQ(container.FindConnectionPoint(events, &point), AR_OK);

    // A sink of another interface and an object that is no sink are refused.
    auto* sink = new RecordingSink(events);
    auto* stranger = new RecordingSink(other);
    Counter counter;
    // Starts at 7 so that the zero written by a refused Advise can be seen.
    uint32_t cookie = 7;
    EXPECT_EQ(point->Advise(stranger, &cookie), AR_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(&counter, &cookie), AR_CANNOTCONNECT);
    EXPECT_EQ(point->Advise(nullptr, &cookie), AR_POINTER);
    EXPECT_EQ(stranger->RefCount(), 1u);

    uint32_t first = 0, second = 0;
    ASSERT_EQ(point->Advise(sink, &first), AR_OK);
    // The same sink may be connected twice. Each connection has its own cookie and reference, and
    // each delivers the event, so one Fire records two lines.
    ASSERT_EQ(point->Advise(sink, &second), AR_OK);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(sink->RefCount(), 3u);  // ours and one per connection

    AutoValue params[3];
    params[0].SetBstr(u"a", 1);
    params[1].SetI4(2);
    params[2].SetI4(3);
    container.Fire(events, 5, params, 3);
    container.Fire(other, 6, params, 3);  // no such point: nothing
    ASSERT_EQ(sink->seen.size(), 2u);
    EXPECT_EQ(sink->seen[0], u"#5 a 2 3");

    EXPECT_EQ(point->Unadvise(first), AR_OK);
    EXPECT_EQ(point->Unadvise(first), AR_NOCONNECTION);
    // Only the first connection ended: 3 references less 1. The next event therefore adds a single
    // line, the third.
    EXPECT_EQ(sink->RefCount(), 2u);
    container.Fire(events, 4, nullptr, 0);
    ASSERT_EQ(sink->seen.size(), 3u);
    EXPECT_EQ(sink->seen[2], u"#4");

    // The point's end releases the sinks still connected.
    point->Release();
    sink->Release();
    stranger->Release();
    // The stranger was never connected, so our Release destroyed it. The sink had 2 references and
    // keeps the one of its second connection.
    EXPECT_EQ(g_live, 2);  // the counter, and the sink the container's point holds
  }
  EXPECT_EQ(g_live, 0);
}

TEST(ServicesAutomation, SinkThatUnadvisesDuringAnEventLivesThroughTheCall) {
  ClassId events = Iid(u"{6B9C1A50-3333-4C2B-9F00-0000000000C3}");
  AutoConnectionPointContainer container;
  ASSERT_TRUE(container.AddConnectionPoint(events));
  AutoConnectionPoint* point = nullptr;
  ASSERT_EQ(container.FindConnectionPoint(events, &point), AR_OK);
  auto* self = new RecordingSink(events);
  auto* later = new RecordingSink(events);
  uint32_t selfCookie = 0, laterCookie = 0;
  ASSERT_EQ(point->Advise(self, &selfCookie), AR_OK);
  ASSERT_EQ(point->Advise(later, &laterCookie), AR_OK);
  // Only the points hold the sinks from here on.
  self->Release();
  later->Release();
  // The raw pointers stay valid after the releases above because each connection still holds a
  // reference.
  self->unadviseOnEvent = point;
  self->unadviseCookie = selfCookie;
  container.Fire(events, 1, nullptr, 0);
  EXPECT_EQ(g_live, 1);  // self went once the event was through
  EXPECT_EQ(point->GetSinkCount(), 1u);
  // The list of connections shrank while the event was being delivered, yet the other sink still
  // got it exactly once.
  ASSERT_EQ(later->seen.size(), 1u);
  EXPECT_EQ(point->Unadvise(laterCookie), AR_OK);
  EXPECT_EQ(g_live, 0);
  point->Release();
}

TEST(ServicesAutomation, MemberQueriesDefaultToTheCall) {
  Counter counter;
  // Starts at 5 to show that the default also writes the unknown id when it reports AR_NOTIMPL.
  int32_t id = 5;
  EXPECT_EQ(counter.GetIdOfName(u"Value", &id), AR_NOTIMPL);
  EXPECT_EQ(id, AUTO_ID_UNKNOWN);
  EXPECT_EQ(counter.GetConnectionPointContainer(), nullptr);
  AutoValue arg, result;
  arg.SetI4(4);
  // With no argument names the default hands the call on to Invoke.
  ASSERT_EQ(counter.InvokeNamed(u"Add", AI_METHOD, &arg, 1, nullptr, 0, &result), AR_OK);
  EXPECT_EQ(result.I4(), 4);
  const char16_t* names[] = {u"amount"};
  EXPECT_EQ(counter.InvokeNamed(u"Add", AI_METHOD, &arg, 1, names, 1, &result), AR_NONAMEDARGS);
  ASSERT_TRUE(counter.GetPropertyByName(u"Value", &result));
  // Still 4: the call with a named argument was refused before Invoke, or the second Add would
  // have made it 8.
  EXPECT_EQ(result.I4(), 4);
}

}  // namespace
