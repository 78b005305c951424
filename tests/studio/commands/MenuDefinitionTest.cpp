// The studio's menu definition as stored: the two menus, fixed identities
// on every item, requirements that name known flags, accelerators the form
// can parse, and a dispatcher row for every command it offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "studio/commands/AP_Command.h"
#include "studio/commands/AP_State.h"
#include "ui/DT_UI_Form.h"

namespace {

// The result is copied into a std::string before the temporary returned by ToUtf8() dies, and
// googletest can then print it when a comparison fails.
std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

// Each override adds one to the same counter and ignores its arguments. A test can therefore tell
// that a command reached some handler, but not which one or with what value.
class CountingTarget : public CommandTarget {
public:
  int calls = 0;
  void OpenFile() override { ++calls; }
  void NewApplicationFromTemplate(const String&) override { ++calls; }
  void ShowAbout() override { ++calls; }
  void Save(bool) override { ++calls; }
  void SaveAll() override { ++calls; }
  void CloseApplication() override { ++calls; }
  void Exit() override { ++calls; }
  void DeleteSelection() override { ++calls; }
  void MoveSelection(int32_t) override { ++calls; }
  void CopySelection(bool) override { ++calls; }
  void Paste() override { ++calls; }
  void ShowOptions() override { ++calls; }
  void Run(const String&) override { ++calls; }
  void Navigate(const String&) override { ++calls; }
  void Undo() override { ++calls; }
  void Redo() override { ++calls; }
  void CreateDeployment() override { ++calls; }
  void Database(const String&) override { ++calls; }
  void SetFormLayout(bool) override { ++calls; }
  void SetFormLayoutSnap() override { ++calls; }
  void ShowGridSize() override { ++calls; }
  void GroupElements(const String&) override { ++calls; }
  void CollapseScript(bool) override { ++calls; }
  void TogglePanel(const String&) override { ++calls; }
  void ScriptSearch(const String&) override { ++calls; }
  void StartSupportTool() override { ++calls; }
  void Help(const String&) override { ++calls; }
  void InsertNewNode(const String&) override { ++calls; }
};

class MenuDefinition : public testing::Test {
protected:
  void SetUp() override {
    document = Document::Create();
    // A fatal failure in SetUp keeps the test body from running, so no test walks a document that
    // did not load.
    ASSERT_TRUE(document->Load(String(MORVANE_TEST_DATA "/../studio/resources/menus.xml")));
    Collect(document->GetRoot());
  }
  // Depth first, a parent before its children. The node passed in is not stored itself, so with
  // the root as the start every entry in items has a parent, and the tests call Parent() without a
  // null check. The entries are plain pointers into the tree that document holds.
  void Collect(Node* node) {
    for (Node* child = node->FirstChild(); child; child = child->NextSibling()) {
      items.push_back(child);
      Collect(child);
    }
  }
  // Finds the first match in document order, passing over direct children of the node named Panel.
  // The result is null when nothing matches, and callers dereference it unchecked, so they must
  // ask for names the main menu defines.
  Node* Item(const char16_t* name) {
    for (Node* n : items) {
      if (n->GetString(u"Name", String()) == name && n->Parent()->GetString(u"Name", String()) != u"Panel")
        return n;
    }
    return nullptr;
  }
  Ref<Document> document;
  std::vector<Node*> items;
};

TEST_F(MenuDefinition, TheRootHoldsTheMainAndPanelMenus) {
  Node* root = document->GetRoot();
  EXPECT_EQ(Utf8(root->GetName()), "StudioMenuDef");
  EXPECT_EQ(Utf8(root->GetString(u"GUID", String())), "FF58D0850A254E31BCE3B5824D1837E0");
  // Fatal, because the lines below dereference both children.
  ASSERT_TRUE(root->FirstChild() && root->FirstChild()->NextSibling());
  EXPECT_EQ(Utf8(root->FirstChild()->GetString(u"Name", String())), "Main");
  EXPECT_EQ(Utf8(root->FirstChild()->NextSibling()->GetString(u"Name", String())), "Panel");
  std::vector<std::string> dropDowns;
  for (Node* n = root->FirstChild()->FirstChild(); n; n = n->NextSibling())
    dropDowns.push_back(Utf8(n->GetString(u"Caption", String())));
  EXPECT_EQ(dropDowns, (std::vector<std::string>{"File", "Edit", "Insert", "View", "Application", "Form", "Database",
                                                 "Script", "Help"}));
  EXPECT_FALSE(Item(u"InsertMenu")->FirstChild());  // filled when it opens
}

TEST_F(MenuDefinition, EveryItemHasItsOwnFixedIdentity) {
  std::set<std::string> seen;
  for (Node* n : items) {
    std::string id = Utf8(n->GetString(u"GUID", String()));
    // An item without a GUID reads as the empty string. That would pass the digit check below, so
    // it is this length check that catches it. Lowercase digits or hyphens fail the next one.
    EXPECT_EQ(id.size(), 32u) << Utf8(n->GetName());
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    // insert() reports false in second when the value was already in the set.
    EXPECT_TRUE(seen.insert(id).second) << "twice: " << id;
  }
}

TEST_F(MenuDefinition, RequirementsNameKnownFlagsAndAcceleratorsParse) {
  int accelerators = 0;
  for (Node* n : items) {
    String requirements = n->GetString(u"Requirements", String());
    if (!requirements.IsEmpty()) {
      // One more than the number of bars: "AppDirty" has none and gives 1, "A|B|C" would give 3.
      // The parsed mask must have exactly that many bits set, so a name that adds no bit of its
      // own leaves the count short.
      int parts = 1;
      for (int i = 0; i < requirements.Length(); ++i)
        parts += requirements.GetWChars()[i] == u'|';
      EXPECT_EQ(__builtin_popcount(uint32_t(ParseRequirements(requirements))), parts) << Utf8(requirements);
    }
    String accelerator = n->GetString(u"Accelerator", String());
    if (!accelerator.IsEmpty()) {
      KeyCombination keys;
      EXPECT_TRUE(Form::ParseAccelerator(accelerator, keys)) << Utf8(accelerator);
      ++accelerators;
    }
  }
  // An exact total, so adding or removing an accelerator in the menu file means changing this
  // number too.
  EXPECT_EQ(accelerators, 21);
  EXPECT_EQ(Utf8(Item(u"FileSave")->GetString(u"Accelerator", String())), "CTRL+S");
  EXPECT_EQ(Utf8(Item(u"FileSave")->GetString(u"Requirements", String())), "AppDirty");
  EXPECT_EQ(Utf8(Item(u"ScriptSearchNext")->GetString(u"TooltipText", String())), "Finds next occurance.");
  EXPECT_EQ(Utf8(Item(u"EditDel")->GetString(u"ContextDefault", String())), "TreeNode|FormDesign");
}

TEST_F(MenuDefinition, EveryCommandAndToggleReachesADispatcherRow) {
  CountingTarget target;
  SetCommandTarget(&target);
  for (Node* n : items) {
    if (n->GetName() != u"Command" && n->GetName() != u"Toggle")
      continue;
    String name = n->GetString(u"Name", String());
    // The counter runs on across all items, so each command is judged by its own difference: from
    // 5 it must go to exactly 6. A command that called two handlers would not count as reached.
    int before = target.calls;
    ExecuteCommand(name);
    bool reached = target.calls == before + 1;
    // The database settings and the column-type toggle have no row of their own.
    if (name == u"DBSettings" || name == u"DBShowColTypes")
      EXPECT_FALSE(reached) << Utf8(name);
    else
      EXPECT_TRUE(reached) << Utf8(name);
  }
  // The target is a local of this test, so it is unregistered before it goes out of scope.
  SetCommandTarget(nullptr);
}

TEST_F(MenuDefinition, TheToolbarAndThePanelStripHoldTheirItems) {
  int onToolbar = 0, panelToggles = 0;
  for (Node* n : items) {
    // The comparison adds 0 or 1. Only the exact text "1" counts, and a missing attribute reads as
    // empty.
    onToolbar += n->GetString(u"ToolbarDefault", String()) == u"1";
    if (n->Parent()->GetString(u"Name", String()) == u"Panel" && n->GetName() == u"Toggle") {
      ++panelToggles;
      EXPECT_FALSE(n->GetString(u"TooltipText", String()).IsEmpty());
      // Has() asks whether the attribute is there at all, so even an empty caption would fail.
      EXPECT_FALSE(n->Has(u"Caption"));
    }
  }
  EXPECT_EQ(onToolbar, 33);
  EXPECT_EQ(panelToggles, 11);
}

// Every item of the toolbar and of the panel strip shows a picture: each
// picture an item names is an image resource of the studio's document whose
// file the build drew beside the program.
TEST_F(MenuDefinition, EveryPictureAnItemNamesIsAnImageTheBuildDrew) {
  Ref<Document> studio = Document::Create();
  ASSERT_TRUE(studio->Load(String(MORVANE_TEST_DATA "/../studio/resources/studio.xml")));
  // Image name to stored path, taken from the root's direct children only.
  std::map<std::string, std::string> images;
  for (Node* n = studio->GetRoot()->FirstChild(); n; n = n->NextSibling())
    if (n->GetName() == u"rsc-Image")
      images[Utf8(n->GetString(u"Name", String()))] = Utf8(n->GetString(u"Path", String()));
  const std::string exedir = std::filesystem::path(MORVANE_STUDIO).parent_path().string() + "/";
  for (Node* n : items) {
    bool shown = n->GetString(u"ToolbarDefault", String()) == u"1" ||
                 (n->Parent()->GetString(u"Name", String()) == u"Panel" && n->GetName() == u"Toggle");
    std::string image = Utf8(n->GetString(u"Image", String()));
    std::string what = Utf8(n->GetString(u"Name", String()));
    // Items shown in neither place may go without a picture, but one they do name is still checked
    // below.
    if (shown)
      EXPECT_FALSE(image.empty()) << what << " has no picture";
    if (image.empty())
      continue;
    auto found = images.find(image);
    // Fatal, since the iterator is dereferenced next; the first unknown picture ends the test.
    ASSERT_NE(found, images.end()) << what << " names " << image;
    std::string path = found->second;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // prefix is 8 characters long, hence substr(8) below: "{exedir}a.png" becomes the program's
    // directory followed by "a.png".
    ASSERT_EQ(path.rfind("{exedir}", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(exedir + path.substr(8))) << exedir + path.substr(8);
  }
}

}  // namespace
