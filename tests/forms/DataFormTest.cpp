// Data-bound forms over a real SQLite file: loading the current row into the
// data elements, writing changes back before the iterator moves, blank is
// NULL, commit on close, commitAlways, and rebinding. The file is read back
// with the sqlite3 program.
#include "FormFixture.h"
#include "X11App.h"

#include <cstdio>
#include <fstream>

#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"

using namespace formtest;

namespace {

std::string Cli(const std::string& file, const std::string& sql) {
  return uitest::XServer::Output("sqlite3 '" + file + "' \"" + sql + "\" 2>&1");
}

class DataForms : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    char tmpl[] = "/tmp/mrv_forms_db_XXXXXX";
    file = std::string(mkdtemp(tmpl)) + "/swatch.db";
    Cli(file, "CREATE TABLE colors (id INTEGER PRIMARY KEY, name TEXT, rgb TEXT);"
              "INSERT INTO colors VALUES (1, 'red', '#ff0000'), (2, 'green', '#00ff00'), (3, 'blue', '#0000ff');");
    Repository::Init();
    std::string xml = "<app-Application Name=\"D\" GUID=\"D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D1\">"
                      "<db-Database Name=\"db\" driver=\"kvsql\" ConnectOptions=\"IgnoreConflicts\" Path=\"" + file + "\">"
                      "<db-Table Name=\"colors\"><db-Column Name=\"id\" type=\"Int32\" IsPrimaryKey=\"1\"/>"
                      "<db-Column Name=\"name\" type=\"StringA\"/><db-Column Name=\"rgb\" type=\"StringA\"/>"
                      "</db-Table></db-Database></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
    uint32_t result = 0;
    root = Repository::AddXmlDocument(doc.Get(), AddCreate | AddModify, &result, nullptr);
    ASSERT_TRUE(root);
    connection = DT_NEW Connection();
    connection->Initialize(root->GetFirstChild()->GetAttributes().Get(), root->GetFirstChild().Get());
    form = MakeForm(200, 100);
    name = Ref<Tile>(DT_NEW Tile(u"name", 0, true));
    name->SetDataSource(String(u"colors.name"));
    name->SetDataFlags(DataFlagRead | DataFlagWrite, 0);
    form->ChildInsert(name.Get(), nullptr, true);
    Open(form.Get());
  }
  void TearDown() override {
    name.Release();
    it.Release();
    for (auto& f : m_forms)
      f->Destroy();
    m_forms.clear();
    form.Release();
    if (connection)
      connection->Close();
    connection.Release();
    root.Release();
    Repository::Term();
    FormsTest::TearDown();
  }
  Ref<RecordsetIterator> Query() {
    Ref<Recordset> rs = connection->OpenRecordset(u"SELECT * FROM colors ORDER BY id;");
    EXPECT_TRUE(rs) << Utf8(Status::GetErrorText());
    return rs ? rs->OpenIterator(-1, 2) : nullptr;
  }
  void Bind(RecordsetIterator* iterator) {
    Var v;
    v.SetObject(iterator);
    form->SetValue(v);
    DispatchQueuedEvents();
  }
  std::string file;
  Ref<NodeId> root;
  Ref<Connection> connection;
  Ref<CommonForm> form;
  Ref<Tile> name;
  Ref<RecordsetIterator> it;
};

}  // namespace

TEST_F(DataForms, ABoundElementShowsTheColumnAndItsChangeReachesTheRowLeft) {
  it = Query();
  ASSERT_TRUE(it);
  Bind(it.Get());
  EXPECT_EQ(Utf8(name->value), "red");
  EXPECT_TRUE(name->IsEnabled());
  name->value = String(u"crimson");
  it->MoveNext(false);
  DispatchQueuedEvents();
  EXPECT_EQ(Utf8(name->value), "green");
  form->SetFormFlag(FormCommitOnClose, true);
  EXPECT_TRUE(form->Close());
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, "SELECT name FROM colors ORDER BY id;"), "crimson\ngreen\nblue\n");
}

TEST_F(DataForms, BlankIsNullWritesNull) {
  it = Query();
  ASSERT_TRUE(it);
  Bind(it.Get());
  name->SetDataFlags(DataFlagBlankIsNull, 0);
  name->value = String(u"   ");
  form->SetFormFlag(FormCommitOnClose, true);
  EXPECT_TRUE(form->Close());
  EXPECT_EQ(Cli(file, "SELECT quote(name) FROM colors WHERE id = 1;"), "NULL\n");
}

TEST_F(DataForms, ACancelledFormWithCommitAlwaysSavesButCommitsOnlyWhenTheCloseGoesAhead) {
  it = Query();
  ASSERT_TRUE(it);
  Bind(it.Get());
  form->SetCommitAlways(true);
  form->SetFormFlag(FormCommitOnClose, true);
  name->value = String(u"scarlet");
  EventLog veto;
  veto.action = [&](EventRecord& r) {
    if (r.GetName().EqualsNoCase(u"Close"))
      form->AbortClose();
  };
  form->AddListener(&veto, u"Close", true);
  form->SetCancelled(true);
  EXPECT_FALSE(form->Close());
  // Saved into the row, not committed.
  EXPECT_EQ(Utf8(it->GetFieldText(String(u"colors.name"), String())), "scarlet");
  EXPECT_EQ(Cli(file, "SELECT name FROM colors WHERE id = 1;"), "red\n");
  form->RemoveListener(&veto, u"Close");
  EXPECT_TRUE(form->Close());
  EXPECT_EQ(Cli(file, "SELECT name FROM colors WHERE id = 1;"), "scarlet\n");
}

TEST_F(DataForms, ACancelledFormWithoutCommitAlwaysLeavesTheRowAsItWas) {
  it = Query();
  ASSERT_TRUE(it);
  Bind(it.Get());
  name->value = String(u"scarlet");
  form->SetCancelled(true);
  EXPECT_TRUE(form->Close());
  EXPECT_EQ(Utf8(it->GetFieldText(String(u"colors.name"), String())), "red");
  EXPECT_FALSE(form->GetDataIterator());
}

TEST_F(DataForms, ARebindingWithdrawsTheFormFromTheIteratorItLeaves) {
  Ref<RecordsetIterator> first = Query();
  Bind(first.Get());
  it = Query();
  ASSERT_TRUE(it);
  it->MoveLast();
  Bind(it.Get());
  EXPECT_EQ(Utf8(name->value), "blue");
  first->MoveNext(false);
  DispatchQueuedEvents();
  EXPECT_EQ(Utf8(name->value), "blue");
}

TEST_F(DataForms, AQueryWithoutADefaultDatabaseIsRefused) {
  form->SetDataSourceText(String(u"SELECT * FROM colors"));
  form->OnDataSourceChanged();
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_NO_DEFAULT_DB");
  EXPECT_FALSE(form->GetDataIterator());
  Status::ClearError();
}

TEST_F(DataForms, ADataEnabledUnboundElementFollowsTheCurrentRecord) {
  Ref<Tile> flag(DT_NEW Tile(u"flag", 0, false));
  flag->SetDataFlags(DataFlagEnabled, 0);
  form->ChildInsert(flag.Get(), nullptr, true);
  form->TransferData(false);
  EXPECT_FALSE(flag->IsEnabled());
  it = Query();
  ASSERT_TRUE(it);
  Bind(it.Get());
  EXPECT_TRUE(flag->IsEnabled());
}
