// The database designer over 200 tables of 12 columns: the design page
// against the same element tree built by a bare loop of element creation and
// grid cell sets, and the wizard's import of those tables from an SQLite file
// against the provider's own schema read of that file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Provider.h"
#include "db/DT_DB_SchemaObjects.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "studio/app/AP_App.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/database/AP_DatabaseSchema.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

namespace {

// Ground starts the runtime, loads one application with two databases and takes the studio's
// handler for each; connecting the first makes the file that the import and the schema read open
// later. BM_DesignPage and BM_BareLoop fill a new group from NewContent, one through a database
// handler and one by direct calls. BM_WizardImport goes through a Connection and BM_ReadSchema
// through a Provider, on the same path. Every benchmark calls TheGround before its loop, and
// counts tables as its items.
constexpr int kTables = 200, kColumns = 12;

class Discard : public OutputStream {
public:
  // Answers the full count, so a caller sees each write as complete while the text is dropped.
  int Write(const void*, int bytes) override { return bytes; }
};

struct Ground {
  std::string dir, file;
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  // Plain pointers to handlers got from studio, which Ground keeps for as long as they are used.
  DatabaseNode* db = nullptr;
  DatabaseNode* distinct = nullptr;

  Ground() {
    std::ifstream typelib(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << typelib.rdbuf();
    std::string error;
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
    InitScriptEngine();
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/morvane-bench-db-XXXXXX";
    dir = mkdtemp(pattern);
    file = dir + "/wide.kvd";
    std::ostringstream xml;
    // Only this database gets a path and the create options, since it is the one that is
    // connected; dbDistinct serves just for its design page.
    xml << "<app-Application Name=\"Wide\"><db-Database Name=\"dbWide\" driver=\"KVSQL\" Path=\"" << file
        << "\" connectoptions=\"createdatabase|createtable|createcolumn|createindex\">";
    for (int t = 0; t < kTables; ++t) {
      xml << "<db-Table Name=\"t" << t << "\">";
      xml << "<db-Column Name=\"t" << t << "ID\" type=\"Int32\" isPrimaryKey=\"true\" isAutoIncrement=\"true\"/>";
      // Starts at 1 because the key column is already written: table t3 has t3ID and then c1 to
      // c11, 12 columns in all.
      for (int c = 1; c < kColumns; ++c)
        xml << "<db-Column Name=\"c" << c << "\" type=\"StringA\" characters=\"40\"/>";
      xml << "<db-Index Name=\"ix" << t << "\"><db-IndexColumn Name=\"c1\"/></db-Index></db-Table>";
    }
    xml << "</db-Database>";
    // The same tables again, every column named apart: each cell text of the
    // page is new to the text measurement.
    xml << "<db-Database Name=\"dbDistinct\" driver=\"KVSQL\">";
    for (int t = 0; t < kTables; ++t) {
      xml << "<db-Table Name=\"d" << t << "\">";
      xml << "<db-Column Name=\"d" << t << "ID\" type=\"Int32\" isPrimaryKey=\"true\" isAutoIncrement=\"true\"/>";
      // Table d3 gets d3c1 to d3c11 here, where the first database repeats c1 to c11 in every
      // table.
      for (int c = 1; c < kColumns; ++c)
        xml << "<db-Column Name=\"d" << t << "c" << c << "\" type=\"StringA\" characters=\"40\"/>";
      xml << "<db-Index Name=\"ix" << t << "\"><db-IndexColumn Name=\"d" << t << "c1\"/></db-Index></db-Table>";
    }
    xml << "</db-Database></app-Application>";
    std::string doc = xml.str();
    root = Repository::LoadXmlBytes(doc.data(), doc.size(), 7, nullptr, nullptr);
    studio = DT_NEW StudioApp();
    studio->OpenApplication(root.Get(), false);
    // The handlers are picked by position, so dbWide must stay the first child of the application
    // and dbDistinct the second.
    db = CastToDatabaseNode(studio->GetNodeHandler(root->GetFirstChild().Get()));
    distinct = CastToDatabaseNode(studio->GetNodeHandler(root->GetFirstChild()->GetNextSibling().Get()));
    db->Connect();  // makes the file with the declared schema
    // BM_WizardImport and BM_ReadSchema later open the file by its path, each through an object of
    // its own.
    db->Disconnect();
  }
  // Runs at normal process exit, as the only Ground is a static object, and removes the folder
  // with the database file in it.
  ~Ground() { system(("rm -rf '" + dir + "'").c_str()); }
};

Ground& TheGround() {
  // The first benchmark to run pays for the set-up, ahead of its timed loop; the others get the
  // same object.
  static Ground ground;
  return ground;
}

Ref<Element> NewContent() {
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Group", Var(), nullptr);
  // The cast is unchecked and holds only because the type name asked for is that of an element.
  return Ref<Element>(static_cast<Element*>(made.Get()));
}

// Argument 0: the column names repeat from table to table (c1 .. c11);
// argument 1: every column has a name of its own.
void BM_DesignPage(benchmark::State& state) {
  Ground& g = TheGround();
  DatabaseNode* db = state.range(0) ? g.distinct : g.db;
  for (auto _ : state) {
    // A new group for each pass, so a page never builds on the last one; making and releasing it
    // is timed, as in BM_BareLoop.
    Ref<Element> content = NewContent();
    db->BuildDesignContent(content.Get(), true);
    benchmark::DoNotOptimize(content.Get());
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_DesignPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same elements and cells, made by a bare loop.
void BM_BareLoop(benchmark::State& state) {
  // Called only for its effect: creating elements by type name needs the runtime that Ground
  // starts.
  TheGround();
  for (auto _ : state) {
    Ref<Element> content = NewContent();
    CreateUiElement(content.Get(), u"ui-StaticText", {{u"caption", u"Add a table"}, {u"link", u"true"}});
    // Each table makes six elements: the group, the grid, the button group and three buttons. With
    // the one text above, that is 1 + 200 x 6 = 1,201 elements below the content.
    for (int t = 0; t < kTables; ++t) {
      Ref<Element> group = CreateUiElement(
          content.Get(), u"ui-Group",
          {{u"edgeType", u"shadebox"}, {u"childMargin", u"3"}, {u"childPadding", u"2"}, {u"caption", u"t"}});
      Ref<Element> element = CreateUiElement(
          group.Get(), u"ui-Grid",
          {{u"width", u"100%"}, {u"height", u"100%"}, {u"takesVArrows", u"1"}, {u"takesHArrows", u"1"},
           {u"options", u"solidnoncell|hgridlines|vgridlines|rowselect|border|multiplesel"}});
      Grid* grid = static_cast<Grid*>(element.Get());
      // Here c is the row, from 1 to 12, with the name in column 2 and the type in column 3: 200 x
      // 12 x 2 = 4,800 cell sets in a pass.
      for (int c = 1; c <= kColumns; ++c) {
        grid->SetCellText(u"name", c, 2);
        grid->SetCellText(u"StringA (40)", c, 3);
      }
      Ref<Element> buttons = CreateUiElement(group.Get(), u"ui-Group", {{u"childAlign", u"middle"}});
      for (int b = 0; b < 3; ++b)
        CreateUiElement(buttons.Get(), u"ui-PushButton",
                              {{u"tooltiptext", u"Add"}, {u"image", u"NewColumn"}, {u"width", u"18px"},
                               {u"height", u"18px"}, {u"isFlat", u"true"}, {u"hasRollover", u"true"}});
    }
    benchmark::DoNotOptimize(content.Get());
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

// The wizard's import: open the test connection, list the choices, import.
void BM_WizardImport(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    Ref<Connection> c(DT_NEW Connection());
    c->SetDriver(u"KVSQL");
    c->SetPath(String::FromUtf8(g.file.c_str()));
    // No create options here, unlike dbWide: the file already holds the tables from Ground.
    c->SetConnectOptions(ParseConnectOptions(u"ignoresystables|ignoreconflicts"));
    c->Open(nullptr);
    Ref<Tables> tables = c->GetTables();
    SchemaChoices choices = ListSchemaChoices(tables.Get());
    // A new node for each pass, so the import does not meet the tables of the pass before.
    Ref<Node> element = Node::Create(u"db-Database");
    ImportSchema(tables.Get(), choices, element.Get());
    benchmark::DoNotOptimize(element.Get());
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_WizardImport)->Unit(benchmark::kMillisecond);

void BM_ReadSchema(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    Ref<Provider> provider = CreateProvider(u"KVSQL");
    Var properties;
    // The same file and driver as in BM_WizardImport, so the two times can be compared.
    properties[u"Path"].SetStringW(String::FromUtf8(g.file.c_str()));
    Discard report;
    provider->Open(nullptr, properties, false, report);
    SchemaInfo schema;
    provider->ReadSchema(schema, report);
    // Closed within the loop, so the time covers opening, reading and closing, and the next pass
    // starts with a new provider.
    provider->Close();
    benchmark::DoNotOptimize(&schema);
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_ReadSchema)->Unit(benchmark::kMillisecond);

}  // namespace
