// The database node's design-time connection over a real application
// document and SQLite file: connecting creates the declared schema as the
// runtime does (read back with sqlite3), the tree image follows, a failed
// attempt leaves the node disconnected with nothing pending; column labels
// and images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Backends.h"
#include "TypeLibrary.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/database/AP_ColumnNode.h"
#include "studio/database/AP_DatabaseNode.h"
#include "system/DT_Event.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"

namespace {

// Opens a copy of shop.xml from a fresh temporary folder in a StudioApp and drives its database
// nodes, checking their state, images, events and the files on disk. The folder macro is hooked so
// that the application's folder is that temporary one. Events and the repository start before the
// document loads, and the application opens last; TearDown lets go of application and document
// before it stops them. Tests reach nodes by their position in the document and ask the
// application for the handler.
std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

// Answers each message box with OK, so a connect that reports a failure does not wait for a user.
int BoxHook(const char*, const char*, uint32_t, void*) { return plat::IdOk; }

// What the program's start-up gives macros: a node's folder is its
// document's folder.
bool DocumentFolder(NodeId* node, String& out) {
  String path = node ? node->GetDocumentPath() : String();
  int slash = -1;
  // The slash stays in the result because templates such as {appDir}db.mdb add none: for
  // /tmp/x/shop.xml the slash is at 6 and Left(7) gives /tmp/x/. Without a slash, out is left
  // untouched.
  if (!path.ReverseFind(u"/", path.Length() - 1, &slash)) return false;
  out = path.Left(slash + 1);
  return true;
}

// Filters by event name itself, since the tests register it with an empty name.
struct StateCounter : EventListener {
  int count = 0;
  void OnEvent(EventRecord& record) override { count += record.GetName().EqualsNoCase(u"NodeStateChanged"); }
};

class DatabaseNodes : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvane-dbnode-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and not a literal.
    dir = mkdtemp(pattern);
    std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/database/data/shop.xml", dir + "/shop.xml");
    // A plain text file for a connect to fail on;
    // AFailedConnectLeavesTheNodeDisconnectedWithNothingPending reads it back afterwards.
    std::ofstream(dir + "/notes.txt") << "not a database\n";
    InitEvents();
    Repository::Init();
    std::string error;
    ASSERT_TRUE(studiodb::LoadTypeLibrary(&error)) << error;
    plat::SetMessageBoxHook(BoxHook, nullptr);
    // The hooks are read, changed in one field and written back, which keeps the other hooks as
    // they were.
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = &DocumentFolder;
    SetMacroHooks(hooks);
    root = Repository::LoadXmlDocument(String::FromUtf8((dir + "/shop.xml").c_str()), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    ASSERT_TRUE(studio->OpenApplication(root.Get(), false));
  }
  void TearDown() override {
    // The listener is detached while the nodes that raise its events still exist. The folder is
    // removed last, after the application has been let go.
    counter.DetachAll();
    studio = nullptr;
    root = nullptr;
    plat::SetMessageBoxHook(nullptr, nullptr);
    MacroHooks hooks = GetMacroHooks();
    hooks.appDirectory = nullptr;
    SetMacroHooks(hooks);
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    std::filesystem::remove_all(dir);
  }
  NodeHandler* Handler(NodeId* node) { return node ? studio->GetNodeHandler(node) : nullptr; }
  // Position counts the root's children from 0, whatever their type. Past the last one the node is
  // null and Handler passes on a null handler.
  DatabaseNode* Database(int position) {
    Ref<NodeId> node = root->GetFirstChild();
    for (int i = 0; node && i < position; ++i) node = node->GetNextSibling();
    return CastToDatabaseNode(Handler(node.Get()));
  }
  static std::string Images(NodeHandler* handler) {
    String image, selected, o1, o2;
    handler->GetImages(image, selected, o1, o2);
    return Utf8(image) + "/" + Utf8(selected);
  }

  std::string dir;
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  StateCounter counter;
};

TEST_F(DatabaseNodes, ConnectCreatesTheDeclaredSchemaAndDisconnectReleasesIt) {
  DatabaseNode* db = Database(0);
  ASSERT_TRUE(db);
  db->Events().AddListener(&counter, String(), true);
  EXPECT_EQ(Images(db), "ElementDatabase/ElementDatabase");
  db->Connect();
  EXPECT_TRUE(Status::IsOK());
  ASSERT_TRUE(db->IsConnected());
  EXPECT_EQ(Images(db), "ElementDatabaseConnected/ElementDatabaseConnected");
  // The schema is read by a separate sqlite3 process, so it shows what reached the file and not
  // what the open connection remembers.
  std::string schema = testshell::ShellOutput("sqlite3 '" + dir + "/shop.kvd' .schema");
  EXPECT_NE(schema.find("CREATE TABLE [Orders]"), std::string::npos) << schema;
  EXPECT_NE(schema.find("ixCustomer"), std::string::npos) << schema;

  // DBConnect replaces the connection; EnsureConnected keeps it.
  Ref<Connection> first(db->GetConnection());
  db->EnsureConnected();
  EXPECT_EQ(db->GetConnection(), first.Get());
  db->Connect();
  EXPECT_TRUE(db->IsConnected());
  // The reference in first keeps the old connection alive, so its address cannot be reused and
  // different pointers prove a different connection.
  EXPECT_NE(db->GetConnection(), first.Get());
  first = nullptr;

  db->Disconnect();
  EXPECT_FALSE(db->IsConnected());
  EXPECT_EQ(Images(db), "ElementDatabase/ElementDatabase");
  // Three matches one event for each of the two Connect calls and one for Disconnect, with none
  // from EnsureConnected on a connected node.
  EXPECT_EQ(counter.count, 3);
}

// The commands act on the database of the selected node, however deep.
TEST_F(DatabaseNodes, CommandsReachTheDatabaseAboveTheSelection) {
  // Database, table, column: the selection lies two levels below the node the command has to find.
  Ref<NodeId> column = root->GetFirstChild()->GetFirstChild()->GetFirstChild();
  RunDatabaseCommand(Handler(column.Get()), u"Connect");
  EXPECT_TRUE(Database(0)->IsConnected());
  RunDatabaseCommand(Handler(root->GetFirstChild().Get()), u"Disconnect");
  EXPECT_FALSE(Database(0)->IsConnected());
  // Outside a database nothing happens.
  RunDatabaseCommand(Handler(root.Get()), u"Connect");
  RunDatabaseCommand(nullptr, u"Connect");
  EXPECT_FALSE(Database(0)->IsConnected());
  // A new index outside any table is refused.
  Ref<Node> index = Node::Create(u"db-Index");
  EXPECT_FALSE(NewIndexWizard(Handler(root->GetFirstChild().Get()), index.Get()));
  EXPECT_FALSE(NewIndexWizard(nullptr, index.Get()));
}

TEST_F(DatabaseNodes, AFailedConnectLeavesTheNodeDisconnectedWithNothingPending) {
  DatabaseNode* db = Database(1);
  ASSERT_TRUE(db);
  db->Events().AddListener(&counter, String(), true);
  db->Connect();
  EXPECT_FALSE(db->IsConnected());
  // The node deals with the failure itself, and no error is left in the shared status for the next
  // command to trip over.
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(Images(db), "ElementDatabase/ElementDatabase");
  // A failed attempt raises the event too, although the node ends in the state it started from.
  EXPECT_EQ(counter.count, 1);
  // The text file is left as it was.
  std::ifstream in(dir + "/notes.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "not a database");
}

// The SELECT of Edit table data: plain names bare, others quoted by the
// connection, "*" for a table without columns; each table made runs as built.
TEST_F(DatabaseNodes, TableSelectsQuoteAnyNameThatIsNoPlainIdentifier) {
  DatabaseNode* db = Database(0);
  db->Connect();
  ASSERT_TRUE(db->IsConnected());
  struct Case {
    int position;
    const char* sql;
  };
  // plain_2 stays bare, while 1st starts with a digit, a"b holds a quote and order by holds a
  // space, so these three get brackets.
  for (Case c : {Case{0, "SELECT OrdersID, Customer FROM Orders"},
                 Case{1, "SELECT [a\"b], [1st], plain_2 FROM [order by]"}, Case{2, "SELECT * FROM Empty"}}) {
    Ref<NodeId> table = root->GetFirstChild()->GetFirstChild();
    for (int i = 0; i < c.position; ++i) table = table->GetNextSibling();
    // Quoting is the connection's own, which is why the database is connected before any text is
    // built.
    String sql = BuildTableSelect(db->GetConnection(), table.Get());
    EXPECT_EQ(Utf8(sql), c.sql);
    if (c.position == 2) continue;  // a table without columns is never created
    Ref<Recordset> rows = db->GetConnection()->OpenRecordset(sql);
    // Running the statement shows that SQLite accepts the quoted names, beyond the text being as
    // expected.
    EXPECT_TRUE(rows && Status::IsOK()) << Utf8(Status::GetErrorText());
    Status::ClearError();
  }
}

TEST(ConnectFailure, TheReportLeadsAndLinesEndAsTheEntryFieldShowsThem) {
  // With no report the text starts at the lead sentence, without an empty line before it.
  EXPECT_EQ(Utf8(ConnectFailureText(u"", u"no such file")),
            "The following error status was generated:\r\nno such file");
  // Each bare \n becomes \r\n in both the report and the error, and one more \r\n separates the
  // report from the lead sentence.
  EXPECT_EQ(Utf8(ConnectFailureText(u"[Schema Conflict Report]\n> x", u"bad\nworse")),
            "[Schema Conflict Report]\r\n> x\r\nThe following error status was generated:\r\nbad\r\nworse");
}

TEST_F(DatabaseNodes, ColumnsShowTypeSizeAndKey) {
  Ref<NodeId> table = root->GetFirstChild()->GetFirstChild();
  Ref<NodeId> key = table->GetFirstChild(), customer = key->GetNextSibling();
  NodeHandler* keyNode = Handler(key.Get());
  NodeHandler* customerNode = Handler(customer.Get());
  ASSERT_TRUE(keyNode && customerNode);
  EXPECT_EQ(Utf8(keyNode->GetLabel()), "OrdersID - Int32");
  EXPECT_EQ(Images(keyNode), "ElementColumnPK/ElementColumnPK");
  // The length follows the type in brackets only where there is one to show; the Int32 key has
  // none.
  EXPECT_EQ(Utf8(customerNode->GetLabel()), "Customer - StringA (40)");
  EXPECT_EQ(Images(customerNode), "ElementColumn/ElementColumn");
  EXPECT_TRUE(keyNode->HasOptions());
  EXPECT_TRUE(Handler(table.Get())->HasOptions());
  EXPECT_TRUE(Database(0)->HasOptions());
}

}  // namespace
