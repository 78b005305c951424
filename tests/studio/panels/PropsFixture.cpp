/*
 * Builds and dismantles the world one property or filter panel test runs in, and gives tests short
 * calls to drive it and read the outcome. SetUp makes a private folder, loads an extended type
 * library, then the document, then opens a studio on it; each step uses the ones before. A test
 * then makes a panel on a form, clicks through ReportCellClick, and checks either the live tree by
 * node name or, after SaveAndReload, what reached the disk. TearDown releases it all with the
 * library and repository near the end, since the studio, document and panels rest on them.
 */
#include "PropsFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HiveBuild.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/panels/AP_PropPanel.h"
#include "types/DT_TypeLookup.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_PushButton_Win32.h"

namespace propstest {

// Shared by all tests in the process and filled in the order the boxes come up; SetUp empties it,
// so a test sees only its own.
std::vector<std::string> boxes;

namespace {

// Answers OK at once, so code that asks a question carries on as if the user had agreed, and only
// the text is kept.
int BoxHook(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  return plat::IdOk;
}

template <class T>
Ref<T> Add(Element* parent, const char16_t* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  Ref<T> element(DT_NEW T());
  element->SetName(String(name));
  element->X().SetPixels(x);
  element->Y().SetPixels(y);
  element->Width().SetPixels(width);
  element->Height().SetPixels(height);
  parent->ChildInsert(element.Get(), nullptr, true);
  return element;
}

// Depth first, the node itself before its children, ignoring letter case: with two elements of the
// same name the first in document order wins.
Node* FindElement(Node* node, const String& name) {
  if (node->GetString(u"Name", String()).EqualsNoCase(name))
    return node;
  for (Node* child = node->FirstChild(); child; child = child->NextSibling())
    if (Node* found = FindElement(child, name))
      return found;
  return nullptr;
}

}  // namespace

void PropsTest::SetUp() {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/mrv-studioprops-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  // Set before the base fixture and the studio start, so that a settings lookup through this
  // variable lands in the test's folder.
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  std::filesystem::copy_file(MORVANE_TEST_DATA "/studio/panels/data/greet.mvx", folder + "/greet.mvx");
  FormsTest::SetUp();
  std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  // A type of the tests' own with categories, one of them "Custom" in
  // another letter case, and members the sheet leaves out.
  std::string library = text.str();
  // The new type goes in right before an existing one, which makes it a sibling at the same level;
  // without that anchor there is no valid place to insert.
  size_t at = library.find("<Interface Name=\"Size\"");
  ASSERT_NE(at, std::string::npos);
  library.insert(at, "<Interface Name=\"TestSheet\" Description=\"A type of the tests\">"
                     "<Property Name=\"alpha\" Type=\"js-String\"/>"
                     "<Property Name=\"beta\" Type=\"js-String\" Category=\"Layout\"/>"
                     "<Property Name=\"delta\" Type=\"Bool\" Category=\"layout\"/>"
                     "<Property Name=\"gamma\" Type=\"js-String\" Category=\"custom\"/>"
                     "<Property Name=\"hid\" Type=\"js-String\" Hidden=\"1\"/>"
                     "<Property Name=\"run\" Type=\"js-String\" RuntimeOnly=\"1\"/>"
                     "</Interface>");
  std::string error;
  auto tree = ReadHiveXml(library, "typelib.xml", &error);
  ASSERT_TRUE(tree) << error;
  Repository::Init();
  ASSERT_TRUE(InitTypeInfoFromTree(tree));
  plat::SetMessageBoxHook(BoxHook, nullptr);
  boxes.clear();
  // The history lives outside the fixture, so actions left by an earlier test would otherwise
  // still be there.
  ClearActionHistory();
  root = Repository::LoadXmlDocument(String::FromUtf8((folder + "/greet.mvx").c_str()), 7, nullptr, nullptr);
  ASSERT_TRUE(root);
  studio = DT_NEW StudioApp();
  ASSERT_TRUE(studio->OpenApplication(root.Get(), false));
}

void PropsTest::TearDown() {
  SetPropPanel(nullptr);
  SetFiltersPanel(nullptr);
  ClearActionHistory();
  // Events still queued are delivered while the form, studio and document exist; later they could
  // reach released objects.
  DispatchQueuedEvents();
  m_group = nullptr;
  m_form = nullptr;
  TearDownForms();
  studio = nullptr;
  root = nullptr;
  reloaded = nullptr;
  plat::SetMessageBoxHook(nullptr, nullptr);
  TermTypeInfo();
  Repository::Term();
  std::filesystem::remove_all(folder);
}

// The form is opened with all its elements in place before the panel is initialised on the group.
// The buttons take the top 24 pixels and the grid the rest: 24 + 676 = 700.
Ref<PropPanel> PropsTest::MakePropPanel() {
  m_form = MakeForm(400, 700);
  m_group = Add<::Group>(m_form.Get(), u"grpPanelProperties", 0, 0, 400, 700);
  Add<PushButton>(m_group.Get(), u"pbNewProperty", 0, 0, 24, 24);
  Add<PushButton>(m_group.Get(), u"pbDelProperty", 24, 0, 24, 24);
  Add<Grid>(m_group.Get(), u"grdProperties", 0, 24, 400, 676);
  Open(m_form.Get());
  Ref<PropPanel> panel(DT_NEW PropPanel());
  panel->SetStudio(studio.Get());
  panel->Init(m_group.Get(), u"Properties");
  panel->SetVisible(true);
  SetPropPanel(panel.Get());
  return panel;
}

Ref<FiltersPanel> PropsTest::MakeFiltersPanel() {
  m_form = MakeForm(300, 300);
  m_group = Add<::Group>(m_form.Get(), u"grpPanelFilters", 0, 0, 300, 300);
  Add<PushButton>(m_group.Get(), u"pbNewFilter", 0, 0, 24, 24);
  Add<PushButton>(m_group.Get(), u"pbDelFilter", 24, 0, 24, 24);
  Ref<PushButton> exclusive = Add<PushButton>(m_group.Get(), u"pbExcFilter", 48, 0, 24, 24);
  Var on;
  on.SetBool(true);
  // A toggle that stays down, as the main form declares it.
  EXPECT_TRUE(exclusive->SetProperty(u"isToggle", on));
  EXPECT_TRUE(exclusive->SetProperty(u"noAuto", on));
  Add<Grid>(m_group.Get(), u"grdPageFilters", 0, 24, 300, 276);
  Open(m_form.Get());
  Ref<FiltersPanel> panel(DT_NEW FiltersPanel());
  panel->SetStudio(studio.Get());
  panel->Init(m_group.Get());
  SetFiltersPanel(panel.Get());
  return panel;
}

// An unknown name marks the test failed but does not stop it, so callers must cope with null.
Ref<NodeId> PropsTest::Named(const char16_t* name) {
  Ref<NodeId> node = root->FindNamed(name);
  EXPECT_TRUE(node) << Utf8(String(name));
  return node;
}

// Holds GUID texts in the order of the names given; a name not found is left out, so the list can
// be shorter than the argument.
Ref<List<String>> PropsTest::Selection(std::initializer_list<const char16_t*> names) {
  Ref<List<String>> list(DT_NEW List<String>());
  for (const char16_t* name : names)
    if (Ref<NodeId> node = Named(name))
      list->AddTail(GuidTextOf(node.Get()));
  return list;
}

// An absent attribute and an empty one both read as ""; Has tells them apart.
std::string PropsTest::Attr(const char16_t* node, const char16_t* name) {
  Ref<NodeId> found = Named(node);
  return found ? Utf8(found->GetAttribute(name, String())) : std::string();
}

bool PropsTest::Has(const char16_t* node, const char16_t* name) {
  Ref<NodeId> found = Named(node);
  return found && found->GetAttributes()->Has(name);
}

void PropsTest::Attr(const char16_t* node, const char16_t* name, const char16_t* value) {
  if (Ref<NodeId> found = Named(node))
    found->GetAttributes()->SetString(name, value);
}

void PropsTest::ReportCellClick(Element* grid, int32_t row, int32_t col, bool inLink) {
  Var args;
  args[u"Row"].SetInt32(row);
  args[u"Col"].SetInt32(col);
  args[u"InLink"].SetBool(inLink);
  grid->FireEvent(u"CellClicked", args, false, false);
  // Drains the queue so that a test can check the effect of the click as soon as this returns.
  DispatchQueuedEvents();
}

// Writes beside greet.mvx, not over it, and each call overwrites the last save. If writing fails,
// `reloaded` still holds the document of the previous call.
bool PropsTest::SaveAndReload() {
  std::string path = folder + "/saved.mvx";
  if (!studio->WriteApplication(0, String::FromUtf8(path.c_str())))
    return false;
  reloaded = Document::Create();
  return reloaded->Load(String::FromUtf8(path.c_str()));
}

std::string PropsTest::Saved(const char16_t* element, const char16_t* name) {
  Node* node = reloaded && reloaded->GetRoot() ? FindElement(reloaded->GetRoot(), element) : nullptr;
  if (!node || !node->Has(name))
    return "<none>";
  return Utf8(node->GetString(name, String()));
}

}  // namespace propstest
