// The Properties panel's rebuild for 20 selected push buttons, against the
// same rows, cells, colours and row links written straight through the
// grid's operations (the goal: the rebuild at least 0.4 times as fast).
// Adding a 5,001-node application to the project tree of a headless form
// (a handler and an item per node), against inserting the same texts under
// the same parents straight into a tree view (the goal: at least 0.5 times
// as fast).
#include "UiBench.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_PropPanel.h"
#include "types/DT_TypeLookup.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

namespace {

// What the panel benchmarks share. The panel is handed only the group, while the benchmarks look
// at its output through grid, which sits inside that group.
struct Ground {
  Ref<CommonForm> form;
  Ref<Group> group;
  Ref<Grid> grid;
  Ref<NodeId> app;
  Ref<StudioApp> studio;
  Ref<PropPanel> panel;
  Ref<List<String>> selection;
};

// Makes an element at the left edge, as wide as the forms of MakeForm, and inserts it once its
// name and size are set. Position and height are in pixels.
template <class T>
Ref<T> Add(Element* parent, const char16_t* name, int32_t y, int32_t height) {
  Ref<T> element(DT_NEW T());
  element->SetName(String(name));
  element->X().SetPixels(0);
  element->Y().SetPixels(y);
  element->Width().SetPixels(400);
  element->Height().SetPixels(height);
  parent->ChildInsert(element.Get(), nullptr, true);
  return element;
}

// A 400 x 700 form of the headless display, not yet shown.
Ref<CommonForm> MakeForm(const char16_t* name) {
  // Returned unopened so that callers can add their elements first and then call ShowForm.
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->SetName(String(name));
  form->Width().SetPixels(400);
  form->Height().SetPixels(700);
  form->InitFromAttributes(nullptr, nullptr);
  return form;
}

void ShowForm(CommonForm* form) {
  Var result;
  form->Open(result, false, nullptr, String());
  // Works off what opening queued, so that it does not run inside a later measurement.
  uibench::Drain();
}

// Builds the ground once, with panel as the mark. TreeSetup comes here too, for the studio.
Ground& Setup() {
  static Ground g;
  if (g.panel)
    return g;
  uibench::StartHeadless();
  std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  Repository::Init();
  InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
  // An application whose form holds 20 push buttons, each with a few
  // attributes of its own and one custom attribute.
  std::string doc = "<?xml version=\"1.0\"?>\n<app-Application Name=\"Bench\" GUID=\"5D0A6B3C2E1F40718293A4B5C6D7E8F9\">"
                    "<ui-Form Name=\"frmMain\" GUID=\"5D0A6B3C2E1F40718293A4B5C6D7E800\">";
  for (int i = 0; i < 20; ++i) {
    // The fixed 28 digits plus four from the index make a 32-digit GUID, which fits the buffer
    // with its terminator. Button 0 ends in 0100 and button 19 in 0113, clear of the endings E800
    // and E8F9 used by the form and the application.
    char guid[40];
    std::snprintf(guid, sizeof guid, "5D0A6B3C2E1F40718293A4B5C6D7%04X", 0x100 + i);
    // The captions cycle through Button 0, 1 and 2 while isFlat, the size and tag are equal, so
    // the rebuild meets both differing and shared values across the selection.
    doc += "<ui-PushButton Name=\"pb" + std::to_string(i) + "\" GUID=\"" + guid + "\" caption=\"Button " +
           std::to_string(i % 3) + "\" isFlat=\"1\" Width=\"80\" Height=\"24\" tag=\"t\"/>";
  }
  doc += "</ui-Form></app-Application>\n";
  g.app = Repository::LoadXmlBytes(doc.data(), doc.size(), 7, nullptr, nullptr);
  g.studio = DT_NEW StudioApp();
  // The application is opened in the studio before the panel is tied to that studio and asked to
  // show its buttons.
  g.studio->OpenApplication(g.app.Get(), false);
  g.form = MakeForm(u"frm");
  g.group = Add<Group>(g.form.Get(), u"grpPanelProperties", 0, 700);
  // Starts 24 pixels down and is 676 high, so it ends at the group's lower edge of 700.
  g.grid = Add<Grid>(g.group.Get(), u"grdProperties", 24, 676);
  ShowForm(g.form.Get());
  g.panel = DT_NEW PropPanel();
  g.panel->SetStudio(g.studio.Get());
  g.panel->Init(g.group.Get(), u"Properties");
  g.selection = DT_NEW List<String>();
  Ref<NodeId> form = g.app->GetFirstChild();
  // The selection holds the buttons' GUID texts in document order. The form is the application's
  // only child, so its children are exactly the 20 buttons.
  for (Ref<NodeId> button = form->GetFirstChild(); button; button = button->GetNextSibling())
    g.selection->AddTail(GuidTextOf(button.Get()));
  return g;
}

void BM_PropPanelRebuild20Buttons(benchmark::State& state) {
  Ground& g = Setup();
  for (auto _ : state)
    g.panel->Rebuild(g.selection.Get(), false);
  // Both grid benchmarks report this count; equal numbers show that they filled the same amount of
  // rows.
  state.counters["rows"] = g.grid->GetRowCount();
}
BENCHMARK(BM_PropPanelRebuild20Buttons)->Unit(benchmark::kMicrosecond);

// What the rebuild leaves in the grid, row by row.
struct RowCopy {
  std::vector<String> cells;
  std::vector<uint32_t> flags;
  // NoColor stands for a row without a colour of its own; the replay then makes no colour call.
  ColorRef back = NoColor, text = NoColor;
  // The number of the parent row in the grid, not an index into the copied rows.
  int32_t parent = -1;
  String tag;
};

void BM_GridFillSameRows(benchmark::State& state) {
  Ground& g = Setup();
  // Fills the grid afresh, so the copy shows the panel's output even if another run has left its
  // own rows there.
  g.panel->Rebuild(g.selection.Get(), false);
  Grid* grid = g.grid.Get();
  std::vector<RowCopy> rows;
  // Row 0 is left out, so the copy at index i belongs to grid row i + 1.
  for (int32_t r = 1; r < grid->GetRowCount(); ++r) {
    RowCopy copy;
    RowInfo* info = grid->Row(r);
    copy.back = info->backColor;
    copy.text = info->textColor;
    copy.parent = grid->GetRowParent(r);
    copy.tag = info->tag ? *info->tag : String();
    for (int32_t c = 0; c < 5; ++c) {
      copy.cells.push_back(grid->GetCellText(r, c));
      CellInfo* cell = grid->Cell(r, c);
      // A position without a cell counts as one with no flags.
      copy.flags.push_back(cell ? cell->flags : 0);
    }
    rows.push_back(copy);
  }
  for (auto _ : state) {
    // Each iteration starts from an emptied grid, then sets up columns 0 to 4 and hides 2 to 4
    // again.
    grid->Clear(true);
    grid->GrowCols(4);
    for (int32_t c = 2; c <= 4; ++c)
      grid->SetColVisible(c, false);
    for (size_t i = 0; i < rows.size(); ++i) {
      const RowCopy& copy = rows[i];
      // Rows return to the numbers they were copied from, which keeps the stored parent numbers
      // valid: the copy at index 4 becomes row 5, and a parent of 3 still means row 3.
      const int32_t r = int32_t(i) + 1;
      for (int32_t c = 0; c < 5; ++c)
        if (!copy.cells[size_t(c)].IsEmpty() || c == 1)
          grid->SetCellText(copy.cells[size_t(c)], r, c);
      if (copy.back != NoColor)
        grid->SetRowBackColor(r, copy.back);
      if (copy.text != NoColor)
        grid->SetRowTextColor(r, copy.text);
      // Parents of 0 or below are not written, so such rows stay without a link.
      if (copy.parent > 0)
        grid->SetRowParent(r, copy.parent);
      if (!copy.tag.IsEmpty())
        grid->SetRowTag(r, copy.tag);
      // Only the flags of column 1 are replayed. They are tested one by one because a cell can
      // carry several.
      const uint32_t f = copy.flags[1];
      if (f & CellLink)
        grid->SetCellLink(r, 1, true);
      if (f & CellDropDown)
        grid->SetCellDropDown(r, 1, true);
      if (f & CellTick)
        grid->SetCellTick(r, 1, true);
      if (f & CellTriState)
        grid->SetCellTriState(r, 1, true);
      if (f & CellReadOnly)
        grid->SetCellReadOnly(r, 1, true);
    }
    // Comes last, when the texts that the width of column 0 has to fit are in place.
    grid->FitColumn(0, Unit::FromPixels(0));
  }
  state.counters["rows"] = grid->GetRowCount();
}
BENCHMARK(BM_GridFillSameRows)->Unit(benchmark::kMicrosecond);

// --- the project tree ----------------------------------------------------------------------

constexpr int kTreeForms = 25, kTreeButtonsPerForm = 199;  // 1 + 25 x (1 + 199) = 5,001 nodes

struct TreeGround {
  std::string doc;
  Ref<CommonForm> form;
  Ref<StudioApp> studio;
  Ref<TreeView> tree;
  // The items the studio makes for the application: parent key, key, text.
  struct Item {
    String parent, key, text;
  };
  std::vector<Item> items;
};

// Parses the kept text again on each call. The benchmark removes the application after every
// iteration and so needs a new tree of nodes for the next.
Ref<NodeId> LoadTreeApp(const TreeGround& g) {
  return Repository::LoadXmlBytes(g.doc.data(), g.doc.size(), 7, nullptr, nullptr);
}

// Records a node before its children, so replaying the list in order always finds the parent
// already inserted. The texts are read from the tree view by key, so the application must still be
// open in the studio.
void CollectItems(TreeGround& g, NodeId* node, const String& parent) {
  String key = GuidTextOf(node);
  g.items.push_back({parent, key, g.tree->GetItemText(key.GetWChars())});
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    CollectItems(g, child.Get(), key);
}

TreeGround& TreeSetup() {
  static TreeGround g;
  if (g.studio)
    return g;
  g.doc = "<?xml version=\"1.0\"?>\n<app-Application Name=\"Big\" target=\"WIN32\">\n";
  for (int f = 0; f < kTreeForms; ++f) {
    g.doc += " <ui-Form Name=\"frm" + std::to_string(f) + "\" caption=\"Form " + std::to_string(f) + "\">\n";
    for (int e = 0; e < kTreeButtonsPerForm; ++e)
      g.doc += "  <ui-PushButton Name=\"pb" + std::to_string(e) + "\" caption=\"Button " + std::to_string(e) + "\"/>\n";
    g.doc += " </ui-Form>\n";
  }
  g.doc += "</app-Application>\n";
  g.form = MakeForm(u"frmTree");
  g.tree = Add<TreeView>(g.form.Get(), u"tvDoc", 0, 700);
  ShowForm(g.form.Get());
  // The studio of the panel's ground: one controller, as in the program.
  g.studio = Setup().studio;
  // Set before the application is opened, so that its items land in this tree, where CollectItems
  // reads them.
  g.studio->SetProjectTree(g.tree.Get());
  // The texts the tree shows for the application, once.
  Ref<NodeId> root = LoadTreeApp(g);
  g.studio->OpenApplication(root.Get(), false);
  CollectItems(g, root.Get(), String());
  // Taken out of the studio first, then out of the repository, so both benchmarks begin without
  // these items. The recorded strings remain.
  g.studio->RemoveApplication(root.Get());
  root->Remove();
  return g;
}

void BM_ProjectTreeAdd5001NodeApp(benchmark::State& state) {
  TreeGround& g = TreeSetup();
  // Clears what the setup has queued, so the first iteration does not pay for it.
  uibench::Drain();
  DispatchQueuedEvents();
  for (auto _ : state) {
    state.PauseTiming();
    // Parsing stays off the clock; the timed part is OpenApplication alone.
    Ref<NodeId> root = LoadTreeApp(g);
    state.ResumeTiming();
    g.studio->OpenApplication(root.Get(), false);
    state.PauseTiming();
    g.studio->RemoveApplication(root.Get());
    // Removing the application lets the next iteration add it to a tree that does not hold it yet.
    root->Remove();
    // What the removal queued is handled outside the measure.
    uibench::Drain();
    DispatchQueuedEvents();
    state.ResumeTiming();
  }
  state.counters["items"] = double(g.items.size());
}
BENCHMARK(BM_ProjectTreeAdd5001NodeApp)->Unit(benchmark::kMillisecond);

void BM_TreeViewInsertSameItems(benchmark::State& state) {
  TreeGround& g = TreeSetup();
  // One value is reused for all items and given the item's key before each insertion.
  Var data;
  for (auto _ : state) {
    for (const TreeGround::Item& item : g.items) {
      data.SetStringW(item.key);
      // Only the root has an empty parent: it is passed as null, and the flag derived from the
      // same test is true for it alone.
      g.tree->InsertItem(item.parent.IsEmpty() ? nullptr : item.parent.GetWChars(), item.key.GetWChars(),
                         item.text.GetWChars(), nullptr, nullptr, data, nullptr, false, item.parent.IsEmpty(), true);
    }
    state.PauseTiming();
    // Emptied off the clock, so each iteration inserts into an empty tree and the keys do not meet
    // their earlier copies.
    g.tree->RemoveAllItems();
    state.ResumeTiming();
  }
  state.counters["items"] = double(g.items.size());
}
BENCHMARK(BM_TreeViewInsertSameItems)->Unit(benchmark::kMillisecond);

}  // namespace
