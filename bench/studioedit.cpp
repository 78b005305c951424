// Undo and redo of pasting a 2,000-node fragment against inserting and
// deleting the same fragment directly: the history's own cost is the gap.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "HiveBuild.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Action.h"
#include "studio/AP_Common.h"
#include "types/DT_TypeLookup.h"

namespace {

struct Ground {
  Ref<NodeId> table;
  Ref<Node> fragment;

  Ground() {
    std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
    Ref<NodeId> app = Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml"), 7,
                                                  nullptr, nullptr);
    table = app->FindNamed(u"swatch");
    fragment = Node::Create(u"MorvaneDocument");
    for (int i = 0; i < 2000; ++i) {
      Ref<Node> column = Node::Create(u"db-Column");
      String name;
      column->SetString(u"Name", name.Format(u"c%d", i));
      if (!fragment->InsertChild(column.Get(), nullptr, false))
        break;
    }
  }
  InsertionPoint Where() const {
    InsertionPoint where;
    where.parent = GuidTextOf(table.Get());
    return where;
  }
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void BM_PasteUndoRedo(benchmark::State& state) {
  Ground& g = TheGround();
  ClearActionHistory();
  PerformAction(DT_NEW Action_AddNodes(g.fragment.Get(), g.Where(), false, false));
  for (auto _ : state) {
    UndoAction();
    RedoAction();
  }
  UndoAction();
  ClearActionHistory();
}
BENCHMARK(BM_PasteUndoRedo)->Unit(benchmark::kMillisecond);

void BM_InsertDeleteDirect(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    String error;
    Ref<IdList> added = InsertNodes(g.fragment.Get(), g.Where(), error);
    DeleteNodes(*added, nullptr);
  }
}
BENCHMARK(BM_InsertDeleteDirect)->Unit(benchmark::kMillisecond);

}  // namespace
