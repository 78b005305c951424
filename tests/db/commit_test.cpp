// Recordset commit on a real file, with the sqlite3 tool as a second writer
// between load and commit and as the reader of every result.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordMacro.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "values/DT_DateTime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace dbtest;

namespace {

class Heard : public EventListener {
public:
  void OnEvent(EventRecord& record) override { names += Utf8(record.GetName()) + ";"; }
  std::string names;
};

class CommitTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureEvents();
    Status::ClearError();
    Repository::Init();
    file = ScratchDir() + "/c.kvd";
    Cli(file, "CREATE TABLE orders (id integer primary key, customer Text, qty int32 CHECK (qty >= 0));"
              "INSERT INTO orders VALUES (1, 'Anna', 3); INSERT INTO orders VALUES (2, 'Jonas', NULL);"
              "CREATE TABLE lines (id integer primary key, orderId int32, note Text);"
              "INSERT INTO lines VALUES (1, 1, 'a'); INSERT INTO lines VALUES (2, 1, 'b');"
              "INSERT INTO lines VALUES (3, 2, 'c');");
    std::string xml =
        "<app-Application Name=\"C\" GUID=\"C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C1\">"
        "<db-Database Name=\"shopDb\" driver=\"kvsql\" Path=\"" + file + "\" ConnectOptions=\"IgnoreConflicts\">"
        "<db-Table Name=\"orders\">"
        "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
        "<db-Column Name=\"customer\" type=\"StringA\"/>"
        "<db-Column Name=\"qty\" type=\"Int32\"/>"
        "</db-Table><db-Table Name=\"lines\">"
        "<db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
        "<db-Column Name=\"orderId\" type=\"Int32\"/>"
        "<db-Column Name=\"note\" type=\"StringA\"/>"
        "</db-Table></db-Database></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    root = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
    ASSERT_TRUE(root) << Utf8(Status::GetErrorText());
    Ref<NodeId> node = root->GetFirstChild();
    ASSERT_TRUE(node);
    connection = DT_NEW Connection();
    connection->Initialize(node->GetAttributes().Get(), node.Get());
    Load();
  }
  void TearDown() override {
    it.Release();
    recordset.Release();
    if (connection) connection->Close();
    connection.Release();
    root.Release();
    Repository::Term();
    Status::ClearError();
  }
  void Load() {
    recordset = connection->OpenRecordset(u"SELECT * FROM orders ORDER BY id;");
    ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
    it = recordset->OpenIterator(-1, RecordsetShowNew);
  }
  void Set(const char16_t* column, const Var& value) {
    Ref<Field> field = it->FindField(column, true);
    ASSERT_TRUE(field);
    field->SetValue(value);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }
  std::string Rows() { return Cli(file, "SELECT id, customer, quote(qty) FROM orders ORDER BY id;"); }

  std::string file;
  Ref<NodeId> root;
  Ref<Connection> connection;
  Ref<Recordset> recordset;
  Ref<RecordsetIterator> it;
};

Var Int(int32_t v) { return Var::VarFromInt32(v); }
Var Text(const char16_t* t) { return Var::VarFromString(t); }

TEST_F(CommitTest, InsertsUpdatesAndDeletesInOneTransaction) {
  Heard heard;
  recordset->AddListener(&heard, String(), false);
  Set(u"qty", Int(4));                   // row 1: 3 -> 4, guarded by = 3
  it->MoveNext(false);
  Set(u"qty", Int(5));                   // row 2: NULL -> 5, guarded by IS NULL
  it->MoveNew();
  Set(u"customer", Text(u"x'); DROP TABLE orders;--"));
  Set(u"qty", Int(1));
  it->MoveNew();                         // a new row that gets no value
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|4\n2|Jonas|5\n3|x'); DROP TABLE orders;--|1\n");
  EXPECT_EQ(recordset->GetStoreCount(), 4);  // the valueless row is gone
  EXPECT_EQ(recordset->GetValue(3, 0).GetInt32(), 3);  // the identity written back
  EXPECT_EQ(recordset->GetFlags(3), 0u);
  EXPECT_FALSE(recordset->IsDirty());
  EXPECT_EQ(heard.names, "Changed;RowAdded;RowAdded;CommitRequest;Changed;CommitComplete;");
  DispatchQueuedEvents();
  EXPECT_EQ(heard.names, "Changed;RowAdded;RowAdded;CommitRequest;Changed;CommitComplete;RefreshComplete;");
  recordset->RemoveListener(&heard, String());

  it->MoveFirst();
  it->DeleteCurrent();
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT group_concat(id) FROM orders;"), "2,3\n");
  EXPECT_EQ(recordset->GetStoreCount(), 3);
}

// A query without the key: the key joins the header when a new row names it,
// after other rows were made shorter; every row is inserted, the identity
// written back, in row order, to the row that did not choose one.
TEST_F(CommitTest, NewRowsMadeBeforeTheKeyJoinedTheHeaderAreInserted) {
  recordset = connection->OpenRecordset(u"SELECT customer, qty FROM orders ORDER BY id;");
  ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
  it = recordset->OpenIterator(-1, RecordsetShowNew);
  it->MoveNew();
  Set(u"customer", Text(u"first"));
  int32_t first = it->GetCurrentRow();
  it->MoveNew();
  Set(u"orders.id", Int(50));
  Set(u"customer", Text(u"chosen"));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|3\n2|Jonas|NULL\n3|first|NULL\n50|chosen|NULL\n");
  Ref<Field> key = it->FindField(u"orders.id", false);
  ASSERT_TRUE(key);
  EXPECT_EQ(recordset->GetValue(first, key->GetIndex()).GetInt32(), 3);
}

TEST_F(CommitTest, AChangeUndoneSendsNothing) {
  Set(u"qty", Int(9));
  Set(u"qty", Int(3));
  Cli(file, "UPDATE orders SET qty = 7 WHERE id = 1;");  // would conflict if anything were sent
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(recordset->GetFlags(1), 0u);
  EXPECT_EQ(Rows(), "1|Anna|7\n2|Jonas|NULL\n");
}

TEST_F(CommitTest, ASecondWritersChangeIsReportedAndTheSecondCommitOverwrites) {
  Set(u"qty", Int(4));
  Cli(file, "UPDATE orders SET qty = 8 WHERE id = 1;");
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_ASYNC_UPDATE");
  EXPECT_NE(Utf8(Status::GetErrorText())
                .find("Column 'orders.qty' originally had the value of '3' but was then changed to '8'."),
            std::string::npos)
      << Utf8(Status::GetErrorText());
  Status::ClearError();
  EXPECT_EQ(recordset->GetFlags(1) & RecordFlagConflict, uint32_t(RecordFlagConflict));
  EXPECT_EQ(Rows(), "1|Anna|8\n2|Jonas|NULL\n");
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|4\n2|Jonas|NULL\n");
}

TEST_F(CommitTest, ASecondWritersDeleteIsReported) {
  Set(u"qty", Int(4));
  Cli(file, "DELETE FROM orders WHERE id = 1;");
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_ASYNC_UPDATE");
  EXPECT_NE(Utf8(Status::GetErrorText()).find("Row '1' of table 'orders' has been deleted."), std::string::npos);
  Status::ClearError();
  EXPECT_EQ(recordset->GetFlags(1) & 0x11u, 0x11u);
}

// Many rows of every kind in one commit, the key selected last: rows far
// apart (beyond what the commit reads ahead of the row it writes) are each
// written once, in row order, and every new row gets its own identity; the
// key column found for the first row holds for the rest.
// New rows by the hundred and by the thousand: a commit of many rows fetches
// them ahead, a smaller one reaches them directly; both write each row once.
class ManyRowsCommitTest : public CommitTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ManyRowsCommitTest, EveryKindIsWrittenOnce) {
  const int32_t added = GetParam();
  Cli(file, "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
            "INSERT INTO orders SELECT i, 'old' || i, i FROM n;");
  recordset = connection->OpenRecordset(u"SELECT customer, qty, id FROM orders ORDER BY id;");
  ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
  it = recordset->OpenIterator(-1, RecordsetShowNew);
  for (int32_t row = 7; row <= 60; row += 7) {
    it->SetCurrentRow(row);
    Set(u"qty", Int(1000 + row));
  }
  for (int32_t row = 10; row <= 50; row += 10) {
    it->SetCurrentRow(row);
    it->DeleteCurrent();
  }
  std::string names;
  int32_t written = 0;
  for (int32_t i = 0; i < added; ++i) {
    it->MoveNew();
    if (i % 50 == 49) continue;  // left without a value: not written
    std::string name = "new" + std::to_string(i);
    Set(u"customer", Var::VarFromString(String::FromUtf8(name.c_str())));
    Set(u"qty", Int(i % 1000));  // below the changed rows' quantities
    names += (names.empty() ? "" : ",") + name;
    ++written;
  }
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Rows 7 to 56 by sevens changed, 10 to 50 by tens deleted (the last one
  // stays: the file would give its identity to the first new row).
  EXPECT_EQ(Cli(file, "SELECT count(*), group_concat(id) FROM orders WHERE qty >= 1000;"), "8|7,14,21,28,35,42,49,56\n");
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM orders WHERE id <= 60;"), "55\n");
  EXPECT_EQ(Cli(file, "SELECT group_concat(customer) FROM (SELECT customer FROM orders WHERE id > 60 ORDER BY id);"),
            names + "\n");
  EXPECT_EQ(Cli(file, "SELECT min(id), max(id) FROM orders WHERE id > 60;"),
            "61|" + std::to_string(60 + written) + "\n");
  // Each new row holds the identity the database gave it.
  Ref<Field> key = it->FindField(u"orders.id", false);
  Ref<Field> customer = it->FindField(u"orders.customer", false);
  ASSERT_TRUE(key && customer);
  int32_t expected = 61, seen = 0;
  for (int32_t row = 1; row < recordset->GetStoreCount(); ++row) {
    EXPECT_EQ(recordset->GetFlags(row), 0u) << row;
    if (!(recordset->GetValue(row, customer->GetIndex()).GetStringW().Left(3) == u"new")) continue;
    EXPECT_EQ(recordset->GetValue(row, key->GetIndex()).GetInt32(), expected++) << row;
    ++seen;
  }
  EXPECT_EQ(seen, written);
  EXPECT_FALSE(recordset->IsDirty());
}
INSTANTIATE_TEST_SUITE_P(Sizes, ManyRowsCommitTest, ::testing::Values(200, 6000));

// New rows that need only their insert are written as runs; every other kind
// of row between them ends a run and is written the general way, and the next
// run starts after it. Each sequence of row kinds is committed first with one
// new row the file refuses (every row, key and flag as before the commit),
// then put right and committed; with and without the key in the query (then
// it joins the header and the rows made before are shorter).
//   n  a new row with values        k  a new row with a key the script chose
//   e  a new row left without any   d  a new row deleted again
//   c  the first loaded row changed  h  a new row with a new child row
//   b  a new row the file refuses at first
TEST_F(CommitTest, RunsOfNewRowsEndAtEveryOtherKindOfRowAndAreUndoneAsAWhole) {
  const char* const sequences[] = {"nnn", "bnn", "nnb", "knnb", "nnkn", "nenb", "ndnn", "cnnbn", "nhnbn", "hnn",
                                   "ncn", "nnh", "kbk", "eeb", "nnnnnnnnnb"};
  for (bool selectsKey : {true, false}) {
    for (const char* sequence : sequences) {
      // A loaded row is changed through its key: only when the query selects it.
      if (!selectsKey && strchr(sequence, 'c')) continue;
      SCOPED_TRACE(std::string(sequence) + (selectsKey ? " with the key" : " without the key"));
      Cli(file, "DELETE FROM orders WHERE id > 2; UPDATE orders SET qty = 3 WHERE id = 1; DELETE FROM lines WHERE id > 3;");
      recordset = connection->OpenRecordset(selectsKey ? u"SELECT * FROM orders ORDER BY id;"
                                                       : u"SELECT customer, qty FROM orders ORDER BY id;");
      ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
      recordset->AddChildQuery(u"lines", u"SELECT * FROM lines WHERE orderId = {id} ORDER BY id");
      it = recordset->OpenIterator(-1, RecordsetShowNew);
      // What the file should hold afterwards, the identities given in row order.
      std::string expected = "1|Anna|3\n2|Jonas|NULL\n";
      std::string keys;  // each written new row's name and the key it should hold, in row order
      std::string notes;  // the child rows written
      int32_t nextId = 3, badRow = -1;
      for (int32_t i = 0; sequence[i]; ++i) {
        const char kind = sequence[i];
        if (kind == 'c') {
          it->SetCurrentRow(1);
          Set(u"qty", Int(13));
          expected.replace(0, 8, "1|Anna|13");
          continue;
        }
        it->MoveNew();
        if (kind == 'e') continue;
        const std::string name = std::string(1, kind) + std::to_string(i);
        Set(u"customer", Var::VarFromString(String::FromUtf8(name.c_str())));
        Set(u"qty", Int(kind == 'b' ? -1 : i));
        if (kind == 'd') {
          it->DeleteCurrent();
          continue;
        }
        if (kind == 'h') {
          Ref<Recordset> lines = it->GetChild(0);
          ASSERT_TRUE(lines) << Utf8(Status::GetErrorText());
          Ref<RecordsetIterator> lineIt = lines->OpenIterator(-1, RecordsetShowNew);
          lineIt->MoveNew();
          lineIt->GetField(2)->SetValue(Var::VarFromString(String::FromUtf8(name.c_str())));
          notes += (notes.empty() ? "" : ",") + name;
        }
        int32_t id = nextId;
        if (kind == 'k') {
          id = 50 + i;
          Set(u"orders.id", Int(id));
        }
        if (kind == 'b') badRow = it->GetCurrentRow();
        nextId = std::max(nextId, id + 1);
        keys += name + ":" + std::to_string(id) + ",";
        expected += std::to_string(id) + "|" + name + "|" + std::to_string(i) + "\n";
      }
      // Without the key in the query, a keyed row brought it into the header;
      // the rows made before are shorter and are read as they are.
      const int32_t columns = recordset->GetFieldCount(), rows = recordset->GetStoreCount();
      Ref<Field> keyBefore = it->FindField(u"orders.id", false);
      Status::ClearError();
      const int32_t keyBeforeColumn = keyBefore ? keyBefore->GetIndex() : -1;
      std::vector<uint32_t> flags;
      std::vector<std::string> keyCells;
      for (int32_t row = 1; row < rows; ++row) {
        flags.push_back(recordset->GetFlags(row));
        Var cell;
        recordset->ReadValue(row, keyBeforeColumn, cell);
        keyCells.push_back(Utf8(cell.GetTypeName()) + ":" + Utf8(cell.GetStringW()));
      }
      if (badRow > 0) {
        recordset->Commit();
        EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL_SQL");
        Status::ClearError();
        EXPECT_EQ(Rows(), "1|Anna|3\n2|Jonas|NULL\n");
        EXPECT_EQ(Cli(file, "SELECT count(*) FROM lines;"), "3\n");
        ASSERT_EQ(recordset->GetStoreCount(), rows);
        EXPECT_EQ(recordset->GetFieldCount(), columns);
        for (int32_t row = 1; row < rows; ++row) {
          EXPECT_EQ(recordset->GetFlags(row), flags[size_t(row - 1)]) << row;
          Var cell;
          recordset->ReadValue(row, keyBeforeColumn, cell);
          EXPECT_EQ(Utf8(cell.GetTypeName()) + ":" + Utf8(cell.GetStringW()), keyCells[size_t(row - 1)]) << row;
        }
        EXPECT_TRUE(recordset->IsDirty());
        it->SetCurrentRow(badRow);
        const int32_t i = int32_t(strchr(sequence, 'b') - sequence);
        Set(u"qty", Int(i));
      }
      recordset->Commit();
      ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
      EXPECT_EQ(Rows(), expected);
      EXPECT_EQ(Cli(file, "SELECT group_concat(note) FROM (SELECT note FROM lines WHERE id > 3 ORDER BY id);"),
                notes + "\n");
      // The rows without values are gone; each new row holds its key.
      Ref<Field> key = it->FindField(u"orders.id", false), customer = it->FindField(u"orders.customer", false);
      ASSERT_TRUE(key && customer) << Utf8(Status::GetErrorText());
      std::string held;
      for (int32_t row = 3; row < recordset->GetStoreCount(); ++row) {
        EXPECT_EQ(recordset->GetFlags(row), 0u) << row;
        held += Utf8(recordset->GetValue(row, customer->GetIndex()).GetStringW()) + ":" +
                std::to_string(recordset->GetValue(row, key->GetIndex()).GetInt32()) + ",";
      }
      EXPECT_EQ(held, keys);
      EXPECT_FALSE(recordset->IsDirty());
      it.Release();
      recordset.Release();
    }
  }
}

TEST_F(CommitTest, AFailedStatementRollsEverythingBackAndKeepsTheRows) {
  it->MoveNew();
  Set(u"customer", Text(u"Nina"));
  Set(u"qty", Int(2));
  it->MoveFirst();
  Set(u"qty", Int(-1));  // refused by the CHECK constraint the tool made
  uint32_t before = recordset->GetFlags(1);
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL_SQL");
  Status::ClearError();
  EXPECT_EQ(Rows(), "1|Anna|3\n2|Jonas|NULL\n");
  // The rows are as they were: the new row's key is not the one the aborted insert got.
  EXPECT_EQ(recordset->GetFlags(1), before);
  EXPECT_EQ(recordset->GetFlags(3), uint32_t(RecordFlagNew | RecordFlagModified | RecordFlagFieldModified));
  EXPECT_EQ(recordset->GetValue(3, 0).GetType(), VarTypeNull);
  EXPECT_EQ(recordset->GetValue(1, 2).GetInt32(), -1);
  EXPECT_TRUE(recordset->IsDirty());
  Set(u"qty", Int(6));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|6\n2|Jonas|NULL\n3|Nina|2\n");
}

TEST_F(CommitTest, ANewRowWithAKeyTheScriptChoseIsInserted) {
  it->MoveNew();
  Set(u"id", Int(40));
  Set(u"customer", Text(u"Keyed"));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|3\n2|Jonas|NULL\n40|Keyed|NULL\n");
}

// A new row's date goes to the insert as the row holds it, unless the
// connection stores dates in UTC: then it is converted first. Several rows
// in one commit, so the statement kept from row to row binds each.
TEST_F(CommitTest, NewRowsDatesAreStoredInUtcOnlyWhenTheConnectionSaysSo) {
  // Local time two hours ahead of universal time, whatever the machine's zone.
  const char* zone = getenv("TZ");
  const std::string savedZone = zone ? zone : "";
  setenv("TZ", "XST-2", 1);
  tzset();
  struct ZoneBack {
    bool had;
    std::string zone;
    ~ZoneBack() {
      if (had)
        setenv("TZ", zone.c_str(), 1);
      else
        unsetenv("TZ");
      tzset();
    }
  } zoneBack{zone != nullptr, savedZone};
  DateTime given;
  given.ParseIso(u"2004-03-07 17:04:09");
  struct Case {
    bool utcDates;
    uint32_t behind;  // seconds the stored text is behind the moment the row holds
  } cases[] = {{false, 0}, {true, 7200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utcDates ? "UTC" : "local");
    connection->Execute(u"DROP TABLE IF EXISTS visits; CREATE TABLE visits (id integer primary key, at datetime);");
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    connection->SetFlag(Connection::FlagUTCDates, c.utcDates);
    Ref<Recordset> visits = connection->OpenRecordset(u"SELECT * FROM visits;");
    ASSERT_TRUE(visits) << Utf8(Status::GetErrorText());
    Ref<RecordsetIterator> at = visits->OpenIterator(-1, RecordsetShowNew);
    for (int i = 0; i < 3; ++i) {
      at->MoveNew();
      Var moment;
      moment.SetDateTime(given.GetSeconds() + uint32_t(i) * 60);
      at->FindField(u"at", true)->SetValue(moment);
      ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    }
    std::string held;
    for (int32_t row = 1; row <= 3; ++row) {
      const uint32_t seconds = visits->GetValue(row, 1).GetDateTime();
      held += (row > 1 ? "," : "") + Utf8(DateTime::FromSeconds(seconds - c.behind).FormatIso());
    }
    visits->Commit();
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    EXPECT_EQ(Cli(file, "SELECT group_concat(at, ',') FROM (SELECT at FROM visits ORDER BY id);"), held + "\n");
    // The rows' keys are read back; the moments they hold are left as they were.
    for (int32_t row = 1; row <= 3; ++row) {
      EXPECT_EQ(visits->GetValue(row, 0).GetInt32(), row);
      EXPECT_EQ(visits->GetValue(row, 1).GetType(), VarTypeDateTime);
    }
    at.Release();
    visits.Release();
  }
  connection->SetFlag(Connection::FlagUTCDates, false);
}

TEST(CommitWithoutLoad, ChangesWithNowhereToGoAreAnError) {
  EnsureEvents();
  Ref<Recordset> orphan(DT_NEW Recordset());
  orphan->Commit();
  EXPECT_TRUE(Status::IsOK());  // nothing to write
  orphan->AddRow();
  orphan->MarkFieldChanged(1);
  orphan->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL");
  Status::ClearError();
}

}  // namespace

namespace {

TEST_F(CommitTest, APreservingRefreshKeepsOurChangesOverTheReloadedRows) {
  Set(u"qty", Int(4));                      // row 1: ours
  it->MoveNext(false);
  Set(u"customer", Text(u"Jo"));            // row 2: deleted elsewhere
  it->MoveNew();
  Set(u"customer", Text(u"Neu"));           // a new row
  Cli(file, "UPDATE orders SET qty = 8 WHERE id = 1; DELETE FROM orders WHERE id = 2;");
  String report = recordset->Refresh(true);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(report),
            "Could not apply MODIFICATION (orders.customer=Jo) as row is now missing (orders.id=2), changed discarded");
  ASSERT_EQ(recordset->GetStoreCount(), 3);  // row 1 reloaded and the new row
  EXPECT_EQ(recordset->GetValue(1, 2).GetInt32(), 4);
  EXPECT_EQ(Utf8(recordset->GetBaseValue(1, u"orders.qty").GetStringW()), "8");
  EXPECT_EQ(recordset->GetFlags(2) & RecordFlagNew, uint32_t(RecordFlagNew));
  EXPECT_EQ(Utf8(recordset->GetValue(2, 1).GetStringW()), "Neu");
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Rows(), "1|Anna|4\n2|Neu|NULL\n");  // the engine reuses the free key
}

TEST_F(CommitTest, APlainRefreshDiscardsEverything) {
  Set(u"qty", Int(4));
  it->MoveNew();
  EXPECT_TRUE(recordset->IsDirty());
  EXPECT_TRUE(recordset->Refresh(false).IsEmpty());
  EXPECT_FALSE(recordset->IsDirty());
  EXPECT_EQ(recordset->GetStoreCount(), 3);
  EXPECT_EQ(recordset->GetValue(1, 2).GetInt32(), 3);
  EXPECT_EQ(connection->GetUserCount(), 1);
}

TEST(SortOrder, ClausesAreReadAndWritten) {
  struct Case {
    const char16_t* sql;
    std::vector<std::pair<const char16_t*, bool>> add;  // columns added, in order
    const char* rewritten;
  } cases[] = {
      {u"SELECT * FROM t ORDER BY a LIMIT 10", {{u"b", false}}, "SELECT * FROM t ORDER BY a ASC ,b DESC LIMIT 10"},
      {u"SELECT * FROM t", {{u"a", true}}, "SELECT * FROM t ORDER BY a ASC "},
      {u"SELECT * FROM t ORDER BY x DESC", {{u"x", true}}, "SELECT * FROM t ORDER BY x ASC "},
      {u"SELECT * FROM (SELECT * FROM u ORDER BY z) ORDER BY y", {{u"q", true}},
       "SELECT * FROM (SELECT * FROM u ORDER BY z) ORDER BY y ASC ,q ASC "},
  };
  for (const Case& c : cases) {
    Ref<Recordset> rs(DT_NEW Recordset());
    rs->SetSql(c.sql);
    rs->ParseSortList();
    for (auto& [column, ascending] : c.add) rs->AddSortColumn(column, ascending, false);
    EXPECT_EQ(Utf8(rs->GetSql()), c.rewritten) << Utf8(c.sql);
  }
  Ref<Recordset> rs(DT_NEW Recordset());
  rs->SetSql(u"SELECT * FROM t ORDER BY a ASC ,b DESC LIMIT 10");
  rs->ParseSortList();
  ASSERT_EQ(rs->GetSortList().size(), 2u);
  EXPECT_EQ(Utf8(rs->GetSortList()[1].column), "b");
  EXPECT_FALSE(rs->GetSortList()[1].ascending);
  rs->AddSortColumn(u"A", true, false);  // already so: nothing is rewritten
  EXPECT_EQ(Utf8(rs->GetSql()), "SELECT * FROM t ORDER BY a ASC ,b DESC LIMIT 10");
  rs->ClearSortColumns(false);
  EXPECT_EQ(Utf8(rs->GetSql()), "SELECT * FROM t LIMIT 10");
}

TEST_F(CommitTest, SortDirectionsNameHeaderColumns) {
  recordset = connection->OpenRecordset(u"SELECT id AS x, qty FROM orders ORDER BY x DESC");
  ASSERT_TRUE(recordset);
  EXPECT_EQ(recordset->GetSortDirection(0), 1);  // header "x"
  EXPECT_EQ(recordset->GetSortDirection(1), 2);  // header "orders.qty"
  recordset->AddSortColumn(u"qty", true, true);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(recordset->GetSql()), "SELECT id AS x, qty FROM orders ORDER BY x DESC ,qty ASC ");
  EXPECT_EQ(recordset->GetValue(1, 0).GetInt32(), 2);
}

}  // namespace

namespace {

TEST_F(CommitTest, RecordMacrosReadTheCurrentRecord) {
  struct Case {
    const char16_t* text;
    const char* expected;
  } cases[] = {
      {u"{id=%05d}", "00001"},
      {u"{orders.customer}/{qty}", "Anna/3"},
      {u"{nosuch}", "0"},
      {u"{tmpdir}", nullptr},  // a built-in name wins over any field
  };
  for (const Case& c : cases) {
    RecordMacroExpander expander(it.Get());
    std::string out = Utf8(expander.Expand(c.text));
    if (c.expected)
      EXPECT_EQ(out, c.expected) << Utf8(c.text);
    else
      EXPECT_NE(out, "0");
  }
  it->MoveLast();
  it->MoveNext(false);
  EXPECT_EQ(Utf8(RecordMacroExpander(it.Get()).Expand(u"{id}")), "0");
  EXPECT_EQ(Utf8(RecordMacroExpander(nullptr).Expand(u"{id}")), "0");
}

// A field without a format shows as an element shows its value: a number
// in its shortest exact form; a format of the template still rules.
TEST(RecordMacros, ANumberWithoutAFormatShowsItsShortestExactText) {
  EnsureEvents();
  Ref<Recordset> rs(DT_NEW Recordset());
  rs->GetHeaderRow().ElementAt(0).SetStringW(u"t.v");
  rs->GetHeaderRow().ElementAt(1).SetStringW(u"t.w");
  rs->AddRow();
  rs->GetValue(1, 0).SetDouble(1e-7);
  rs->GetValue(1, 1).SetDouble(12345678.123456789);
  Ref<RecordsetIterator> it = rs->OpenIterator(1, RecordsetShowNew);
  const struct {
    const char16_t* text;
    const char* expected;
  } cases[] = {
      {u"{v}", "1e-07"},
      {u"{w} / {t.v}", "12345678.12345679 / 1e-07"},
      {u"{w=%.2f}", "12345678.12"},
      {u"{v=%s}", "1e-07"},
      {u"{v=%e}", "1.000000e-07"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(RecordMacroExpander(it.Get()).Expand(c.text)), c.expected) << Utf8(c.text);
}

TEST(QueryTemplates, ValuesBecomeParametersOrDoubledQuotes) {
  EnsureEvents();
  Ref<Recordset> rs(DT_NEW Recordset());
  rs->GetHeaderRow().ElementAt(0).SetStringW(u"t.v");
  rs->AddRow();
  rs->GetValue(1, 0).SetStringW(u"x'); DROP TABLE t;--{appdir}");
  Ref<RecordsetIterator> it = rs->OpenIterator(1, RecordsetShowNew);
  struct Case {
    const char16_t* text;
    const char* sql;
    int params;
  } cases[] = {
      {u"SELECT * FROM u WHERE a = {v}", "SELECT * FROM u WHERE a = ?", 1},
      {u"SELECT * FROM u WHERE a = '{v}'", "SELECT * FROM u WHERE a = ?", 1},
      {u"SELECT * FROM u WHERE a LIKE '%{v}%'", "SELECT * FROM u WHERE a LIKE '%x''); DROP TABLE t;--{appdir}%'", 0},
      {u"SELECT 'it''s', {v}", "SELECT 'it''s', ?", 1},
  };
  for (const Case& c : cases) {
    Var params;
    String sql = ExpandQueryTemplate(c.text, it.Get(), params);
    EXPECT_EQ(Utf8(sql), c.sql);
    ASSERT_EQ(params.GetValueCount(), c.params);
    if (c.params) EXPECT_EQ(Utf8(params[0].GetStringW()), "x'); DROP TABLE t;--{appdir}");
  }
}

TEST_F(CommitTest, ChildRecordsetsOpenPerRowMarkTheParentAndGoWithItsDelete) {
  recordset->AddChildQuery(u"lines", u"SELECT * FROM lines WHERE orderId = {id} ORDER BY id");
  Ref<Recordset> lines = it->GetDetailRecordset(u"LINES");
  ASSERT_TRUE(lines) << Utf8(Status::GetErrorText());
  EXPECT_EQ(lines->GetStoreCount(), 3);
  EXPECT_EQ(it->GetChild(0).Get(), lines.Get());  // cached for the row
  Ref<RecordsetIterator> lineIt = lines->OpenIterator(-1, RecordsetShowNew);
  lineIt->GetField(2)->SetValue(Text(u"x'); DROP TABLE orders;--{appdir}"));
  EXPECT_EQ(recordset->GetFlags(1), uint32_t(RecordFlagModified));  // a child's change marks the parent row
  EXPECT_TRUE(recordset->IsDirty());
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT note FROM lines WHERE id = 1;"), "x'); DROP TABLE orders;--{appdir}\n");

  it->DeleteCurrent();
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT group_concat(id) FROM lines;"), "3\n");
  EXPECT_EQ(Rows(), "2|Jonas|NULL\n");
}

// A file written before text was UTF-8 gets its text in that form in child
// queries too: the parent's value, changed by the user, is bound in the
// file's form and finds the child rows stored then; a child row changed and
// committed is written in that form.
TEST_F(CommitTest, ChildQueriesOfAFileInTheOldFormFindItsText) {
  it.Release();
  recordset.Release();
  connection->Close();
  Cli(file, "UPDATE lines SET note = CAST(X'4DFC6C6C6572' AS TEXT) WHERE id IN (1, 3);");  // Latin-1
  Load();
  recordset->AddChildQuery(u"same", u"SELECT * FROM lines WHERE note = {customer} ORDER BY id");
  Set(u"customer", Text(u"M\u00fcller"));
  Ref<Recordset> same = it->GetDetailRecordset(u"SAME");
  ASSERT_TRUE(same) << Utf8(Status::GetErrorText());
  ASSERT_EQ(same->GetStoreCount(), 3);  // the header and rows 1 and 3
  Ref<RecordsetIterator> lineIt = same->OpenIterator(-1, RecordsetShowNew);
  lineIt->MoveFirst();
  lineIt->GetField(2)->SetValue(Text(u"M\u00fcller & Zo\u00eb"));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT id, hex(note) FROM lines ORDER BY id; SELECT hex(customer) FROM orders WHERE id = 1;"),
            "1|4DFC6C6C65722026205A6FEB\n2|62\n3|4DFC6C6C6572\n4DFC6C6C6572\n");
}

TEST_F(CommitTest, ADeleteWhoseChildQueryCannotOpenFails) {
  recordset->AddChildQuery(u"broken", u"SELECT * FROM nowhere WHERE orderId = {id}");
  it->DeleteCurrent();
  recordset->Commit();
  EXPECT_FALSE(Status::IsOK());
  Status::ClearError();
  EXPECT_EQ(Rows(), "1|Anna|3\n2|Jonas|NULL\n");
  EXPECT_EQ(recordset->GetFlags(1), uint32_t(RecordFlagDeleted));
}

}  // namespace

namespace {

// A child that committed inside its parent's transaction is written back by
// the database's rollback when the parent aborts later; its rows come back
// with their changes pending, and the next commit writes them.
TEST_F(CommitTest, AnAbortedParentCommitRestoresTheChildrenThatHadCommitted) {
  recordset->AddChildQuery(u"lines", u"SELECT * FROM lines WHERE orderId = {id} ORDER BY id");
  Ref<Recordset> lines = it->GetDetailRecordset(u"LINES");
  ASSERT_TRUE(lines) << Utf8(Status::GetErrorText());
  Ref<RecordsetIterator> lineIt = lines->OpenIterator(-1, RecordsetShowNew);
  lineIt->GetField(2)->SetValue(Text(u"changed"));
  lineIt->MoveNext(false);
  lineIt->DeleteCurrent();
  uint32_t firstFlags = lines->GetFlags(1), secondFlags = lines->GetFlags(2);
  it->MoveNext(false);
  Set(u"qty", Int(-1));  // the second order fails after the first order's lines committed
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL_SQL");
  Status::ClearError();
  EXPECT_EQ(Cli(file, "SELECT group_concat(note) FROM lines;"), "a,b,c\n");
  ASSERT_EQ(lines->GetStoreCount(), 3);
  EXPECT_EQ(lines->GetFlags(1), firstFlags);
  EXPECT_EQ(lines->GetFlags(2), secondFlags);
  EXPECT_EQ(Utf8(lines->GetValue(1, 2).GetStringW()), "changed");
  EXPECT_EQ(Utf8(lines->GetBaseValue(1, u"lines.note").GetStringW()), "a");
  EXPECT_TRUE(lines->IsDirty());

  Set(u"qty", Int(4));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT group_concat(note) FROM lines;"), "changed,c\n");
  EXPECT_EQ(lines->GetStoreCount(), 2);
  EXPECT_FALSE(lines->IsDirty());
}

}  // namespace

namespace {

// What the database holds when a child's "CommitComplete" arrives, read by
// the sqlite3 tool from outside the connection.
class CompletionWitness : public EventListener {
public:
  explicit CompletionWitness(std::string file) : m_file(std::move(file)) {}
  void OnEvent(EventRecord& record) override {
    if (!record.GetName().EqualsNoCase(u"CommitComplete")) return;
    seen.push_back(Cli(m_file, "SELECT note FROM lines WHERE id = 1;"));
  }
  std::vector<std::string> seen;

private:
  std::string m_file;
};

// A child commits inside its parent's transaction: its "CommitComplete" says
// its rows are stored only once the parent's transaction has committed, and
// never for a commit that the parent then rolls back.
TEST_F(CommitTest, AChildsCommitCompleteWaitsForTheOutermostCommit) {
  recordset->AddChildQuery(u"lines", u"SELECT * FROM lines WHERE orderId = {id} ORDER BY id");
  Ref<Recordset> lines = it->GetDetailRecordset(u"LINES");
  ASSERT_TRUE(lines) << Utf8(Status::GetErrorText());
  CompletionWitness witness(file);
  lines->AddListener(&witness, String(), false);
  Ref<RecordsetIterator> lineIt = lines->OpenIterator(-1, RecordsetShowNew);
  lineIt->GetField(2)->SetValue(Text(u"changed"));
  it->MoveNext(false);
  Set(u"qty", Int(-1));  // refused after the first order's lines were written
  recordset->Commit();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL_SQL");
  Status::ClearError();
  EXPECT_TRUE(witness.seen.empty());
  EXPECT_EQ(Cli(file, "SELECT note FROM lines WHERE id = 1;"), "a\n");

  Set(u"qty", Int(4));
  recordset->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  ASSERT_EQ(witness.seen.size(), 1u);
  EXPECT_EQ(witness.seen[0], "changed\n");  // committed before the event

  // A script's own transaction around a commit: the completion waits for its end too.
  lineIt->MoveFirst();
  lineIt->GetField(2)->SetValue(Text(u"again"));
  connection->BeginTransaction();
  lines->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(witness.seen.size(), 1u);
  connection->AbortTransaction();
  EXPECT_EQ(witness.seen.size(), 1u);
  EXPECT_EQ(Cli(file, "SELECT note FROM lines WHERE id = 1;"), "changed\n");
  lines->RemoveListener(&witness, String());
}

// Text the connection makes never depends on an error an unrelated earlier
// call left in the status.
TEST_F(CommitTest, NamesAndConditionsAreMadeWhateverAnEarlierErrorLeft) {
  ASSERT_TRUE(connection->IsOpen());
  DateTime date;
  date.ParseIso(u"2004-03-07 17:04:09");
  struct Case {
    const char* what;
    std::function<String()> make;
    const char* text;
  } cases[] = {
      {"QuoteName", [&] { return connection->QuoteName(u"qty"); }, "[qty]"},
      {"FormatIsNull", [&] { return connection->FormatIsNull(u"qty", VarTypeInt32); }, "[qty] IS NULL"},
      {"FormatBool", [&] { return connection->FormatBool(true); }, "'true'"},
      {"FormatDate", [&] { return connection->FormatDate(date); }, "'2004-03-07 17:04:09'"},
  };
  for (const Case& c : cases) {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    EXPECT_EQ(Utf8(c.make()), c.text) << c.what;
    Status::ClearError();
  }
}

}  // namespace
