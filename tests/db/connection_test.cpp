// Connections through their native interface: the calls they make of their
// provider (seen through a recording provider), opening on demand, flags that
// act at the next open, UTC dates, users, and wrappers across reopening.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_DTSQL_Provider.h"
#include "db/DT_DB_SchemaObjects.h"

#include <functional>
#include <vector>

using namespace dbtest;

namespace {

// Records every call and answers as an empty, working database.
std::vector<std::string>& Calls() {
  // One log serves every provider instance, so a "Close" from an old provider and the "Open" from
  // its replacement land in the same list in the order they happened. The static is built on first
  // use, which makes it ready for whichever caller comes first.
  static std::vector<std::string> calls;
  return calls;
}

// Getters, formatters, QuoteName, IsSameType and ListDatabases leave no entry in the log, so an
// expected string such as "Begin;Commit;" says nothing about them.
class RecordingProvider : public Provider {
public:
  void Open(Ref<NodeId>, const Var& props, bool create, OutputStream&) override {
    Calls().push_back("Open " + Utf8(props.GetElementString(u"Path", u"")) + (create ? " create" : ""));
  }
  void Close() override { Calls().push_back("Close"); }
  void SetOptions(uint32_t set, uint32_t clear) override {
    // The two masks are logged as set, then clear: "SetOptions 1 0" turns bit 1 on, and
    // "SetOptions 0 1" turns it off again.
    Calls().push_back("SetOptions " + std::to_string(set) + " " + std::to_string(clear));
  }
  // Stays 0 whatever SetOptions was given, so a test of the options in force needs a real
  // provider.
  uint32_t GetOptions() override { return 0; }
  void BeginTransaction() override { Calls().push_back("Begin"); }
  void CommitTransaction() override { Calls().push_back("Commit"); }
  void RollbackTransaction() override { Calls().push_back("Rollback"); }
  void Execute(const String& sql, Var*, int32_t, int32_t, bool, const Var*, const Var*) override {
    Calls().push_back("Execute " + Utf8(sql));
  }
  int64_t GetLastInsertId() override { return 0; }
  int32_t GetChangeCount() override { return 0; }
  String& GetDriverName(String& out) override { return out = u"RECORD"; }
  void ReadSchema(SchemaInfo& schema, OutputStream&) override {
    Calls().push_back("ReadSchema");
    // No table is added, so a connection that declares none has nothing to create, drop or update.
    schema.Reset(u"rec");
  }
  void CreateTable(const TableInfo& t, bool, OutputStream&) override { Calls().push_back("Create " + Utf8(t.strName)); }
  void DropTable(const TableInfo& t, OutputStream&) override { Calls().push_back("Drop " + Utf8(t.strName)); }
  void UpdateTable(const TableInfo*, const TableInfo*, bool, OutputStream&) override { Calls().push_back("Update"); }
  String& GetPrimaryKeyIndexName(String& out, const TableInfo&) override { return out = u"PK"; }
  String& FormatDate(String& out, const DateTime& d) override { return out = d.FormatIso(); }
  String& FormatBool(String& out, bool v) override { return out = v ? u"T" : u"F"; }
  String& QuoteName(String& out, const String& n) override { return out = n; }
  void ConvertValue(Var&, int32_t) override { Calls().push_back("Convert"); }
  bool IsSameType(int32_t a, int32_t b) override { return a == b; }
  void ListDatabases(std::vector<String>&, const Var&) override {}
  String& FormatIsNull(String& out, const String& n, int32_t) override { return out = n + u" IS NULL"; }
};

Ref<Provider> MakeRecording() { return Ref<Provider>(DT_NEW RecordingProvider()); }
// The comma expression runs the registration during static initialization, before the tests start.
// The constant only gives that call a place to run.
const bool registered = (RegisterProvider(u"RECORD", &MakeRecording), true);

// Empties the log as it reads it, so each expectation covers just the calls made since the
// previous one.
std::string Joined() {
  std::string out;
  for (const std::string& call : Calls()) out += call + ";";
  Calls().clear();
  return out;
}

// Sets everything up without opening, because these setters are refused once the connection is
// open. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Ref<Connection> NewConnection(const char16_t* driver, const std::string& path, uint32_t options) {
  Ref<Connection> c(DT_NEW Connection());
  EXPECT_TRUE(c->SetDriver(driver));
  EXPECT_TRUE(c->SetPath(String::FromUtf8(path.c_str())));
  EXPECT_TRUE(c->SetConnectOptions(options));
  return c;
}

TEST(Connection, OpensThroughItsProviderInOrder) {
  Status::ClearError();
  Calls().clear();
  // The name is given in lower case while the provider is registered as "RECORD", so the driver
  // lookup has to ignore case.
  Ref<Connection> c = NewConnection(u"record", "/x.db", ConnectCreateDatabase | ConnectReport);
  c->SetFlag(Connection::FlagNoUnicodeEscapes, true);
  String date = c->FormatBool(true);  // on demand: opens first
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(date), "T");
  // The schema is read before the transaction begins. With nothing to reconcile, Begin and Commit
  // enclose no calls, and the options come last.
  EXPECT_EQ(Joined(), "Open /x.db create;ReadSchema;Begin;Commit;SetOptions 2 0;");
  EXPECT_EQ(Utf8(c->GetConnectReport()),
            "[Schema Conflict Report]\r\n> No schema conflicts exist (connect continuing).\n\r\n"
            "[Schema Reconciliation Report]\r\nNo tables were deleted.\r\nNo tables were created.\r\n"
            "No tables were modified.\r\n> Schema reconciled successfully (connect complete).\r\n");
  c->BeginTransaction();
  c->EndTransaction();
  c->AbortTransaction();
  c->SetBulkInsert(true);
  c->SetBulkInsert(false);
  EXPECT_EQ(Joined(), "Begin;Commit;Rollback;SetOptions 1 0;SetOptions 0 1;");

  // A second open does everything again with a new provider; the old one is closed.
  Provider* first = c->GetProvider();
  c->Open(nullptr);
  // The old provider is compared by address only and not dereferenced, since a raw pointer does
  // not keep it alive.
  EXPECT_NE(c->GetProvider(), first);
  EXPECT_EQ(Joined(), "Close;Open /x.db create;ReadSchema;Begin;Commit;SetOptions 2 0;");

  // A null value is not converted; the users counter keeps the connection open.
  Var value;
  value.SetNull();
  c->ConvertValue(value, VarTypeInt32);
  EXPECT_EQ(Joined(), "");
  c->AddUser();
  EXPECT_FALSE(c->Close());
  EXPECT_TRUE(c->IsOpen());
  c->RemoveUser();
  EXPECT_TRUE(c->Close());
  EXPECT_FALSE(c->IsOpen());
  // Two calls to Close() leave one entry: the call refused because of the user did not reach the
  // provider.
  EXPECT_EQ(Joined(), "Close;");
}

TEST(Connection, AnUnknownDriverFailsEveryOnDemandOperationAlike) {
  // SetDriver accepts a name that nobody registered; the error appears only when something tries
  // to open the connection.
  Ref<Connection> c = NewConnection(u"nosuch", "/x.db", 0);
  // Each entry needs an open provider and so tries to open first. The entries that return text
  // also check that a failed open gives an empty string.
  std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"begin", [&] { c->BeginTransaction(); }},
      {"end", [&] { c->EndTransaction(); }},
      {"abort", [&] { c->AbortTransaction(); }},
      {"bulk", [&] { c->SetBulkInsert(true); }},
      {"execute", [&] { c->Execute(u"SELECT 1;"); }},
      {"date", [&] { EXPECT_TRUE(c->FormatDate(DateTime::Now()).IsEmpty()); }},
      {"bool", [&] { EXPECT_TRUE(c->FormatBool(true).IsEmpty()); }},
      {"quote", [&] { EXPECT_TRUE(c->QuoteName(u"a").IsEmpty()); }},
      {"isnull", [&] { EXPECT_TRUE(c->FormatIsNull(u"a", VarTypeInt32).IsEmpty()); }},
      {"convert", [&] {
         // The value starts as text, so finding it still a string afterwards shows that the failed
         // open left it untouched.
         Var v;
         v.SetStringW(u"5");
         c->ConvertValue(v, VarTypeInt32);
         EXPECT_EQ(v.GetType(), VarTypeStringW);
       }},
  };
  for (auto& [name, run] : operations) {
    // Without this, the error left by one operation would satisfy the checks for the next.
    Status::ClearError();
    run();
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_NO_DRIVER") << name;
    EXPECT_EQ(Utf8(Status::GetErrorText()), " Database driver 'nosuch' is not supported") << name;
    // The connection must stay closed, so that the next operation makes its own attempt to open.
    EXPECT_FALSE(c->IsOpen());
  }
  Status::ClearError();
}

TEST(Connection, PutsWhileOpenAreRefused) {
  Status::ClearError();
  Ref<Connection> c = NewConnection(u"RECORD", "/x.db", 0);
  c->Open(nullptr);
  ASSERT_TRUE(c->IsOpen());
  EXPECT_FALSE(c->SetPath(u"/y.db"));
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_CONNECTED");
  Status::ClearError();
  EXPECT_FALSE(c->SetDriver(u"DTSQL"));
  EXPECT_FALSE(c->SetDataLink(u"x"));
  EXPECT_FALSE(c->SetConnectOptions(0xfff));
  Status::ClearError();
  // A refused setter must also leave the earlier value in place, not merely return false.
  EXPECT_EQ(Utf8(c->GetPath()), "/x.db");
  EXPECT_EQ(Utf8(c->GetDriver()), "RECORD");
  EXPECT_EQ(c->GetConnectOptions(), 0u);
  c->SetFlag(Connection::FlagUTCDates, true);  // allowed at any time
  EXPECT_TRUE(c->GetFlag(Connection::FlagUTCDates));
  c->Close();
  // The log outlives this test, so its entries are dropped here.
  Calls().clear();
}

TEST(Connection, UnicodeEscapesChangeOnlyAtTheNextOpen) {
  std::string dir = ScratchDir();
  std::string file = dir + "/e.kvd";
  Status::ClearError();
  Ref<Connection> c = NewConnection(u"DTSQL", file, ConnectCreateDatabase | ConnectIgnoreConflicts);
  // This first statement opens the connection on demand, which creates the file with escapes still
  // on.
  c->Execute(u"CREATE TABLE t (s Text);");
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  c->SetFlag(Connection::FlagNoUnicodeEscapes, true);
  // A text that reads as an escape is escaped itself while escapes are on.
  c->Execute(u"INSERT INTO t VALUES ('\\u4e2d');");
  // Eleven bytes are stored for the six characters typed: the backslash has become a six-character
  // escape, followed by the five characters u4e2d.
  EXPECT_EQ(Cli(file, "SELECT hex(s) FROM t;"), "5C75356330307534653264\n");
  // Opening an open connection closes it and starts again, and that is when the flag set above
  // reaches the provider.
  c->Open(nullptr);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The old row goes first so that the query below returns a single line. Now the six characters
  // are stored as six bytes.
  c->Execute(u"DELETE FROM t; INSERT INTO t VALUES ('\\u4e2d');");
  EXPECT_EQ(Cli(file, "SELECT hex(s) FROM t;"), "5C7534653264\n");
  c->SetFlag(Connection::FlagNoUnicodeEscapes, false);  // clearing it while open does not clear the provider's option
  EXPECT_TRUE(c->GetProvider()->GetOptions() & ProviderNoUnicodeEscapes);
  c->Close();
}

TEST(Connection, UtcDatesAreWrittenInUtcAndReadAsLocalTime) {
  std::string dir = ScratchDir();
  Status::ClearError();
  Ref<Connection> c = NewConnection(u"DTSQL", dir + "/d.kvd", ConnectCreateDatabase);
  DateTime local;
  local.ParseIso(u"2004-03-07 17:04:09");
  // LocalToUtc changes its object in place, so it works on a copy. Computing the expected text
  // this way keeps the test independent of the machine's time zone.
  DateTime utc = local;
  utc.LocalToUtc();
  EXPECT_EQ(Utf8(c->FormatDate(local)), "'2004-03-07 17:04:09'");
  // Unlike the escape flag, this one takes effect at once: the connection is already open from the
  // FormatDate call above.
  c->SetFlag(Connection::FlagUTCDates, true);
  EXPECT_EQ(Utf8(c->FormatDate(local)), "'" + Utf8(utc.FormatIso()) + "'");
  // An invalid date becomes the bare SQL word NULL, without the quotes a real date gets.
  EXPECT_EQ(Utf8(c->FormatDate(DateTime::FromSeconds(VarInvalidDateTime))), "NULL");
  Var read;
  // The way back: the UTC text must come out as the seconds of the original local time.
  read.SetStringW(utc.FormatIso());
  c->ConvertValue(read, VarTypeDateTime);
  ASSERT_EQ(read.GetType(), VarTypeDateTime);
  EXPECT_EQ(read.GetDateTime(), local.GetSeconds());
  c->Close();
}

TEST(Connection, SchemaWrappersOutliveCloseAndReopen) {
  std::string dir = ScratchDir();
  std::string file = dir + "/w.kvd";
  // The table exists before the connection opens, so it is known only from the schema read out of
  // the file.
  Cli(file, "CREATE TABLE t (id integer primary key, name Text);");
  Status::ClearError();
  Ref<Connection> c = NewConnection(u"DTSQL", file, ConnectIgnoreConflicts);
  c->Open(nullptr);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Ref<Tables> actual = c->GetTables();
  // The column was created as "name", so finding it as "NAME" needs a lookup that ignores case.
  Ref<Column> name = actual->FindItem(u"t")->GetColumns()->FindItem(u"NAME");
  ASSERT_TRUE(name);
  // Asking twice must give the same wrapper object, not two equal ones.
  EXPECT_TRUE(c->GetDeclaredTables().Get() == c->GetDeclaredTables().Get());
  EXPECT_TRUE(c->Close());
  c->Open(nullptr);
  // The connection is closed again before the checks below, so the wrappers taken during the first
  // open have to answer without an open database.
  EXPECT_TRUE(c->Close());
  EXPECT_EQ(Utf8(name->GetLocalName()), "name");
  EXPECT_EQ(name->GetTypeCode(), VarTypeStringA);
  EXPECT_EQ(actual->GetCount(), 1);
}

}  // namespace
