// The project tree's node handlers over a real application document in the
// repository: the class each element gets, labels and images, the change
// batches that mark the application once, the tree kept in step with added
// and removed children, page lists, and an application received from a
// debugged process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "core/DT_List.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_AppTransferNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/tree/AP_DefaultNode.h"
#include "studio/tree/AP_NodeEdit.h"
#include "host/DT_Timer.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_TreeView_Win32.h"
#include "platform/ui/Display.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "Shell.h"
namespace {

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

std::vector<std::string> boxes;
int BoxHook(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  return plat::IdOk;
}

// Counts the "DirtyChanged" events an application node fires.
struct DirtyCounter : EventListener {
  int count = 0;
  void OnEvent(EventRecord& record) override { count += record.GetName().EqualsNoCase(u"DirtyChanged"); }
};

// A handler that records what its node's changes call.
class Recorder : public DefaultNode {
public:
  std::vector<std::string> calls;
  void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) override {
    calls.push_back("attr " + Utf8(attribute) + "=" + Utf8(newValue) + " (" + Utf8(oldValue) + ")");
  }
  void OnChildAdded(NodeId* child, NodeId* next) override {
    calls.push_back("add " + Utf8(child->GetAttribute(u"Name", String())) + " before " +
                    (next ? Utf8(next->GetAttribute(u"Name", String())) : std::string("-")));
  }
  void OnChildRemoved(NodeId* child) override {
    calls.push_back("rem " + Utf8(child->GetAttribute(u"Name", String())));
  }
  void OnTextChanged(const String&) override { calls.push_back("text"); }
};

class NodeHandlers : public testing::Test {
protected:
  void SetUp() override {
    std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // Two types of our own: a control derived from the automation control,
    // and a type with no base and no events.
    std::string library = text.str();
    size_t at = library.find("<Interface Name=\"COMControl\"");
    ASSERT_NE(at, std::string::npos);
    library.insert(at, "<Interface Name=\"TestGauge\" Base=\"ui-COMControl\"/><Interface Name=\"TestQuiet\"/>");
    std::string error;
    auto types = ReadHiveXml(library, "typelib.xml", &error);
    ASSERT_TRUE(types) << error;
    InitEvents();
    Repository::Init();
    ASSERT_TRUE(InitTypeInfoFromTree(types));
    plat::SetMessageBoxHook(BoxHook, nullptr);
    boxes.clear();
    root = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/studio/tree/data/nodes.xml"), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    if (withTree) {
      StartHeadless();
      tree = DT_NEW TreeView();
      studio->SetProjectTree(tree.Get());
    }
    app = studio->OpenApplication(root.Get(), false);
    ASSERT_TRUE(app);
    app->Events().AddListener(&dirty, String(), true);
  }
  void TearDown() override {
    dirty.DetachAll();
    app = nullptr;
    if (studio)
      studio->SetProjectTree(nullptr);
    tree = nullptr;
    studio = nullptr;
    root = nullptr;
    plat::SetMessageBoxHook(nullptr, nullptr);
    TermTypeInfo();
    Repository::Term();
    TermEvents();
  }

  Ref<NodeId> Named(const char16_t* name) {
    Ref<NodeId> node = root->FindNamed(name);
    EXPECT_TRUE(node) << Utf8(String(name));
    return node;
  }
  NodeHandler* HandlerOf(const char16_t* name) {
    Ref<NodeId> node = Named(name);
    return node ? studio->GetNodeHandler(node.Get()) : nullptr;
  }
  static Node* XmlOf(NodeId* node) { return static_cast<NodeId_XML*>(node)->GetNode(); }
  // A new element with an identity of its own.
  static Ref<Node> NewElement(const char16_t* type, std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
    Ref<Node> node = Node::Create(type);
    node->SetString(u"GUID", NodeGuid::Create().ToString());
    for (const auto& [name, value] : attributes)
      node->SetString(name, value);
    return node;
  }
  // A handler of the studio's factory for a free element of that type.
  Ref<NodeHandler> Make(const char16_t* type,
                        std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes = {}) {
    Ref<NodeId> node = NodeId_XML::Create(NewElement(type, attributes).Get());
    return studio->CreateNodeHandler(node.Get());
  }
  // A recording handler standing in for the node's own, below its parent's.
  Ref<Recorder> Record(const char16_t* name) {
    Ref<NodeId> node = Named(name);
    Ref<Recorder> recorder(DT_NEW Recorder());
    recorder->SetNode(node.Get());
    recorder->SetParent(studio->GetNodeHandler(node->GetParent().Get()));
    recorder->SetStudio(studio.Get());
    recorder->Attach();
    return recorder;
  }

  // The headless window system, once per program, for a project tree.
  static void StartHeadless() {
    static bool started = false;
    if (started)
      return;
    SetMainThreadId();
    InitColorSchemes();
    plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
    SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
    started = true;
  }
  // The tree's items, in row order, with their labels ("+" expanded); the
  // hidden rows that stand for children not made yet are no items.
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int32_t row = 1; row < tree->GetRowCount(); ++row) {
      String key = tree->KeyAtRow(row);
      if (!key.IsEmpty())
        items.push_back(Utf8(tree->GetItemText(key.GetWChars())) + (tree->IsRowExpanded(row) ? " +" : ""));
    }
    return items;
  }

  bool withTree = false;
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  Ref<TreeView> tree;
  Ref<AppNode> app;
  DirtyCounter dirty;
};

TEST_F(NodeHandlers, TheFactoryTakesTheFirstRowIgnoringCaseThenTheControlRuleThenTheDefault) {
  struct Case {
    const char16_t* type;
    const char* className;
    std::vector<const char16_t*> kinds;
    std::vector<const char16_t*> notKinds;
  };
  const Case cases[] = {
      {u"UI-FORM", "FormNode", {u"formnode", u"FormElementNode", u"DefaultNode", u"NodeHandler"}, {u"DatabaseNode"}},
      {u"ui-PushButton", "PushButtonNode", {u"FormElementNode", u"DefaultNode"}, {u"FormNode"}},
      {u"db-Column", "ColumnNode", {u"DatabaseElementNode", u"DefaultNode", u"NodeHandler"}, {u"FormElementNode"}},
      {u"db-Table", "TableNode", {u"DatabaseElementNode"}, {u"DatabaseNode"}},
      {u"db-Database", "DatabaseNode", {u"DefaultNode"}, {u"DatabaseElementNode"}},
      {u"app-Application", "AppNode", {u"DefaultNode", u"NodeHandler"}, {u"FormElementNode"}},
      {u"app-ScriptModule", "ScriptNode", {u"DefaultNode"}, {}},
      {u"comm-SOAPClient", "SOAPNode", {u"DefaultNode"}, {}},
      {u"app-Deployment", "DeploymentNode", {u"DefaultNode"}, {}},
      {u"AppTransfer", "AppTransferNode", {u"NodeHandler"}, {u"DefaultNode"}},
      {u"ui-Calendar", "FormElementNode", {u"DefaultNode"}, {}},
      {u"sys-compiler", "CompilerNode", {u"DefaultNode"}, {u"FormElementNode"}},
      {u"ui-TestGauge", "COMControlNode", {u"FormElementNode", u"DefaultNode"}, {}},
      {u"x-NoSuchType", "DefaultNode", {u"NodeHandler"}, {u"FormElementNode"}},
      {u"ui-Window", "DefaultNode", {u"NodeHandler"}, {u"FormElementNode"}},
  };
  for (const Case& c : cases) {
    Ref<NodeHandler> handler = Make(c.type);
    ASSERT_TRUE(handler);
    EXPECT_EQ(Utf8(handler->GetClassName()), c.className) << Utf8(String(c.type));
    EXPECT_TRUE(handler->IsKindOf(handler->GetClassName()));
    for (const char16_t* kind : c.kinds)
      EXPECT_TRUE(handler->IsKindOf(kind)) << c.className << " is a " << Utf8(String(kind));
    for (const char16_t* kind : c.notKinds)
      EXPECT_FALSE(handler->IsKindOf(kind)) << c.className << " is no " << Utf8(String(kind));
  }
}

// Inserted nodes of a type with a new-object wizard have had their options
// set by it; the handler says which types have one, in any letter case.
TEST_F(NodeHandlers, AHandlerKnowsWhetherItsTypeHasANewObjectWizard) {
  const struct {
    const char16_t* type;
    bool wizard;
  } cases[] = {{u"db-Table", true},        {u"DB-COLUMN", true},        {u"comm-SOAPClient", true},
               {u"db-Database", true},     {u"app-Deployment", true},   {u"ui-Form", true},
               {u"ui-Grid", false},        {u"app-ScriptModule", false}, {u"x-NoSuchType", false}};
  for (const auto& c : cases) {
    Ref<NodeHandler> handler = Make(c.type);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->HasNewObjectWizard(), c.wizard) << Utf8(String(c.type));
  }
}

TEST_F(NodeHandlers, LabelsAndImagesFollowTheNodesAttributes) {
  const std::u16string thirty(30, u'c');
  const std::u16string pair = u"\U0001F600";
  const std::u16string splitPair = std::u16string(29, u'a') + pair + u"b";
  struct Case {
    const char16_t* type;
    std::vector<std::pair<const char16_t*, std::u16string>> attributes;
    std::u16string label;
    const char* image;
  };
  const Case cases[] = {
      {u"ui-PushButton", {{u"Name", u"pbHello"}, {u"Caption", thirty}}, u"pbHello \"" + thirty + u"\"",
       "ElementPushButton"},
      {u"ui-PushButton", {{u"Name", u"pbHello"}, {u"Caption", thirty + u"d"}}, u"pbHello \"" + thirty + u"...\"",
       "ElementPushButton"},
      {u"ui-PushButton", {{u"Name", u"pb"}, {u"Caption", splitPair}}, u"pb \"" + std::u16string(29, u'a') + u"...\"",
       "ElementPushButton"},
      {u"ui-Form", {{u"Name", u"frmMain"}, {u"Caption", u"Main Form"}}, u"frmMain \"Main Form\"", "ElementForm"},
      {u"ui-StaticText", {{u"Name", u"txt"}, {u"TooltipTitle", u"Tip"}}, u"txt \"Tip\"", "ElementStaticText"},
      {u"ui-Group", {}, u"ui-Group", "ElementGroupLeft"},
      {u"ui-Group", {{u"ChildAlign", u"TOP"}}, u"ui-Group", "ElementGroupTop"},
      {u"ui-Group", {{u"ChildAlign", u"diagonal"}}, u"ui-Group", ""},
      {u"comm-SocketClient", {{u"Name", u"cli"}, {u"Port", u"8080"}}, u"cli - (localhost) : 8080",
       "ElementSocketClient"},
      {u"comm-SimpleSocketClient", {{u"Name", u"cli"}, {u"Address", u"host1"}}, u"cli - host1", nullptr},
      {u"comm-SocketServer", {{u"Name", u"srv"}}, u"srv", nullptr},
      {u"comm-SocketServer", {{u"Name", u"srv"}, {u"Port", u"81"}}, u"srv - 81", nullptr},
      {u"comm-HTTPSocketClient", {{u"Name", u"web"}, {u"authority", u"example.org"}}, u"web - example.org", nullptr},
      {u"sys-Behavior", {{u"Type", u"SetEnabled"}, {u"Event", u"Clicked"}}, u"SetEnabled on Clicked",
       "BehaviorSetEnabled"},
      {u"sys-Behavior", {{u"Type", u"SetEnabled"}}, u"SetEnabled Behavior", "BehaviorSetEnabled"},
      {u"app-Folder", {{u"Name", u"Forms"}}, u"Forms", "FolderClosedIcon"},
      {u"Messenger", {{u"Name", u"m"}}, u"m", "ElementMessenger"},
      {u"db-Table", {{u"Name", u"lines"}, {u"Caption", u"Lines"}}, u"lines", nullptr},
      {u"rsc-Attachment", {{u"Path", u"/data/files/report.txt"}}, u"report", nullptr},
      // Elements read as data, which no interface describes, are no errors.
      {u"Device", {{u"Name", u"HANDHELD"}}, u"HANDHELD", "ElementDevice"},
      {u"DeviceEmulatorSkin", {{u"Name", u"skin"}}, u"skin", "ElementDeviceEmulatorSkin"},
      {u"Error", {{u"Name", u"DT_ERR_X"}}, u"DT_ERR_X", "ElementError"},
      {u"x-NoSuchType", {{u"Name", u"odd"}}, u"odd", "ErrorIcon"},
      {u"x-NoSuchType", {}, u"x-NoSuchType", "ErrorIcon"},
      {u"app-Application", {{u"Name", u"Shop"}}, u"Shop", "ElementApplication"},
  };
  for (const Case& c : cases) {
    Ref<Node> element = NewElement(c.type, {});
    for (const auto& [name, value] : c.attributes)
      element->SetString(name, String(value.c_str()));
    Ref<NodeId> node = NodeId_XML::Create(element.Get());
    Ref<NodeHandler> handler = studio->CreateNodeHandler(node.Get());
    EXPECT_EQ(Utf8(handler->GetLabel()), Utf8(String(c.label.c_str()))) << Utf8(String(c.type));
    if (!c.image)
      continue;
    String image, selected, overlay1, overlay2;
    handler->GetImages(image, selected, overlay1, overlay2);
    EXPECT_EQ(Utf8(image), c.image) << Utf8(String(c.type));
    EXPECT_TRUE(overlay1.IsEmpty() && overlay2.IsEmpty());
  }
  // The base answers for a node without a name.
  Ref<NodeHandler> base(DT_NEW NodeHandler());
  base->SetNode(NodeId_XML::Create(NewElement(u"ui-Group", {}).Get()).Get());
  EXPECT_EQ(Utf8(base->GetLabel()), "(unknown)");
  // A folder's open image is its selected one; a transfer shows its progress.
  String image, selected, none;
  Make(u"app-Folder")->GetImages(image, selected, none, none);
  EXPECT_EQ(Utf8(selected), "FolderOpenIcon");
}

TEST_F(NodeHandlers, OpeningAnApplicationRegistersAHandlerForEveryNodeUnderItsParent) {
  EXPECT_EQ(StudioApp::CountNodes(root.Get()), 9);
  for (const char16_t* name : {u"frmMain", u"pbHello", u"txtExtra", u"pbBye", u"modMain", u"orders", u"lines", u"qty"})
    EXPECT_TRUE(HandlerOf(name)) << Utf8(String(name));
  EXPECT_EQ(studio->GetNodeHandler(root.Get()), app.Get());
  EXPECT_EQ(app->GetParent(), nullptr);
  EXPECT_EQ(HandlerOf(u"pbHello")->GetParent(), HandlerOf(u"frmMain"));
  EXPECT_EQ(HandlerOf(u"qty")->GetParent(), HandlerOf(u"lines"));
  // Every node's handler is the one its identity text names, and stands for it.
  std::vector<Ref<NodeId>> walk{root};
  for (size_t i = 0; i < walk.size(); ++i) {
    for (Ref<NodeId> child = walk[i]->GetFirstChild(); child; child = child->GetNextSibling())
      walk.push_back(child);
    NodeHandler* handler = studio->GetNodeHandler(walk[i].Get());
    ASSERT_TRUE(handler) << Utf8(walk[i]->GetAttribute(u"Name", String()));
    EXPECT_EQ(studio->GetNodeHandler(GuidTextOf(walk[i].Get())), handler);
    EXPECT_TRUE(handler->GetNode()->GetGuid() == walk[i]->GetGuid());
  }
  EXPECT_EQ(walk.size(), 9u);
  // Identity texts are looked up in any letter case, and only whole.
  const String text = GuidTextOf(Named(u"lines").Get());
  String lower = text;
  lower.MakeLower();
  struct Case {
    String text;
    bool found;
  } cases[] = {
      {text, true},          {lower, true},
      {text + u"x", false},  {text + u":1", false},
      {text.Left(31), false}, {String(), false},
      {String(u"lines"), false}, {String(u"00000000000000000000000000000000"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(studio->GetNodeHandler(c.text), c.found ? HandlerOf(u"lines") : nullptr) << Utf8(c.text);
  EXPECT_EQ(app->GetDefaultFormNode(), HandlerOf(u"frmMain"));
  EXPECT_TRUE(app->TargetsDesktop());
  EXPECT_FALSE(app->IsModified());
  EXPECT_EQ(dirty.count, 0);
}

TEST_F(NodeHandlers, ABatchCallsItsRecordsInOrderAndMarksTheApplicationOnce) {
  Ref<Recorder> hello = Record(u"pbHello");
  Node* node = XmlOf(Named(u"pbHello").Get());
  node->BeginChange();
  node->SetString(u"Caption", u"Hi");
  node->SetString(u"isFlat", u"1");
  node->EndChange();
  EXPECT_EQ(hello->calls, (std::vector<std::string>{"attr Caption=Hi (Hello)", "attr isFlat=1 ()"}));
  EXPECT_EQ(dirty.count, 1);
  EXPECT_EQ(app->GetFlags() & (AppNode::kUnsavedChanges | AppNode::kChangedSinceBuild),
            AppNode::kUnsavedChanges | AppNode::kChangedSinceBuild);
  EXPECT_EQ(Utf8(app->GetLabel()), "Nodes*");

  // Marked already: neither another batch nor "Changed" fires again.
  node->SetString(u"Caption", u"Hey");
  hello->OnNodeEvent(u"Changed", Var());
  EXPECT_EQ(dirty.count, 1);
  EXPECT_TRUE(hello->IsChanged());
  hello->OnNodeEvent(u"AfterSave", Var());
  EXPECT_FALSE(hello->IsChanged());

  // Once saved, an empty batch marks the application again.
  app->ClearModified();
  EXPECT_EQ(Utf8(app->GetLabel()), "Nodes");
  Var empty;
  empty.GetArray();
  hello->OnNodeEvent(u"NodeModification", empty);
  EXPECT_EQ(dirty.count, 2);
  EXPECT_TRUE(app->IsModified());
}

TEST_F(NodeHandlers, AddedChildrenGetHandlersBeforeTheirSiblingAndRemovedOnesLoseThem) {
  Ref<Recorder> form = Record(u"frmMain");
  Ref<NodeId> parent = Named(u"frmMain");
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"ui-EntryField", {{u"Name", u"efNew"}}).Get(), 7, nullptr,
                                     parent.Get(), Named(u"txtExtra").Get(), nullptr));
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"TypeLib", {{u"Name", u"lib"}}).Get(), 7, nullptr, parent.Get(),
                                     nullptr, nullptr));
  EXPECT_EQ(form->calls, (std::vector<std::string>{"add efNew before txtExtra"}));
  NodeHandler* handler = HandlerOf(u"efNew");
  ASSERT_TRUE(handler);
  EXPECT_TRUE(handler->IsKindOf(u"EntryFieldNode"));
  EXPECT_EQ(handler->GetParent(), HandlerOf(u"frmMain"));
  EXPECT_FALSE(studio->GetNodeHandler(Named(u"lib").Get()));
  EXPECT_EQ(dirty.count, 1);

  String key = GuidTextOf(Named(u"efNew").Get());
  Named(u"efNew")->Remove();
  EXPECT_EQ(form->calls.back(), "rem efNew");
  EXPECT_FALSE(studio->GetNodeHandler(key));
}

TEST_F(NodeHandlers, DatabaseElementsHandTheirChangesToTheirDatabase) {
  struct Database : DatabaseNode {
    std::vector<std::string> calls;
    void OnElementAttributeChanged(NodeId* element, const String& attribute, const String& value,
                                   const String&) override {
      calls.push_back(Utf8(element->GetAttribute(u"Name", String())) + "." + Utf8(attribute) + "=" + Utf8(value));
    }
    void OnTableChildAdded(NodeId* element, NodeId* child, NodeId*) override {
      calls.push_back(Utf8(element->GetAttribute(u"Name", String())) + "+" + Utf8(child->GetAttribute(u"Name", String())));
    }
  };
  Ref<Database> database(DT_NEW Database());
  database->SetNode(Named(u"orders").Get());
  HandlerOf(u"lines")->SetParent(database.Get());
  XmlOf(Named(u"qty").Get())->SetString(u"Type", u"INTEGER");
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"db-Column", {{u"Name", u"price"}}).Get(), 7, nullptr,
                                     Named(u"lines").Get(), nullptr, nullptr));
  EXPECT_EQ(database->calls, (std::vector<std::string>{"qty.Type=INTEGER", "lines+price"}));
  Ref<NodeId> price = Named(u"lines")->GetFirstChild()->GetNextSibling();
  ASSERT_TRUE(price);
  NodeHandler* column = studio->GetNodeHandler(price.Get());
  ASSERT_TRUE(column);
  EXPECT_EQ(Utf8(column->GetClassName()), "ColumnNode");
}

TEST_F(NodeHandlers, APageListHoldsTheFormsPagesThenThoseItsElementsName) {
  Ref<List<String>> pages(DT_NEW List<String>());
  static_cast<DefaultNode*>(HandlerOf(u"frmMain"))->GetPageList(pages.Get());
  std::vector<std::string> names;
  for (auto* entry = pages->GetHead(); entry; entry = entry->next)
    names.push_back(Utf8(entry->value));
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "Details", "Extra"}));
  // Outside a form there is no page list.
  Ref<List<String>> none(DT_NEW List<String>());
  static_cast<DefaultNode*>(HandlerOf(u"modMain"))->GetPageList(none.Get());
  EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(NodeHandlers, TheDefaultEventIsTheInterfacesFirstEvent) {
  EXPECT_EQ(Utf8(static_cast<DefaultNode*>(HandlerOf(u"pbHello"))->GetDefaultEventName()), "Clicked");
  Ref<NodeHandler> quiet = Make(u"ui-TestQuiet");
  ASSERT_TRUE(quiet->GetTypeInfo());
  EXPECT_EQ(Utf8(static_cast<DefaultNode*>(quiet.Get())->GetDefaultEventName()), "");
  Ref<NodeHandler> unknown = Make(u"x-NoSuchType");
  EXPECT_EQ(Utf8(static_cast<DefaultNode*>(unknown.Get())->GetDefaultEventName()), "");
}

// The binary form of an application document, as a debugged process sends it.
Var TransferData(const char* type, const std::string& xml) {
  Ref<Document> document = Document::Create();
  EXPECT_TRUE(document->ParseString(String::FromUtf8(xml.c_str())));
  Ref<Buffer> bytes(DT_NEW Buffer(0));
  document->SerializeOut(*bytes);
  Var data;
  data[u"Type"].SetStringW(String::FromUtf8(type));
  data[u"Doc"].SetBlob(bytes.Get());
  Var args;
  args[u"Data"] = data;
  return args;
}

TEST_F(NodeHandlers, ATransferShowsItsProgressThenOpensTheApplicationItReceived) {
  AppTransferNode* transfer = studio->AddAppTransferNode(nullptr, u"Remote", u"8A1F", u"hash");
  ASSERT_TRUE(transfer);
  Ref<AppTransferNode> held(transfer);
  ASSERT_EQ(studio->GetOpenApps().size(), 1u);
  EXPECT_EQ(Utf8(transfer->GetLabel()), "Receiving Remote");
  Var progress;
  progress[u"PercentComplete"].SetInt32(100);
  transfer->OnConnectionEvent(u"ReadProgress", progress);
  EXPECT_EQ(Utf8(transfer->GetLabel()), "Receiving Remote (100%)");

  // Another kind of data leaves it waiting; damaged bytes open nothing.
  transfer->OnConnectionEvent(u"DataReceived", TransferData("DebugLog", "<app-Application Name=\"X\"/>"));
  EXPECT_EQ(studio->GetOpenApps().size(), 1u);
  Var damaged = TransferData("debugapp", "<app-Application Name=\"X\"/>");
  Ref<Buffer> cut(DT_NEW Buffer(0));
  cut->Write(damaged[u"Data"][u"Doc"].GetBlob()->GetData(), 7);
  damaged[u"Data"][u"Doc"].SetBlob(cut.Get());
  transfer->OnConnectionEvent(u"DataReceived", damaged);
  EXPECT_EQ(studio->GetOpenApps().size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);

  transfer->OnConnectionEvent(u"DataReceived",
                              TransferData("DebugApp", "<app-Application Name=\"Remote\"><ui-Form Name=\"frmR\"/></app-Application>"));
  ASSERT_EQ(studio->GetOpenApps().size(), 2u);
  AppNode* opened = studio->GetOpenApps().back().appNode.Get();
  ASSERT_TRUE(opened);
  EXPECT_EQ(Utf8(opened->GetLabel()), "Remote");
  EXPECT_TRUE(opened->GetNode()->FindNamed(u"frmR"));
  EXPECT_TRUE(studio->GetNodeHandler(opened->GetNode()->FindNamed(u"frmR").Get()));
}

}  // namespace

namespace {

// An application never saved is proposed a file named after it in the
// documents folder, numbered past the files that exist there.
TEST_F(NodeHandlers, AnUnsavedApplicationIsProposedAFreeFileInTheDocumentsFolder) {
  char pattern[] = "/tmp/mrv-docs-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string home = pattern;
  const char* oldHome = getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  app->SetPath(String());
  std::string folder = home + "/Documents/Morvane Applications";
  EXPECT_EQ(Utf8(studio->DefaultApplicationPath(0)), folder + "/Nodes.mvx");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::ofstream(folder + "/Nodes.mvx") << "taken";
  std::ofstream(folder + "/Nodes (1).mvx") << "taken";
  String proposed = studio->DefaultApplicationPath(0);
  EXPECT_EQ(Utf8(proposed), folder + "/Nodes (2).mvx");
  EXPECT_EQ(Utf8(StudioApp::DisplayPath(proposed)), "(My Documents)/Morvane Applications/Nodes (2).mvx");
  EXPECT_EQ(Utf8(StudioApp::DisplayPath(u"/srv/Documents/a.mvx")), "/srv/Documents/a.mvx");
  // A saved application keeps its own file.
  app->SetPath(u"/srv/apps/nodes.mvx");
  EXPECT_EQ(Utf8(studio->DefaultApplicationPath(0)), "/srv/apps/nodes.mvx");
  setenv("HOME", savedHome.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
}

}  // namespace

namespace {

// Records the controller's events.
struct EventLog : EventListener {
  std::vector<std::string> names;
  void OnEvent(EventRecord& record) override { names.push_back(Utf8(record.GetName())); }
};

EventRecord IpcEvent(int32_t pid, const Var& data) {
  Var args;
  args[u"sourceProcessId"].SetInt32(pid);
  args[u"data"] = data;
  return EventRecord(nullptr, u"IPC", args, 0);
}

// A session request for an open application (its identity in any letter
// case) attaches at once; later messages of that process go on to the
// controller's listeners instead of being read as requests.
TEST_F(NodeHandlers, ARequestForAnOpenApplicationAttachesAndItsLaterMessagesAreForwarded) {
  int32_t pid = int32_t(getpid());
  String id = GuidTextOf(root.Get());
  id.MakeLower();
  Var request;
  request[u"DebugSessionRequest"][u"AppId"].SetStringA(id.ToUtf8());
  request[u"DebugSessionRequest"][u"Name"].SetStringA("Nodes");
  EventRecord asked = IpcEvent(pid, request);
  studio->OnIpcMessage(asked);
  EXPECT_TRUE(studio->IsDebugProcess(pid));
  EXPECT_TRUE(boxes.empty());

  EventLog log;
  studio->Events().AddListener(&log, String(), true);
  Var message;
  message[u"DebugBreak"].SetBool(true);
  EventRecord later = IpcEvent(pid, message);
  studio->OnIpcMessage(later);
  // Forwarded to the application node, whose session stops at the break
  // (its run of steps pauses the studio's refresh around it).
  EXPECT_NE(std::find(log.names.begin(), log.names.end(), "IPC"), log.names.end());
  ASSERT_EQ(studio->GetOpenApps().size(), 1u);
  EXPECT_TRUE(studio->GetOpenApps()[0].appNode->IsDebugPaused());
  log.DetachAll();
}

// Entries of processes that have ended are dropped: a new process that gets
// the same number is not taken for the attached one.
TEST_F(NodeHandlers, AnEndedProcessLosesItsAttachment) {
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  ASSERT_GT(child, 0);
  Var request;
  request[u"DebugSessionRequest"][u"AppId"].SetStringA(GuidTextOf(root.Get()).ToUtf8());
  EventRecord asked = IpcEvent(int32_t(child), request);
  studio->OnIpcMessage(asked);
  EXPECT_TRUE(studio->IsDebugProcess(int32_t(child)));
  int status = 0;
  ASSERT_TRUE(testshell::EndChild(child, &status));
  EventRecord later = IpcEvent(int32_t(child), Var());
  studio->OnIpcMessage(later);
  EXPECT_FALSE(studio->IsDebugProcess(int32_t(child)));
}

}  // namespace

namespace {

class ProjectTree : public NodeHandlers {
protected:
  ProjectTree() { withTree = true; }
  static Ref<List<String>> Ids(std::initializer_list<NodeId*> nodes) {
    Ref<List<String>> ids(DT_NEW List<String>());
    for (NodeId* node : nodes)
      ids->AddTail(GuidTextOf(node));
    return ids;
  }
  String Key(const char16_t* name) { return GuidTextOf(Named(name).Get()); }
  bool HasItem(const char16_t* name) { return tree->FindItemRow(Key(name).GetWChars()) > 0; }
  bool ShowsExpander(const char16_t* name) {
    RowInfo* row = tree->Row(tree->FindItemRow(Key(name).GetWChars()));
    return row && row->childCount > 0;
  }
  // Unfolds the items in turn, then folds them again, last first.
  void UnfoldAndFold(std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
      tree->ExpandItem(Key(name).GetWChars());
    for (auto name = std::rbegin(names); name != std::rend(names); ++name)
      tree->CollapseItem(Key(*name).GetWChars());
  }
  // Every node of the application, in document order.
  std::vector<Ref<NodeId>> Walk(NodeId* from) {
    std::vector<Ref<NodeId>> nodes{from};
    for (Ref<NodeId> child = from->GetFirstChild(); child; child = child->GetNextSibling()) {
      std::vector<Ref<NodeId>> below = Walk(child.Get());
      nodes.insert(nodes.end(), below.begin(), below.end());
    }
    return nodes;
  }
};

// The tree shows the document in its order: the application expanded, every
// other item collapsed; an added child takes its place before its sibling
// and a removed one leaves with its handler.
TEST_F(ProjectTree, ItemsFollowTheDocumentAndItsChanges) {
  // Open shows the application's own children (the form, the module and
  // the database); the items below them are made as they first unfold.
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nodes +", "frmMain \"Main Form\"", "modMain", "orders"}));
  EXPECT_EQ(tree->GetVisibleRowCount(), 4);
  UnfoldAndFold({u"frmMain", u"orders", u"lines"});
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nodes +", "frmMain \"Main Form\"", "pbHello \"Hello\"", "txtExtra",
                                               "pbBye", "modMain", "orders", "lines", "qty"}));
  EXPECT_EQ(tree->GetVisibleRowCount(), 4);
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"ui-EntryField", {{u"Name", u"efNew"}}).Get(), 7, nullptr,
                                     Named(u"frmMain").Get(), Named(u"txtExtra").Get(), nullptr));
  XmlOf(Named(u"pbHello").Get())->SetString(u"Caption", u"Hi");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nodes* +", "frmMain \"Main Form\"", "pbHello \"Hi\"", "efNew",
                                               "txtExtra", "pbBye", "modMain", "orders", "lines", "qty"}));
  String key = GuidTextOf(Named(u"efNew").Get());
  Named(u"efNew")->Remove();
  EXPECT_FALSE(studio->GetNodeHandler(key));
  EXPECT_EQ(Items().size(), 9u);
}

// The selection gives its nodes, its one handler and its application; nodes
// of two applications have none.
TEST_F(ProjectTree, TheSelectionGivesItsNodesAndTheirApplication) {
  Ref<List<String>> two = Ids({Named(u"pbHello").Get(), Named(u"qty").Get()});
  studio->SelectTreeNodes(two.Get());
  Ref<List<String>> selected = studio->GetSelectedNodeIds();
  ASSERT_EQ(selected->GetCount(), 2);
  EXPECT_EQ(studio->GetSelectedNodeHandler(), nullptr);
  EXPECT_EQ(studio->GetSelectionAppNode(), app.Get());
  EXPECT_EQ(studio->GetCurrentApp(), 0);

  Ref<NodeId> other = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/studio/tree/data/nodes.xml"), 7, nullptr, nullptr);
  ASSERT_TRUE(other);
  studio->OpenApplication(other.Get(), false);
  Ref<List<String>> across = Ids({Named(u"pbHello").Get(), other.Get()});
  studio->SelectTreeNodes(across.Get());
  EXPECT_EQ(studio->GetSelectionAppNode(), nullptr);
  EXPECT_EQ(studio->GetCurrentApp(), -1);
  Ref<List<String>> one = Ids({Named(u"lines").Get()});
  studio->SelectTreeNodes(one.Get());
  EXPECT_EQ(studio->GetSelectedNodeHandler(), HandlerOf(u"lines"));
  studio->SelectTreeNodes(nullptr);
  EXPECT_EQ(studio->GetSelectedNodeIds()->GetCount(), 0);
}

TEST_F(ProjectTree, TopmostNodesAndNodesWithoutHandlers) {
  Ref<List<String>> ids = Ids({Named(u"frmMain").Get(), Named(u"pbHello").Get(), Named(u"orders").Get()});
  ids->AddTail(u"0123456789ABCDEF0123456789ABCDEF");
  studio->ReduceToTopmostNodes(ids.Get());
  std::vector<std::string> kept;
  for (auto* entry = ids->GetHead(); entry; entry = entry->next)
    kept.push_back(Utf8(entry->value));
  EXPECT_EQ(kept, (std::vector<std::string>{Utf8(GuidTextOf(Named(u"frmMain").Get())),
                                            Utf8(GuidTextOf(Named(u"orders").Get())),
                                            "0123456789ABCDEF0123456789ABCDEF"}));
  studio->RemoveIdentitiesWithoutHandler(ids.Get());
  EXPECT_EQ(ids->GetCount(), 2);
}

// Where a new node goes from the selection: into a selected list (a grid's
// columns, a table's columns) at its end, so that it shows last; after a
// selected item of the list; and at the start of a selected form.
TEST_F(ProjectTree, ANewItemOfASelectedListGoesLastAndAfterASelectedItem) {
  Ref<NodeId> grid = Repository::AddXmlNode(NewElement(u"ui-Grid", {{u"Name", u"grdLines"}}).Get(), 7, nullptr,
                                            Named(u"frmMain").Get(), nullptr, nullptr);
  ASSERT_TRUE(grid);
  for (const char16_t* name : {u"gcolOne", u"gcolTwo"})
    ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"ui-GridColumn", {{u"Name", name}}).Get(), 7, nullptr, grid.Get(),
                                       nullptr, nullptr));
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"db-Column", {{u"Name", u"price"}}).Get(), 7, nullptr,
                                     Named(u"lines").Get(), nullptr, nullptr));
  const struct {
    const char16_t *selected, *type, *parent, *before;  // before: null for the end
  } cases[] = {
      {u"grdLines", u"ui-GridColumn", u"grdLines", nullptr},
      {u"gcolOne", u"ui-GridColumn", u"grdLines", u"gcolTwo"},
      {u"lines", u"db-Column", u"lines", nullptr},
      {u"qty", u"db-Column", u"lines", u"price"},
      {u"frmMain", u"ui-EntryField", u"frmMain", u"pbHello"},
  };
  for (const auto& c : cases) {
    Ref<List<String>> one = Ids({Named(c.selected).Get()});
    studio->SelectTreeNodes(one.Get());
    InsertionPoint where;
    FindInsertionPoint(*studio, c.type, where);
    EXPECT_EQ(Utf8(where.parent), Utf8(GuidTextOf(Named(c.parent).Get()))) << Utf8(String(c.selected));
    EXPECT_EQ(Utf8(where.before), c.before ? Utf8(GuidTextOf(Named(c.before).Get())) : "") << Utf8(String(c.selected));
  }
}

// After the open every node has its handler, but only the items the tree
// shows exist: a folded item with children shows its expander, and its first
// unfolding makes its children's items in document order, with their
// handlers' labels.
TEST_F(ProjectTree, FoldedItemsMakeTheirChildrensItemsWhenFirstUnfolded) {
  for (const Ref<NodeId>& node : Walk(root.Get()))
    EXPECT_TRUE(studio->GetNodeHandler(node.Get())) << Utf8(node->GetAttribute(u"Name", String()));
  const struct {
    const char16_t* name;
    bool item, expander;
  } opened[] = {{u"frmMain", true, true}, {u"pbHello", false, false}, {u"modMain", true, false},
                {u"orders", true, true},  {u"lines", false, false},   {u"qty", false, false}};
  for (const auto& c : opened) {
    EXPECT_EQ(HasItem(c.name), c.item) << Utf8(String(c.name));
    if (c.item)
      EXPECT_EQ(ShowsExpander(c.name), c.expander) << Utf8(String(c.name));
  }
  tree->ExpandItem(Key(u"frmMain").GetWChars());
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nodes +", "frmMain \"Main Form\" +", "pbHello \"Hello\"", "txtExtra",
                                               "pbBye", "modMain", "orders"}));
  for (const char16_t* name : {u"pbHello", u"txtExtra", u"pbBye"})
    EXPECT_EQ(Utf8(tree->GetItemText(Key(name).GetWChars())), Utf8(HandlerOf(name)->GetLabel()));
  EXPECT_EQ(tree->GetVisibleRowCount(), 7);
  // The database's table shows its expander once the database unfolds.
  tree->ExpandItem(Key(u"orders").GetWChars());
  EXPECT_TRUE(HasItem(u"lines"));
  EXPECT_TRUE(ShowsExpander(u"lines"));
  EXPECT_FALSE(HasItem(u"qty"));
}

// Selecting a node by its identity (as navigation, search and messages do)
// makes the items above it and shows it, its ancestors unfolded.
TEST_F(ProjectTree, SelectingADeepNodeMakesItsItemAndShowsIt) {
  ASSERT_FALSE(HasItem(u"qty"));
  Ref<List<String>> deep = Ids({Named(u"qty").Get(), Named(u"pbBye").Get()});
  studio->SelectTreeNodes(deep.Get());
  Ref<List<String>> selected = studio->GetSelectedNodeIds();
  ASSERT_EQ(selected->GetCount(), 2);
  EXPECT_EQ(Utf8(selected->GetHead()->value), Utf8(Key(u"qty")));
  for (const char16_t* name : {u"orders", u"lines", u"qty", u"pbBye", u"pbHello"})
    EXPECT_TRUE(HasItem(name)) << Utf8(String(name));
  EXPECT_TRUE(tree->IsRowExpanded(tree->FindItemRow(Key(u"orders").GetWChars())));
  EXPECT_TRUE(tree->IsRowExpanded(tree->FindItemRow(Key(u"lines").GetWChars())));
  RowInfo* row = tree->Row(tree->FindItemRow(Key(u"qty").GetWChars()));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->flags & RowVisible);
}

// Changes below a folded item whose children have no items yet keep the
// handlers right: an added node has its handler (and its item once the
// parent unfolds), a removed one takes its subtree's handlers along, a
// rename shows once the item is made; each marks the application changed.
TEST_F(ProjectTree, ChangesBelowAFoldedItemKeepHandlersAndExpanders) {
  ASSERT_TRUE(tree->HasChildrenOnDemand(Key(u"frmMain").GetWChars()));
  ASSERT_FALSE(app->IsModified());
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"ui-EntryField", {{u"Name", u"efNew"}}).Get(), 7, nullptr,
                                     Named(u"frmMain").Get(), Named(u"txtExtra").Get(), nullptr));
  EXPECT_TRUE(HandlerOf(u"efNew"));
  EXPECT_EQ(HandlerOf(u"efNew")->GetParent(), HandlerOf(u"frmMain"));
  EXPECT_FALSE(HasItem(u"efNew"));
  EXPECT_TRUE(app->IsModified());
  XmlOf(Named(u"pbHello").Get())->SetString(u"Caption", u"Hi");
  EXPECT_FALSE(HasItem(u"pbHello"));

  // The table and its column go, with their handlers; the database, left
  // without children, shows no expander.
  const String table = Key(u"lines"), column = Key(u"qty");
  app->ClearModified();
  Named(u"lines")->Remove();
  EXPECT_FALSE(studio->GetNodeHandler(table));
  EXPECT_FALSE(studio->GetNodeHandler(column));
  EXPECT_TRUE(app->IsModified());
  EXPECT_TRUE(HasItem(u"orders"));
  EXPECT_FALSE(ShowsExpander(u"orders"));
  EXPECT_FALSE(tree->HasChildrenOnDemand(Key(u"orders").GetWChars()));

  tree->ExpandItem(Key(u"frmMain").GetWChars());
  EXPECT_EQ(Items(), (std::vector<std::string>{"Nodes* +", "frmMain \"Main Form\" +", "pbHello \"Hi\"", "efNew",
                                               "txtExtra", "pbBye", "modMain", "orders"}));
  // Under the database, now an item without children, a new table gets its
  // item at once.
  ASSERT_TRUE(Repository::AddXmlNode(NewElement(u"db-Table", {{u"Name", u"notes"}}).Get(), 7, nullptr,
                                     Named(u"orders").Get(), nullptr, nullptr));
  EXPECT_TRUE(HasItem(u"notes"));
  EXPECT_TRUE(ShowsExpander(u"orders"));
}

// Closing the application releases every handler, made items or not, and
// empties the tree.
TEST_F(ProjectTree, ClosingReleasesEveryHandler) {
  tree->ExpandItem(Key(u"orders").GetWChars());
  std::vector<String> keys;
  for (const Ref<NodeId>& node : Walk(root.Get()))
    keys.push_back(GuidTextOf(node.Get()));
  studio->RemoveApplication(root.Get());
  for (const String& key : keys)
    EXPECT_FALSE(studio->GetNodeHandler(key)) << Utf8(key);
  EXPECT_EQ(tree->GetItemCount(), 0u);
  EXPECT_EQ(tree->GetRowCount(), 1);
  app = nullptr;
}

// Without a tree no deletion is reported: a removed node's handler and those
// of its subtree go all the same.
TEST_F(NodeHandlers, ARemovedNodeTakesItsSubtreesHandlersAlsoWithoutATree) {
  const String form = GuidTextOf(Named(u"frmMain").Get()), button = GuidTextOf(Named(u"pbBye").Get());
  ASSERT_TRUE(studio->GetNodeHandler(button));
  Named(u"frmMain")->Remove();
  EXPECT_FALSE(studio->GetNodeHandler(form));
  EXPECT_FALSE(studio->GetNodeHandler(button));
  EXPECT_TRUE(HandlerOf(u"qty"));
}

// Nested pauses fire their events once, at the outer pair.
TEST_F(ProjectTree, NestedRefreshPausesFireOnce) {
  EventLog log;
  studio->Events().AddListener(&log, String(), true);
  studio->RefreshPause();
  studio->RefreshPause();
  studio->RefreshResume();
  EXPECT_EQ(log.names, (std::vector<std::string>{"RefreshPause"}));
  studio->RefreshResume();
  EXPECT_EQ(log.names, (std::vector<std::string>{"RefreshPause", "RefreshResume"}));
  studio->RefreshResume();  // unbalanced: nothing
  EXPECT_EQ(log.names.size(), 2u);
  EXPECT_TRUE(studio->IsRefreshEnabled());
  log.DetachAll();
}

}  // namespace

namespace {

uint32_t fakeNow = 1000;
uint32_t FakeClock() { return fakeNow; }

// Progress is drawn only from 200 ms after an operation's first update, and
// then at most every 200 ms; a new operation starts a new delay.
TEST_F(NodeHandlers, ProgressIsDrawnOnlyAfter200MsAndThenEvery200Ms) {
  SetTimerClock(FakeClock);
  InitTimers();
  struct Step {
    uint32_t at;
    int32_t draws;
  };
  const Step steps[] = {{1000, 0}, {1150, 0}, {1199, 0}, {1200, 1}, {1250, 1}, {1350, 1}, {1400, 2}, {1650, 3}};
  int32_t start = studio->GetProgressDraws();
  for (const Step& step : steps) {
    fakeNow = step.at;
    studio->SetProgressPos(int32_t(step.at / 100));
    EXPECT_EQ(studio->GetProgressDraws() - start, step.draws) << step.at;
  }
  studio->EndProgress();
  fakeNow = 5000;
  studio->SetProgress(u"Loading", 0);
  fakeNow = 5150;
  studio->SetProgressPos(50);
  EXPECT_EQ(studio->GetProgressDraws() - start, 3);
  studio->EndProgress();
  TermTimers();
  SetTimerClock(nullptr);
}

}  // namespace

namespace {

// A file that is no application, or no XML at all, is refused with a box and
// leaves nothing in the repository.
TEST_F(NodeHandlers, AFileThatIsNoApplicationIsRefusedAndLeavesNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {{"not an application", "<?xml version=\"1.0\"?>\n<ui-Form Name=\"frmLone\"/>\n"},
                        {"not XML", "<app-Application Name=\"Cut\""},
                        {"empty", ""}};
  std::string path = std::string("/tmp/mrv-studio-refused-") + std::to_string(getpid()) + ".xml";
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.text;
    boxes.clear();
    studio->LoadApplicationFile(String::FromUtf8(path.c_str()));
    EXPECT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(studio->GetOpenApps().size(), 1u) << c.name;
    EXPECT_FALSE(Repository::FindRoot(u"ui-Form")) << c.name;
    EXPECT_FALSE(Repository::FindByName(u"Cut", u"app-Application")) << c.name;
  }
  std::filesystem::remove(path);
}

}  // namespace
