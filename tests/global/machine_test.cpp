// The machine members: the machine identifier over the management service
// (here a stand-in that says which sources answer), the system clock through
// its hook, XML Schema dates, the printer list and the process id.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "GlobalFixture.h"
#include "ScriptRun.h"
#include "values/DT_MD5.h"
#include "values/DT_XsdDateTime.h"
#include "platform/automation/Moniker.h"
#include "platform/kernel/Clock.h"

namespace {

// --- Machine identifier -------------------------------------------------------------

// Which of the three classes the stand-in service answers with a value, and
// which queries it saw.
struct Stand {
  // Each test sets these before it asks. An empty text still gives an item, but with an empty
  // value, while "fail" makes the query itself fail. They are static because the binder creates a
  // new service for each bind and has no other way to reach the test.
  static inline std::u16string processor, adapter, disk;
  // Every call is appended as name(argument); in order, so one string comparison checks both which
  // queries ran and their sequence.
  static inline std::u16string seen;
};

// A one-item collection whose item holds one property.
class Value : public plat::AutoObject {
public:
  explicit Value(std::u16string v) : m_v(std::move(v)) {}
  const char16_t* ClassName() const override { return u"Value"; }
  // Serves the whole chain from item to Properties_ to Item(name) to Value. The property name is
  // only logged and doesn't choose the value, so a wrong name shows up in Stand::seen and not in
  // the result.
  int32_t Invoke(const char16_t* name, uint32_t, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override {
    std::u16string n = name;
    if (n == u"Value") {
      result->SetBstr(m_v.c_str(), uint32_t(m_v.size()));
      return plat::AR_OK;
    }
    if (n == u"Properties_" || n == u"Item") {  // the item, its properties and the property are one object
      // Only Item carries an argument. Properties_ comes through the same branch, so args must not
      // be read for it.
      if (n == u"Item")
        Stand::seen += u"Item(" + std::u16string(args[0].Bstr()) + u");";
      result->SetDispatch(this);
      return plat::AR_OK;
    }
    (void)argc;
    return plat::AR_UNKNOWNNAME;
  }

private:
  std::u16string m_v;
};

// Hands out a number first (not an object: skipped), then the item.
class OneItem : public plat::AutoEnum {
public:
  explicit OneItem(std::u16string v) : m_v(std::move(v)) {}
  // Gives at most one value per call, whatever count is asked for. The caller has to go by fetched
  // and the return code.
  int32_t Next(uint32_t, plat::AutoValue* values, uint32_t* fetched) override {
    *fetched = 0;
    if (m_step == 2)
      return plat::AR_FALSE;
    // The step moves on as it is tested: call one sees 0 and gives the number 7, call two sees 1
    // and gives the item, and from then on it stays at 2 and the walk ends.
    if (m_step++ == 0) {
      values[0].SetI4(7);
    } else {
      auto* item = new Value(m_v);
      values[0].SetDispatch(item);
      // The value holds a reference of its own, so the one from new is dropped here; without this
      // the item would leak.
      item->Release();
    }
    *fetched = 1;
    return plat::AR_OK;
  }
  int32_t Skip(uint32_t) override { return plat::AR_FALSE; }
  int32_t Reset() override { return plat::AR_OK; }

private:
  std::u16string m_v;
  int m_step = 0;
};

class Collection : public plat::AutoObject {
public:
  explicit Collection(std::u16string v) : m_v(std::move(v)) {}
  const char16_t* ClassName() const override { return u"Collection"; }
  int32_t Invoke(const char16_t* name, uint32_t, const plat::AutoValue*, size_t, plat::AutoValue* result) override {
    // The collection can only be enumerated: a caller that asks for a count or an index gets an
    // unknown name.
    if (std::u16string(name) != plat::AutoNewEnumName)
      return plat::AR_UNKNOWNNAME;
    // A new enumerator for each request, so every walk starts at step 0 with the number.
    auto* e = new OneItem(m_v);
    result->SetUnknown(e);
    e->Release();
    return plat::AR_OK;
  }

private:
  std::u16string m_v;
};

class Service : public plat::AutoObject {
public:
  const char16_t* ClassName() const override { return u"Service"; }
  // InstancesOf and ExecQuery take the same path, since the method name is logged but not checked.
  // The first argument is read unconditionally, so a call must bring one.
  int32_t Invoke(const char16_t* name, uint32_t, const plat::AutoValue* args, size_t, plat::AutoValue* result) override {
    std::u16string what = args[0].Bstr();
    // Logged before the failure check below, so a query that fails is still seen.
    Stand::seen += std::u16string(name) + u"(" + what + u");";
    // Matches a part of the text, which lets a bare class name and a full Select statement both
    // work. Whatever names neither Processor nor Adapter is taken as the disk query.
    std::u16string value = what.find(u"Processor") != std::u16string::npos ? Stand::processor
                           : what.find(u"Adapter") != std::u16string::npos ? Stand::adapter
                                                                           : Stand::disk;
    if (value == u"fail")
      return plat::AR_FAIL;
    auto* c = new Collection(value);
    result->SetDispatch(c);
    c->Release();
    return plat::AR_OK;
  }
};

// Ignores the rest of the moniker. The caller receives the reference made by new and has to
// release it.
int32_t BindStandIn(const char16_t*, plat::AutoObject** out) {
  *out = new Service();
  return plat::AR_OK;
}

// Computes the expected identifier independently: the MD5 of the text's bytes without a
// terminator, written with upper case digits because the alphabet passed in has them.
std::string Md5Upper(const std::string& text) {
  Ref<MD5> digest = DT_NEW MD5();
  digest->Update(text.data(), text.size());
  return Utf8(digest->GetHexDigest("0123456789ABCDEF"));
}

class Machine : public Global {
protected:
  void SetUp() override {
    Global::SetUp();
    // The binder outlives a single test, so the previous one is kept and put back in TearDown. The
    // ManagementService test below relies on that, as it binds the same prefix and expects the
    // built-in service.
    m_previous = plat::SetMonikerBinder(u"winmgmts", &BindStandIn);
    Stand::seen.clear();
  }
  void TearDown() override {
    plat::SetMonikerBinder(u"winmgmts", m_previous);
    Global::TearDown();
  }
  plat::MonikerBinder m_previous = nullptr;
};

TEST_F(Machine, TheIdentifierTakesTheFirstSourceThatAnswers) {
  // The source is the text before hashing: a tag for the kind of source, then its value. In the
  // third row the processor query fails and the adapter is empty, so the disk is used and
  // MRV_DRV:1234ABCD is hashed.
  struct Case {
    const char16_t *processor, *adapter, *disk;
    const char* source;
  } cases[] = {
      {u"BFEBFBFF000906EA", u"AA:BB", u"1234ABCD", "MRV_CPU:BFEBFBFF000906EA"},
      {u"", u"AA:BB:CC:DD:EE:FF", u"1234ABCD", "MRV_MAC:AA:BB:CC:DD:EE:FF"},
      {u"fail", u"", u"1234ABCD", "MRV_DRV:1234ABCD"},
      {u"", u"fail", u"", ""},  // the product id of an empty registry store: nothing
  };
  for (const Case& c : cases) {
    Stand::processor = c.processor;
    Stand::adapter = c.adapter;
    Stand::disk = c.disk;
    // Read again for each row within one process, so the test also requires that the identifier
    // isn't kept from an earlier read.
    Var id = Get(u"uniqueMachineId");
    EXPECT_EQ(Utf8(id.GetStringW()), Md5Upper(c.source)) << c.source;
    // A source that fails is passed over quietly and must leave no error in the status.
    EXPECT_TRUE(Status::IsOK());
  }
}

TEST_F(Machine, TheQueriesAreThoseOfTheManagementService) {
  // The first two are empty so that the search goes on to the disk; a processor value would end it
  // after one query.
  Stand::processor = u"";
  Stand::adapter = u"";
  Stand::disk = u"D1";
  Get(u"uniqueMachineId");
  // Each query is followed by exactly one Item entry: the number in the collection was skipped,
  // and the property was read before the next source was asked.
  EXPECT_EQ(Stand::seen, u"InstancesOf(Win32_Processor);Item(ProcessorId);"
                         u"ExecQuery(Select * from Win32_NetworkAdapter);Item(MACAddress);"
                         u"ExecQuery(Select * from Win32_LogicalDisk);Item(VolumeSerialNumber);");
}

TEST(ManagementService, AnswersTheProcessorAdaptersAndDisk) {
  plat::AutoObject* service = nullptr;
  ASSERT_EQ(plat::BindToObject(u"winmgmts:\\\\.\\root\\cimv2", &service), plat::AR_OK);
  plat::AutoObject* bound = nullptr;
  EXPECT_EQ(plat::BindToObject(u"nothing:", &bound), plat::AR_MONIKER_SYNTAX);
  // The prefix is matched without regard to case, and nothing needs to follow the colon.
  ASSERT_EQ(plat::BindToObject(u"WINMGMTS:", &bound), plat::AR_OK);
  bound->Release();
  ASSERT_TRUE(service);
  plat::AutoValue arg, set;
  // The length is counted by hand and must follow the text: 14 characters up to the class name and
  // 17 in it make 31.
  arg.SetBstr(u"Select * from Win32_LogicalDisk", 31);
  ASSERT_EQ(service->Invoke(u"ExecQuery", plat::AI_METHOD, &arg, 1, &set), plat::AR_OK);
  // Object() gives a base type, so the cast is checked before use; it yields null if the value
  // holds another kind of object.
  auto* disks = dynamic_cast<plat::AutoObject*>(set.Object());
  ASSERT_TRUE(disks);
  plat::AutoValue walker;
  ASSERT_EQ(disks->Invoke(plat::AutoNewEnumName, plat::AI_METHOD, nullptr, 0, &walker), plat::AR_OK);
  auto* e = dynamic_cast<plat::AutoEnum*>(walker.Object());
  ASSERT_TRUE(e);
  plat::AutoValue item;
  uint32_t fetched = 0;
  ASSERT_EQ(e->Next(1, &item, &fetched), plat::AR_OK);
  plat::AutoValue serial;
  // Here the property is read straight from the item by its name, without going through
  // Properties_ and Item.
  ASSERT_EQ(dynamic_cast<plat::AutoObject*>(item.Object())->Invoke(u"VolumeSerialNumber", plat::AI_PROPERTYGET, nullptr, 0, &serial),
            plat::AR_OK);
  std::u16string text = serial.Bstr();
  EXPECT_EQ(text.size(), 8u);
  EXPECT_EQ(text.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
  arg.SetBstr(u"Win32_Nothing", 13);
  // A class the service doesn't know is an exception at the call, not an empty collection.
  EXPECT_EQ(service->Invoke(u"InstancesOf", plat::AI_METHOD, &arg, 1, &set), plat::AR_EXCEPTION);
  service->Release();
}

TEST(MachineId, IsStableAndThirtyTwoUpperCaseDigitsFromAScript) {
  std::string script = "cout.printLine(uniqueMachineId); cout.printLine(uniqueMachineId == uniqueMachineId); "
                       "cout.printLine(processID > 0); shutdown(0);";
  // Two separate runs of the program, so equal output shows an identifier that is stable across
  // processes. The process id is printed only as a comparison, since the number itself would
  // differ.
  ScriptRun first = RunScript(script), second = RunScript(script);
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  std::string id = first.out.substr(0, first.out.find('\n'));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // 33 skips the 32 digits and their line break, leaving the two comparisons.
  EXPECT_EQ(first.out.substr(33), "true\ntrue\n");
}

// --- Clock ------------------------------------------------------------------------------

struct ClockSeen {
  static inline int64_t seconds = 0;
  static inline int answer = 0;
};
// Stands in for setting the system clock: it records the moment and returns the chosen answer, 0
// for success or an errno value for a refusal.
int FakeClock(int64_t seconds) {
  ClockSeen::seconds = seconds;
  return ClockSeen::answer;
}

class Clock : public Global {};

TEST_F(Clock, SetSystemTimeHandsTheMomentToTheClockAndReportsARefusal) {
  // Must be in place before the first call, or the test would try to change the real clock of the
  // machine.
  plat::SetClockFn previous = plat::SetClockHook(&FakeClock);
  DateTime when = ParseXsdDateTime(u"2024-02-29T12:34:56Z");
  Var time;
  time.SetDateTime(when.GetSeconds());
  ClockSeen::answer = 0;
  Call(u"setSystemTime", {time});
  EXPECT_TRUE(Status::IsOK());
  // Midnight of 2024-02-29 UTC is 1709164800, and 12:34:56 adds 45296 seconds.
  EXPECT_EQ(ClockSeen::seconds, 1709210096);
  ClockSeen::answer = EPERM;
  Call(u"setSystemTime", {time});
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_WIN32_GENERAL");
  EXPECT_NE(Utf8(Status::GetErrorText()).find("SetSystemTime"), std::string::npos);
  // Reached even when a check above fails, because they are all EXPECT and not ASSERT.
  plat::SetClockHook(previous);
}

// --- XML Schema dates ---------------------------------------------------------------------

TEST(XsdDates, TheTableInAFixedZone) {
  std::string script = R"(
function show(d) { cout.printLine(d.getFullYear() + '-' + (d.getMonth() + 1) + '-' + d.getDate() + ' ' +
                                  d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds()); }
show(parseXSDDateTime('2004-05-06'));
show(parseXSDDateTime('10:30:00'));
show(parseXSDDateTime('2004-05-06T10:30:00Z'));
show(parseXSDDateTime('2004-05-06T10:30:00+02:00'));
show(parseXSDDateTime('2004-05-06T10:30:00-05:30'));
show(parseXSDDateTime('2004-01-06T10:30:00Z'));
var d = new Date(2004, 4, 6, 9, 5, 3);
cout.printLine(makeXSDDateTime(d));
cout.printLine(makeXSDDateTime(d, true));
shutdown(0);
)";
  // Central Europe: UTC+2 in May, UTC+1 in January.
  ScriptRun run = RunScript(script, "", "TZ=Europe/Berlin");
  ASSERT_EQ(run.code, 0) << run.err;
  // For the -05:30 row, 10:30 becomes 16:00 UTC and then 18:00 in Berlin in May. A time alone
  // falls on 1900-1-1. The true argument of makeXSDDateTime only appends the Z: 09:05:03 isn't
  // moved to UTC.
  EXPECT_EQ(run.out,
            "2004-5-6 0:0:0\n1900-1-1 10:30:0\n2004-5-6 12:30:0\n2004-5-6 10:30:0\n2004-5-6 18:0:0\n2004-1-6 11:30:0\n"
            "2004-05-06T09:05:03\n2004-05-06T09:05:03Z\n");
}

TEST(XsdDates, FieldsThatAreNotNumbersCountAsZero) {
  EXPECT_FALSE(ParseXsdDateTime(u"2004-xx-06").IsValid());  // month 0
  // The hour "ab" also counts as 0, but unlike a month an hour may be 0, so the date stands.
  EXPECT_EQ(Utf8(FormatXsdDateTime(ParseXsdDateTime(u"1999-12-31Tab:30"), false)), "1999-12-31T00:30:00");
  EXPECT_EQ(Utf8(FormatXsdDateTime(ParseXsdDateTime(u"nothing"), false)), "1900-01-01T00:00:00");
}

// A peer's text can hold any number: a field past what a date can hold, or
// negative, makes no date; it is never wrapped, cut or taken as 0.
TEST(XsdDates, FieldsOutOfRangeMakeNoDate) {
  // 2147483648 is 2^31 and 65536 is 2^16, the first values that a signed 32-bit and an unsigned
  // 16-bit integer can't hold.
  const char16_t* refused[] = {
      u"99999999999999999999-01-01T10:00:00",  // past 64 bits
      u"2147483648-01-01",                     // past 32 bits
      u"65536-01-01",                          // past a field
      u"2024-01-01T99999999999999999999:00:00",
      u"2024-01-01T-5:00:00",
      u"2024--3-01",
      u"-2024-01-01",
      u"2024-01-01T10:00:00+99999999999999999999:00",
      u"10:-1:00",
  };
  for (const char16_t* text : refused)
    EXPECT_FALSE(ParseXsdDateTime(text).IsValid()) << Utf8(String(text));
}

// What scripts get for each text of a table (apps/xsd_dates.xml), run by
// the morvane program in a fixed zone: the date's local fields, a zone mark
// moved to the same moment in local time, or null for a text that names no
// date (a field out of its range, negative, or past what any field holds).
TEST(XsdDates, AnApplicationGetsADateOrNullForEachText) {
  ScriptRun run = RunDocument(ReadText(GLOBAL_TEST_APPS "/xsd_dates.xml"), "", "TZ=Europe/Berlin");
  EXPECT_EQ(run.code, 0) << run.err;
  // The zone can move the day: 23:30 at -01:00 is 00:30 UTC on the next day, so 02:30 in Berlin.
  // 65546 is 65536 + 10 and would pass as year 10 if it were cut to 16 bits. In the last three
  // rows every field is in range and the moment itself is refused; 2036-02-07T00:00:00-08:00, for
  // example, is 08:00 UTC that day.
  EXPECT_EQ(run.out,
            "'2004-05-06' 2004-05-06 00:00:00\n"
            "'10:30:00' 1900-01-01 10:30:00\n"
            "'2004-02-29T23:59:59' 2004-02-29 23:59:59\n"
            // UTC+2 in May, UTC+1 in January and in 1900.
            "'2004-05-06T10:30:00Z' 2004-05-06 12:30:00\n"
            "'2004-01-06T10:30:00Z' 2004-01-06 11:30:00\n"
            "'2004-05-06T10:30:00+02:00' 2004-05-06 10:30:00\n"
            "'2004-05-06T23:30:00-01:00' 2004-05-07 02:30:00\n"
            "'10:30:00Z' 1900-01-01 11:30:00\n"
            "'1999-12-31Tab:30' 1999-12-31 00:30:00\n"
            "'nothing' 1900-01-01 00:00:00\n"
            "'' 1900-01-01 00:00:00\n"
            "'2004-xx-06' no date\n"
            "'2024-13-01' no date\n"
            "'2024-01-32' no date\n"
            "'2024-01-01T24:00:00' no date\n"
            "'2024-01-01T23:60:00' no date\n"
            "'2024-01-01T23:59:60' no date\n"
            "'-2024-01-01' no date\n"
            "'2024--3-01' no date\n"
            "'2024-01-01T-5:00:00' no date\n"
            "'10:-1:00' no date\n"
            "'65536-01-01' no date\n"
            "'65546-1-1' no date\n"
            "'2147483648-01-01' no date\n"
            "'99999999999999999999-01-01T10:00:00' no date\n"
            "'2024-01-01T99999999999999999999:00:00' no date\n"
            "'2024-01-01T10:00:00+99999999999999999999:00' no date\n"
            "'2024-01-01T10:00:00+-1:00' no date\n"
            "'2003-02-29' no date\n"
            "'2100-02-29' no date\n"
            "'2024-04-31' no date\n"
            "'2024-01-01T10:00:00+01:99' no date\n"
            "'2024-01-01T10:00:00+15:00' no date\n"
            "'2024-01-01T10:00:00-14:01' no date\n"
            "'2024-01-01T10:00:00+14:00' 2023-12-31 21:00:00\n"
            "'2036-02-08T00:00:00' no date\n"
            "'1899-12-30T00:00:00+05:00' no date\n"
            "'2036-02-07T00:00:00-08:00' no date\n");
}

// --- Printers -----------------------------------------------------------------------------

TEST(Printers, TheListEndsAtTheCountAndNamesTheBuiltInPrinter) {
  // Valid indexes run from 0 to n - 1, so n is the first one past the end. The count is only
  // checked to be at least 1, since the machine may have printers of its own.
  ScriptRun run = RunScript("var n = printerCount; var first = getPrinterInformation(0);\n"
                            "cout.printLine(n >= 1);\n"
                            "cout.printLine(first.name + '|' + first.description + '|' + first.comment);\n"
                            "cout.printLine(getPrinterInformation(n) === undefined);\n"
                            "cout.printLine(getPrinterInformation(-1) === undefined);\n"
                            "shutdown(0);");
  ASSERT_EQ(run.code, 0) << run.err;
  // Nothing follows the last bar because the built-in printer's comment is empty.
  EXPECT_EQ(run.out, "true\nMorvane PDF|Writes documents as PDF files|\ntrue\ntrue\n");
}

}  // namespace

namespace {

// --- Beep ---------------------------------------------------------------------------------

TEST(MsgBeep, ADeviceOfThatMakerUsesItsBeeperWithTheRequestBlock) {
  std::string scratch = MakeScratch();
  std::string env = "LD_LIBRARY_PATH='" AUDIOAPI_DIR "' MRV_BEEPER_LOG='" + scratch + "/beeps'";
  std::string script = "msgBeep(0); msgBeep(3); cout.printLine('beeped'); shutdown(0);";
  // The same script and log serve both runs, and only the Manufacturer setting differs. This maker
  // has to come first so that the log exists when the second run is checked.
  ScriptRun symbol = RunScript(script, scratch, env, "", "Manufacturer=\"SYMBOL\"");
  EXPECT_EQ(symbol.out, "beeped\n") << symbol.err;
  // One line for each of the two msgBeep calls.
  EXPECT_EQ(ReadText(scratch + "/beeps"), "ok\nok\n");
  ScriptRun other = RunScript(script, scratch, env, "", "Manufacturer=\"MICROSOFT\"");
  EXPECT_EQ(other.out, "beeped\n") << other.err;
  // Still two lines: the second run added none.
  EXPECT_EQ(ReadText(scratch + "/beeps"), "ok\nok\n");  // the standard beep instead
  RemoveTree(scratch);
}

TEST(DeviceSimulated, FollowsTheEmulatorQuery) {
  EXPECT_FALSE(IsDeviceSimulated());
  SetDeviceEmulatorQuery([] { return true; });
  EXPECT_TRUE(IsDeviceSimulated());
  // Null removes the query, which brings back the default answer of false and leaves no emulator
  // set for later tests.
  SetDeviceEmulatorQuery(nullptr);
  EXPECT_FALSE(IsDeviceSimulated());
}

}  // namespace
