// Undo and redo of pasting a 2,000-node fragment against inserting and
// deleting the same fragment directly: the history's own cost is the gap.
// The state word applied to the menu bar, the toolbar and an open drop-down
// against setting the same states and tooltips on the same buttons.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "HiveBuild.h"
#include "UiBench.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/commands/AP_Menu.h"
#include "studio/commands/AP_Menu_Items.h"
#include "studio/commands/AP_State.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_Window.h"

namespace {

struct Ground {
  Ref<NodeId> table;
  Ref<Node> fragment;

  Ground() {
    // Opened as binary so the XML reader gets the file's bytes without line-end translation.
    std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    // The repository and the type library are set up before the first document is loaded and
    // before the first node of the fragment is created.
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
    Ref<NodeId> app = Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml"), 7,
                                                  nullptr, nullptr);
    table = app->FindNamed(u"swatch");
    fragment = Node::Create(u"MorvaneDocument");
    // The columns are named c0 to c1999, so no two siblings in the fragment share a name.
    for (int i = 0; i < 2000; ++i) {
      Ref<Node> column = Node::Create(u"db-Column");
      String name;
      column->SetString(u"Name", name.Format(u"c%d", i));
      // A refused insertion ends the loop and leaves a shorter fragment. Both benchmarks use the
      // same fragment, so their times stay comparable.
      if (!fragment->InsertChild(column.Get(), nullptr, false))
        break;
    }
  }
  // The parent is given as GUID text, not as a pointer, and the other fields keep their defaults.
  // The point is built anew on each call.
  InsertionPoint Where() const {
    InsertionPoint where;
    where.parent = GuidTextOf(table.Get());
    return where;
  }
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their timed
// loops, so loading is not measured, and each must leave the table as it found it.
Ground& TheGround() {
  static Ground ground;
  return ground;
}

void BM_PasteUndoRedo(benchmark::State& state) {
  Ground& g = TheGround();
  // With the history empty, the paste below is its only entry, so the undo and redo in the loop
  // act on that paste.
  ClearActionHistory();
  // Pasted once outside the loop: an iteration starts with the nodes in place, takes them out and
  // puts them back.
  PerformAction(DT_NEW Action_AddNodes(g.fragment.Get(), g.Where(), false, false));
  for (auto _ : state) {
    UndoAction();
    RedoAction();
  }
  // Takes the nodes out of the shared table for the next benchmark. Clearing afterwards also drops
  // the entry that could still be redone.
  UndoAction();
  ClearActionHistory();
}
BENCHMARK(BM_PasteUndoRedo)->Unit(benchmark::kMillisecond);

void BM_InsertDeleteDirect(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    String error;
    Ref<IdList> added = InsertNodes(g.fragment.Get(), g.Where(), error);
    // Deletes exactly the nodes just inserted, so the table does not grow from one iteration to
    // the next.
    DeleteNodes(*added, nullptr);
  }
}
BENCHMARK(BM_InsertDeleteDirect)->Unit(benchmark::kMillisecond);


// The studio's menus on a form of the headless display, once.
struct Menus {
  Ref<CommonForm> form;
  std::vector<Element*> buttons;
};
Menus& TheMenus() {
  static Menus menus;
  // The form doubles as the mark that the setup has begun, so later calls return at once.
  if (menus.form)
    return menus;
  uibench::StartHeadless();
  // Called for its side effects: the repository and the type library have to be there before
  // menus.xml is loaded and elements are made by type name.
  TheGround();
  Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/studio/resources/menus.xml"), 7, nullptr, nullptr);
  menus.form = DT_NEW CommonForm();
  menus.form->Width().SetPixels(900);
  menus.form->Height().SetPixels(600);
  menus.form->InitFromAttributes(nullptr, nullptr);
  // The groups must be on the form under these names before SetupMenuBars runs; WithEditOpen later
  // finds the first one by name.
  for (const char16_t* name : {u"grpMainToolbar", u"grpPanelToolbar"}) {
    Ref<Element> group = MakeMenuElement(u"ui-Group", {{u"name", name}, {u"childAlign", u"top"}});
    menus.form->ChildInsert(group.Get(), nullptr, true);
  }
  Var result;
  menus.form->Open(result, false, nullptr, String());
  SetupMenuBars(menus.form.Get(), nullptr);
  return menus;
}

// Walks depth first and in sibling order, a button coming before its own descendants. The start
// element itself is not tested, and out is appended to, so several calls can fill one list.
void Collect(Element* e, std::vector<Element*>& out) {
  for (Element* c = e->GetChildContainer()->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->IsKindOf(u"PushButton"))
      out.push_back(c);
    Collect(c, out);
  }
}

// Runs the body while the Edit drop-down is open (its rows are the last
// drop-down's items), with the bar's, the toolbar's and the drop-down's
// buttons.
void WithEditOpen(benchmark::State& state, void (*body)(benchmark::State&, std::vector<Element*>&)) {
  // The hook captures nothing and reaches the benchmark's state and body through these two
  // statics, which are set anew before each click.
  static benchmark::State* current;
  static void (*run)(benchmark::State&, std::vector<Element*>&);
  current = &state;
  run = body;
  Menus& menus = TheMenus();
  // The whole timed loop runs inside this hook, during the click below. That keeps the drop-down
  // open while measuring, and the hook has to finish before Click returns, because it is removed
  // right after.
  SetMenuPopupHook([](Form* popup, int32_t, Element*) {
    std::vector<Element*> buttons;
    Collect(TheMenus().form.Get(), buttons);
    Collect(popup, buttons);
    run(*current, buttons);
    return String();
  });
  std::vector<Element*> bar;
  Collect(menus.form->FindElement(u"grpMainToolbar").Get(), bar);
  GetButtonControl(bar[1])->Click();  // Edit
  SetMenuPopupHook(nullptr);
}

void BM_StateWordAndApplyState(benchmark::State& state) {
  WithEditOpen(state, [](benchmark::State& s, std::vector<Element*>&) {
    for (auto _ : s)
      GetMainMenuBar()->ApplyState(GetStudioStateFlags());
  });
}
BENCHMARK(BM_StateWordAndApplyState)->Unit(benchmark::kMicrosecond);

void BM_SetStatesDirect(benchmark::State& state) {
  WithEditOpen(state, [](benchmark::State& s, std::vector<Element*>& buttons) {
    // The states and tooltips ApplyState left, set again button by button.
    std::vector<std::pair<bool, String>> states;
    // Read before timing starts, so only the setters are measured. Entry i of states belongs to
    // button i, and the buttons end up as they were found.
    for (Element* b : buttons) {
      String text;
      static_cast<FormElement*>(b)->GetTooltipText(text);
      states.emplace_back(static_cast<Window*>(b)->IsEnabled(), text);
    }
    s.counters["buttons"] = double(buttons.size());
    for (auto _ : s)
      for (size_t i = 0; i < buttons.size(); ++i) {
        static_cast<Window*>(buttons[i])->SetEnabled(states[i].first);
        static_cast<FormElement*>(buttons[i])->SetTooltipText(states[i].second);
      }
  });
}
BENCHMARK(BM_SetStatesDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
