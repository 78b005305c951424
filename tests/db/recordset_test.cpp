// Recordsets, iterators and fields over a real database file: the row store
// and its flags, positions under each option, moves and their announcements,
// deleting, and fields that outlive their iterator.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"

#include <functional>
#include <vector>

using namespace dbtest;

namespace {

// Records the names (and a few arguments) of the events it hears.
class Recorder : public EventListener {
public:
  void OnEvent(EventRecord& record) override {
    std::string line = Utf8(record.GetName());
    if (record.GetArgs().HasElement(u"Row")) line += " row=" + std::to_string(record.GetArgs().GetElementInt32(u"Row", 0));
    if (record.GetArgs().HasElement(u"DataShifted"))
      line += std::string(" shifted=") + (record.GetArgs().GetElementBool(u"DataShifted", false) ? "1" : "0");
    heard.push_back(line);
    if (onHear) onHear(record);
  }
  std::string Joined() {
    std::string out;
    for (auto& h : heard) out += h + ";";
    heard.clear();
    return out;
  }
  std::vector<std::string> heard;
  std::function<void(EventRecord&)> onHear;
};

class RecordsetTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureEvents();
    Status::ClearError();
    file = ScratchDir() + "/r.kvd";
    Cli(file, "CREATE TABLE t (id integer primary key, name Text, qty int32);"
              "INSERT INTO t VALUES (1, 'a', 10); INSERT INTO t VALUES (2, 'b', 20); INSERT INTO t VALUES (3, 'c', 30);");
    connection = DT_NEW Connection();
    ASSERT_TRUE(connection->SetDriver(u"DTSQL"));
    ASSERT_TRUE(connection->SetPath(String::FromUtf8(file.c_str())));
    ASSERT_TRUE(connection->SetConnectOptions(ConnectIgnoreConflicts));
    recordset = connection->OpenRecordset(u"SELECT * FROM t ORDER BY id;");
    ASSERT_TRUE(recordset) << Utf8(Status::GetErrorText());
  }
  void TearDown() override {
    recordset.Release();
    if (connection) connection->Close();
  }
  std::string file;
  Ref<Connection> connection;
  Ref<Recordset> recordset;
};

TEST_F(RecordsetTest, LoadsRowsWithClearFlagsAndCountsItsUser) {
  EXPECT_EQ(recordset->GetStoreCount(), 4);
  EXPECT_EQ(recordset->GetFieldCount(), 3);
  EXPECT_EQ(Utf8(recordset->GetHeaderRow()[1].GetStringW()), "t.name");
  EXPECT_EQ(recordset->GetFlags(2), 0u);
  for (int32_t r = 1; r < recordset->GetStoreCount(); ++r) {
    // Each row as the store holds it: flags UInt32 0, no base values, the cells.
    EXPECT_EQ(recordset->GetRowFlags(r).GetType(), VarTypeUInt32) << r;
    EXPECT_EQ(recordset->GetRowFlags(r).GetUInt32(), 0u) << r;
    EXPECT_EQ(recordset->GetBaseValues(r).GetType(), VarTypeUninit) << r;
    EXPECT_EQ(recordset->GetValue(r, 0).GetType(), VarTypeStringW) << r;
  }
  EXPECT_EQ(Utf8(recordset->GetValue(2, 1).GetStringW()), "b");
  EXPECT_EQ(connection->GetUserCount(), 1);
  EXPECT_FALSE(connection->Close());
  recordset->Close();
  recordset->Close();  // a second close counts nothing
  EXPECT_EQ(connection->GetUserCount(), 0);
  EXPECT_TRUE(connection->Close());

  Ref<Recordset> empty = connection->OpenRecordset(u"SELECT * FROM t WHERE id > 10;");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetStoreCount(), 1);
  EXPECT_EQ(empty->AddRow(), 1);
  EXPECT_FALSE(empty->IsDirty());  // adding alone does not make it dirty
  Ref<Recordset> none = connection->OpenRecordset(u"");
  EXPECT_EQ(none->GetConnection(), nullptr);
}

// Loaded rows are kept packed and their values made when a row is first
// read: a cell reads the same before and after its row is made, and as it was
// loaded even when the connection's text option changes in between.
TEST_F(RecordsetTest, CellsReadAsLoadedWhetherTheirRowWasMadeOrNot) {
  std::string other = ScratchDir() + "/cells.kvd";
  Cli(other, "CREATE TABLE c (v);"
             "INSERT INTO c VALUES (-9223372036854775808); INSERT INTO c VALUES (2.5); INSERT INTO c VALUES (0.1);"
             "INSERT INTO c VALUES (NULL); INSERT INTO c VALUES ('Jonas Müller'); INSERT INTO c VALUES ('');"
             "INSERT INTO c VALUES (CAST(X'4772F6DF65' AS TEXT)); INSERT INTO c VALUES ('\\u2d4e');"
             "INSERT INTO c VALUES (X'41FF');");
  struct Case {
    int32_t type;
    std::string text;
  };
  const Case cases[] = {
      {VarTypeStringW, "-9223372036854775808"},
      {VarTypeStringW, "2.5"},
      {VarTypeStringW, "0.1"},
      {VarTypeNull, ""},
      {VarTypeStringW, "Jonas Müller"},
      {VarTypeStringW, ""},
      {VarTypeStringA, "Gr\xf6\xdf" "e"},  // Latin-1 bytes kept as they are
      {VarTypeStringW, "中"},              // the old escape of U+4E2D
      {VarTypeStringA, "A\xff"},
  };
  Ref<Connection> c(DT_NEW Connection());
  ASSERT_TRUE(c->SetDriver(u"DTSQL"));
  ASSERT_TRUE(c->SetPath(String::FromUtf8(other.c_str())));
  ASSERT_TRUE(c->SetConnectOptions(ConnectIgnoreConflicts));
  Ref<Recordset> rs = c->OpenRecordset(u"SELECT v FROM c ORDER BY rowid;");
  ASSERT_TRUE(rs) << Utf8(Status::GetErrorText());
  ASSERT_EQ(rs->GetStoreCount(), int32_t(std::size(cases)) + 1);
  c->GetProvider()->SetOptions(ProviderNoUnicodeEscapes, 0);  // after the load: the rows keep how they were read
  for (int32_t r = 1; r < rs->GetStoreCount(); ++r) {
    const Case& want = cases[r - 1];
    Var unmade;
    rs->ReadValue(r, 0, unmade);
    EXPECT_EQ(rs->GetFlags(r), 0u) << r;
    Var& made = rs->GetValue(r, 0);
    for (const Var* v : {&unmade, &made}) {
      EXPECT_EQ(v->GetType(), want.type) << r;
      std::string got = v->GetType() == VarTypeStringA ? std::string(v->GetStringA().GetChars(), size_t(v->GetStringA().Length()))
                                                       : Utf8(v->GetStringW());
      EXPECT_EQ(got, want.text) << r;
    }
    Var again;
    rs->ReadValue(r, 0, again);
    EXPECT_TRUE(again.IsEqual(made, true)) << r;
  }
  Var outside;
  rs->ReadValue(1, 1, outside);
  EXPECT_EQ(outside.GetType(), VarTypeUninit);
  rs.Release();
  c->Close();
}

// Rows of every statement of a text stay in their order under the first
// header, whether they are read before or after a commit that changed others.
TEST_F(RecordsetTest, RowsNeverReadSurviveACommitOfOthers) {
  Ref<Recordset> rs = connection->OpenRecordset(u"SELECT * FROM t WHERE id < 3 ORDER BY id; SELECT * FROM t WHERE id = 3;");
  ASSERT_TRUE(rs) << Utf8(Status::GetErrorText());
  ASSERT_EQ(rs->GetStoreCount(), 4);
  Ref<RecordsetIterator> it = rs->OpenIterator(2, RecordsetShowNew);
  it->GetField(1)->SetValue(Var::VarFromString(u"B"));
  int32_t added = rs->AddRow();
  rs->GetValue(added, 1).SetStringW(u"d");
  rs->MarkFieldChanged(added);
  rs->Commit();
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT name FROM t ORDER BY id;"), "a\nB\nc\nd\n");
  const char* names[] = {"a", "B", "c", "d"};
  for (int32_t r = 1; r < rs->GetStoreCount(); ++r) {
    EXPECT_EQ(Utf8(rs->GetValue(r, 1).GetStringW()), names[r - 1]) << r;
    EXPECT_EQ(rs->GetFlags(r), 0u) << r;
  }
  Var rows;
  connection->GetRows(u"SELECT id, qty FROM t ORDER BY id;", rows);
  ASSERT_EQ(rows.GetValueCount(), 5);
  EXPECT_EQ(Utf8(rows[3][1].GetStringW()), "30");
  EXPECT_EQ(rows[4][1].GetType(), VarTypeNull);
}

TEST_F(RecordsetTest, DeletingNewRowsRemovesThemAndStoredRowsAreFlagged) {
  Recorder heard;
  recordset->AddListener(&heard, String(), false);
  int32_t added = recordset->AddRow();
  EXPECT_EQ(added, 4);
  EXPECT_EQ(recordset->GetFlags(4), uint32_t(RecordFlagNew));
  EXPECT_EQ(recordset->GetValue(4, 0).GetType(), VarTypeNull);
  recordset->AddRow();
  recordset->GetValue(5, 1).SetStringW(u"later");
  recordset->DeleteRow(4);  // new: removed, the next row moves down
  EXPECT_EQ(recordset->GetStoreCount(), 5);
  EXPECT_EQ(Utf8(recordset->GetValue(4, 1).GetStringW()), "later");
  recordset->DeleteRow(2);  // stored: flagged only
  EXPECT_EQ(recordset->GetFlags(2), uint32_t(RecordFlagDeleted));
  EXPECT_TRUE(recordset->IsDirty());
  EXPECT_EQ(heard.Joined(),
            "RowAdded;RowAdded;DeleteRowRequest;Changed;RowDeleted row=4;DeleteRowRequest;RowDeleted row=2;");
  recordset->SetDirty(true);  // already dirty: no event
  EXPECT_EQ(heard.Joined(), "");
  recordset->RemoveListener(&heard, String());
}

TEST_F(RecordsetTest, PositionsCountOnlyTheRowsShown) {
  recordset->AddRow();                                  // row 4, new
  recordset->DeleteRow(2);                              // row 2, deleted
  struct Case {
    uint32_t options;
    int32_t count;
    std::vector<int32_t> rows;  // the rows a walk with moveNext visits
  } cases[] = {
      {0, 2, {1, 3}},
      {RecordsetShowNew, 3, {1, 3, 4}},
      {RecordsetShowDeleted, 3, {1, 2, 3}},
      {RecordsetShowDeleted | RecordsetShowNew, 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Ref<RecordsetIterator> it = recordset->OpenIterator(-1, c.options);
    EXPECT_EQ(it->GetRecordCount(), c.count) << c.options;
    std::vector<int32_t> visited;
    int32_t position = 1;
    for (; it->RecordExists(); it->MoveNext(false), ++position) {
      visited.push_back(it->GetCurrentRow());
      EXPECT_EQ(it->GetRecordIndex(), position);
      EXPECT_EQ(it->RowToPosition(it->GetCurrentRow()), position);
      EXPECT_EQ(it->PositionToRow(position), it->GetCurrentRow());
    }
    EXPECT_EQ(visited, c.rows) << c.options;
    EXPECT_EQ(it->GetRecordFlags(), uint32_t(RecordFlagMissing));  // off the end, no bounce
    it->MoveAbsolute(99, true);                                    // past the end, bounce: the last shown row
    EXPECT_EQ(it->GetCurrentRow(), c.rows.back());
  }
  // Every row shown and no row: the index reads as -1 (4294967295 to scripts).
  Ref<Recordset> empty = connection->OpenRecordset(u"SELECT * FROM t WHERE id > 10;");
  Ref<RecordsetIterator> all = empty->OpenIterator(-1, RecordsetShowDeleted | RecordsetShowNew);
  EXPECT_EQ(all->GetRecordCount(), 0);
  EXPECT_EQ(uint32_t(all->GetRecordIndex()), 4294967295u);
  EXPECT_EQ(empty->OpenIterator(-1, RecordsetShowNew)->GetRecordIndex(), 0);
}

// "FieldChanged" carries the written row's position among the shown rows.
// The iterator keeps the last position it worked out; every change of which
// rows are shown (a deletion, new rows, a commit that drops rows, another
// option) must give the position a walk from the first row gives.
TEST_F(RecordsetTest, TheFieldChangedPositionFollowsEveryChangeOfTheShownRows) {
  Ref<RecordsetIterator> it = recordset->OpenIterator(-1, RecordsetShowNew);
  Recorder heard;
  it->AddListener(&heard, u"FieldChanged", true);
  int32_t qty = 40;
  struct Step {
    const char* what;
    std::function<void()> change;
    int32_t position;  // the position "FieldChanged" names
  } steps[] = {
      {"third row", [&] { it->MoveAbsolute(3, true); }, 3},
      {"the second row deleted", [&] { recordset->DeleteRow(2); }, 2},
      {"a new row", [&] { it->MoveNew(); }, 3},
      {"another new row", [&] { it->MoveNew(); }, 4},
      {"back to the first", [&] { it->MoveFirst(); }, 1},
      {"deleted rows shown", [&] { it->SetOptions(RecordsetShowDeleted, 0); it->MoveLast(); }, 5},
      {"deleted rows hidden again", [&] { it->SetOptions(0, RecordsetShowDeleted); it->MoveLast(); }, 4},
      {"a commit drops the deleted row", [&] { recordset->Commit(); it->MoveLast(); }, 4},
      {"new rows hidden", [&] { it->MoveNew(); it->SetOptions(0, RecordsetShowNew); it->MoveLast(); }, 4},
  };
  for (const Step& step : steps) {
    step.change();
    ASSERT_TRUE(Status::IsOK()) << step.what << ": " << Utf8(Status::GetErrorText());
    it->GetField(2)->SetValue(Var::VarFromInt32(++qty));
    EXPECT_EQ(heard.Joined(), "FieldChanged row=" + std::to_string(step.position) + ";") << step.what;
    EXPECT_EQ(it->GetRecordIndex(), step.position) << step.what;
  }
  it->RemoveListener(&heard, u"FieldChanged");
}

TEST_F(RecordsetTest, MovesAreAnnouncedAndListenersSeeTheOldRow) {
  Ref<RecordsetIterator> it = recordset->OpenIterator(-1, RecordsetShowNew);
  Recorder heard;
  it->AddListener(&heard, String(), false);
  int32_t seenAtRequest = 0;
  heard.onHear = [&](EventRecord& record) {
    if (!record.GetName().EqualsNoCase(u"CurrencyChangeRequest")) return;
    seenAtRequest = it->GetCurrentRow();
    // A form writes its pending edit into the old row.
    it->GetField(1)->SetValue(Var::VarFromString(u"edited"));
  };
  it->MoveNext(false);
  EXPECT_EQ(seenAtRequest, 1);
  EXPECT_EQ(it->GetCurrentRow(), 2);
  EXPECT_EQ(Utf8(recordset->GetValue(1, 1).GetStringW()), "edited");
  EXPECT_EQ(recordset->GetFlags(1), uint32_t(RecordFlagModified | RecordFlagFieldModified));
  heard.onHear = nullptr;
  heard.Joined();

  // Duplicates keep the place and fire nothing.
  Ref<RecordsetIterator> copy = it->Duplicate();
  EXPECT_EQ(copy->GetCurrentRow(), 2);
  EXPECT_EQ(heard.Joined(), "");

  // A new row is shown by default; with new rows hidden the iterator ends on no row.
  it->MoveNew();
  EXPECT_EQ(it->GetCurrentRow(), 4);
  EXPECT_EQ(it->GetRecordFlags(), uint32_t(RecordFlagNew));
  EXPECT_EQ(it->GetField(0)->GetValue().GetType(), VarTypeNull);
  Ref<RecordsetIterator> hidden = recordset->OpenIterator(-1, 0);
  hidden->MoveNew();
  EXPECT_FALSE(hidden->RecordExists());
  it->RemoveListener(&heard, String());
}

TEST_F(RecordsetTest, DeletingTheCurrentRowMovesOnUnlessDeletedRowsAreShown) {
  struct Case {
    uint32_t options;
    int32_t after;
    const char* event;
  } cases[] = {
      {RecordsetShowNew, 3, "RowDeleted row=2 shifted=1;"},
      {RecordsetShowNew | RecordsetShowDeleted, 2, "RowDeleted row=2 shifted=0;"},
  };
  for (const Case& c : cases) {
    SetUp();
    Ref<RecordsetIterator> it = recordset->OpenIterator(2, c.options);
    ASSERT_EQ(it->GetCurrentRow(), 2);
    Recorder heard;
    it->AddListener(&heard, u"RowDeleted", false);
    it->DeleteCurrent();
    EXPECT_EQ(it->GetCurrentRow(), c.after);
    EXPECT_EQ(heard.Joined(), c.event);
    it->RemoveListener(&heard, u"RowDeleted");
    TearDown();
  }
}

TEST_F(RecordsetTest, FieldsTrackBaseValuesAndOutliveTheirIterator) {
  Ref<Field> name;
  {
    Ref<RecordsetIterator> it = recordset->OpenIterator(-1, RecordsetShowNew);
    name = it->FindField(u"name", false);
    ASSERT_TRUE(name);
    EXPECT_EQ(Utf8(name->GetName()), "name");
    EXPECT_EQ(Utf8(name->GetFullName()), "t.name");
    EXPECT_EQ(it->FindField(u"T.NAME", false).Get(), name.Get());
    name->SetValue(Var::VarFromString(u"a"));  // the value it holds: nothing changes
    EXPECT_FALSE(recordset->IsDirty());
    name->SetValue(Var::VarFromString(u"A"));  // case counts
    name->SetValue(Var::VarFromString(u"x"));
    EXPECT_EQ(Utf8(name->GetBaseValue().GetStringW()), "a");  // kept from the first change
    EXPECT_EQ(Utf8(name->GetValue().GetStringW()), "x");
    Var null;
    null.SetNull();
    name->SetValue(null);
    EXPECT_EQ(name->GetValue().GetType(), VarTypeNull);
    EXPECT_FALSE(it->GetField(3));   // past the columns: none
    EXPECT_FALSE(it->FindField(u"nosuch", true));
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_NO_FIELD");
    Status::ClearError();
    EXPECT_FALSE(it->FindField(u"t.nosuch", true));  // a stored row gets no new column
    Status::ClearError();
  }
  // The iterator is gone: the field reads empty and ignores writes.
  EXPECT_EQ(name->GetValue().GetType(), VarTypeUninit);
  name->SetValue(Var::VarFromString(u"ignored"));
  EXPECT_EQ(recordset->GetValue(1, 1).GetType(), VarTypeNull);
  EXPECT_TRUE(name->GetFullName().IsEmpty());
}

}  // namespace
