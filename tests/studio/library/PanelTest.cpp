// The Library panel made of the runtime's own elements on a headless form:
// its three pages, a topic shown on the Browse tab with its links, back and
// forward, and the search's buttons and status line.
#include "HiveBuild.h"
#include "HiveTestUtil.h"
#include "SoapFixture.h"

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_HiveHeader.h"
#include "repository/DT_HiveRecordNode.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/library/AP_LibraryPanel.h"
#include "studio/script/AP_TypeMgr.h"
#include "system/DT_Event.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Window.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_PushButton_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/ui/Display.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using soaptest::ReadBytes;
using soaptest::Utf8;

namespace {

class Panel : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
    InitEvents();
    SetMainThreadId();
    InitColorSchemes();
    SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
    ASSERT_TRUE(StartOpenForms());
    std::string error;
    auto tree = ReadHiveXml(ReadBytes(MORVANE_TEST_DATA "/../resources/typelib.xml"), "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    // The JavaScript library as the studio's image holds it.
    Repository::Init();
    std::string js = ReadBytes(MORVANE_TEST_DATA "/../studio/resources/jstypes.xml");
    js.replace(js.find("<TypeInfo>"), 10, "<TypeInfo GUID=\"" + Utf8(String(kJavaScriptTypesGuid)) + "\">");
    ASSERT_TRUE(Repository::LoadXmlBytes(js.data(), js.size(), 7, nullptr, nullptr));
    InitTypeManager();
    form = DT_NEW CommonForm();
    form->SetName(String(u"frm"));
    form->Width().SetPixels(400);
    form->Height().SetPixels(500);
    form->InitFromAttributes(nullptr, nullptr);
    group = Make(u"ui-Group");
    ASSERT_TRUE(group);
    // The tabs as the studio's main form declares them.
    const char16_t* tabs[][2] = {{u"grptLibIndex", u"libraryIndex"},
                                 {u"grptLibBrowse", u"libraryBrowse"},
                                 {u"grptLibSearch", u"librarySearch"}};
    for (const auto& tab : tabs) {
      Ref<Element> t = Make(u"ui-GroupTab");
      ASSERT_TRUE(t);
      t->SetName(String(tab[0]));
      static_cast<GroupTab*>(t.Get())->SetPageFilter(String(tab[1]));
      group->ChildInsert(t.Get(), nullptr, true);
    }
    form->ChildInsert(group.Get(), nullptr, true);
    Var result;
    form->Open(result, false, nullptr, String());
    DispatchQueuedEvents();
  }
  void TearDown() override {
    panel = nullptr;
    group = nullptr;
    if (form)
      form->Destroy();
    form = nullptr;
    DispatchQueuedEvents();
    TermTypeManager();
    TermTypeInfo();
    Repository::Term();
    StopOpenForms();
    SetUIHAL(nullptr);
    ReleaseTooltipWindow();
    Window::TermWindowModule();
    plat::CloseDisplay();
    TermEvents();
  }

  static Ref<Element> Make(const char16_t* type) {
    Ref<Object> made = CreateInstanceByType(nullptr, type, Var(), nullptr);
    return made && made->IsKindOf(u"Element") ? Ref<Element>(static_cast<Element*>(made.Get())) : nullptr;
  }
  // A child of a group (in its container).
  static Element* Child(Element* e, int32_t index) {
    Element* container = e->GetChildContainer();
    return index < container->GetChildCount() ? container->GetChild(index) : nullptr;
  }
  static int32_t Count(Element* e) { return e->GetChildContainer()->GetChildCount(); }
  // The captions of the texts below the element, in order.
  static std::string Captions(Element* e) {
    std::string out;
    for (int32_t i = 0; i < Count(e); ++i) {
      Element* c = Child(e, i);
      if (c->IsKindOf(u"StaticText"))
        out += "'" + Utf8(c->GetPropertyString(u"caption")) + "' ";
      out += Captions(c);
    }
    return out;
  }

  Ref<CommonForm> form;
  Ref<Element> group;
  Ref<LibraryPanel> panel;
};

TEST_F(Panel, ThePagesAreBuiltOfTheRuntimesElements) {
  panel = DT_NEW LibraryPanel();
  ASSERT_TRUE(panel->Init(group.Get()));
  // Every property the pages set is one the elements know.
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The three pages in order.
  std::vector<std::string> pages;
  for (int32_t i = 0; i < Count(group.Get()); ++i)
    pages.push_back(Utf8(Child(group.Get(), i)->GetPropertyString(u"page")));
  ASSERT_EQ(pages, (std::vector<std::string>{"libraryIndex", "libraryBrowse", "librarySearch"}));
  EXPECT_TRUE(Child(Child(group.Get(), 0), 0)->IsKindOf(u"TreeView"));

  // The index was built on the first refresh (its tab is current first).
  auto* tree = static_cast<TreeView*>(Child(Child(group.Get(), 0), 0));
  EXPECT_GT(tree->GetItemCount(), 100u);
  EXPECT_EQ(Utf8(tree->GetItemText(u"global")), "Morvane 1.0 Definitions");
  // The JavaScript library's global interface is the second root.
  EXPECT_EQ(Utf8(tree->GetItemText(u"global#1")), "JavaScript 1.5 Definitions");

  panel->ShowTopic(u"runtime-global-shutdown");
  EXPECT_EQ(Utf8(static_cast<Group*>(group.Get())->GetCurrentTabName()), "grptLibBrowse");
  Element* browse = Child(group.Get(), 1);
  Element* nav = Child(browse, 0);
  Element* content = Child(browse, 2);
  EXPECT_EQ(Captions(nav), "'shutdown' ' Function' ");
  const std::string page = Captions(content);
  EXPECT_EQ(page.rfind("'Ends the application", 0), 0u) << page;
  EXPECT_NE(page.find("'Syntax' '<object>.' 'shutdown' '(' 'returnCode' ', ' 'force' ');' "), std::string::npos)
      << page;
  EXPECT_NE(page.find("'returnCode' '(' 'Int32' 'optional' 'default:0' ')' "), std::string::npos) << page;
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());

  // A link of the page shows its topic; back and forward move in between.
  panel->FollowLink(u"sys-Timer");
  EXPECT_EQ(Utf8(panel->ShownTopic()), "sys-Timer");
  EXPECT_EQ(Captions(nav), "'sys' '.' 'Timer' ' Object (tmr)' ");
  // A click on the owner's link in the title line.
  Element* titleLine = Child(Child(nav, 0), 0);
  Element* owner = Child(titleLine, 0);
  ASSERT_EQ(Utf8(owner->GetPropertyString(u"caption")), "sys");
  owner->FireEvent(u"Clicked", Var(), 0, true);
  EXPECT_EQ(Utf8(panel->ShownTopic()), "sys");
  panel->FollowLink(u"__back");
  EXPECT_EQ(Utf8(panel->ShownTopic()), "sys-Timer");
  panel->FollowLink(u"__back");
  EXPECT_EQ(Utf8(panel->ShownTopic()), "runtime-global-shutdown");
  panel->FollowLink(u"__next");
  EXPECT_EQ(Utf8(panel->ShownTopic()), "sys-Timer");
}

TEST_F(Panel, TheSearchPageListsHitButtonsAndItsStatus) {
  panel = DT_NEW LibraryPanel();
  ASSERT_TRUE(panel->Init(group.Get()));
  panel->ShowSearchTab();
  Element* search = Child(group.Get(), 2);
  Var text;
  text.SetStringW(u"invokeMethodAs");
  Child(search, 0)->SetProperty(u"value", text);
  // A keystroke in the field runs the search with the field's text.
  Var noArgs;
  Child(search, 0)->FireEvent(u"Char", noArgs, 0, true);
  Element* hits = Child(search, 1);
  ASSERT_EQ(Count(hits), 1);
  EXPECT_EQ(Utf8(Child(hits, 0)->GetPropertyString(u"caption")), "comm.SOAPClient.invokeMethodAsync");
  EXPECT_EQ(Utf8(Child(search, 2)->GetPropertyString(u"caption")), "1 hit \"invokeMethodAs\".");
  panel->RunSearch(u"zzzz-nothing");
  EXPECT_EQ(Count(hits), 0);
}

}  // namespace

#include "repository/DT_Node.h"
#include "studio/library/AP_SOAPNode.h"

namespace {

// The wizard's list made of the runtime's elements in a form holding the
// wizard's fields: one group per service, a ticked box per operation, and
// Finish reading the boxes.
TEST_F(Panel, TheWizardListsServicesInItsFormAndFinishReadsTheBoxes) {
  const struct {
    const char16_t* name;
    const char16_t* type;
  } fields[] = {{u"efWSDL", u"ui-EntryField"}, {u"efPrefix", u"ui-EntryField"}, {u"pbGo", u"ui-PushButton"},
                {u"pbar", u"ui-ProgressBar"},  {u"grpService", u"ui-Group"},     {u"pbFinish", u"ui-PushButton"}};
  for (const auto& f : fields) {
    Ref<Element> e = Make(f.type);
    ASSERT_TRUE(e) << Utf8(String(f.type));
    e->SetName(String(f.name));
    form->ChildInsert(e.Get(), nullptr, true);
  }
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  target->SetString(u"Name", u"soapShop");
  target->SetString(u"WSDLURL", u"http://127.0.0.1:1/shop.wsdl");
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target.Get(), nullptr));
  wizard->AttachForm(form.Get());
  wizard->Open();
  EXPECT_EQ(Utf8(form->FindElement(u"efWSDL")->GetValueString()), "http://127.0.0.1:1/shop.wsdl");
  EXPECT_EQ(Utf8(form->FindElement(u"efPrefix")->GetValueString()), "soapShop");
  EXPECT_EQ(Utf8(form->FindElement(u"pbFinish")->GetPropertyString(u"enabled")), "false");
  // A click on Go starts the download of the URL typed.
  EXPECT_FALSE(wizard->IsDownloading());
  form->FindElement(u"pbGo")->FireEvent(u"Clicked", Var(), 0, true);
  EXPECT_TRUE(wizard->IsDownloading());
  EXPECT_EQ(Utf8(form->FindElement(u"pbGo")->GetPropertyString(u"enabled")), "false");
  ASSERT_TRUE(wizard->BuildServiceList(ReadBytes(STUDIO_TEST_DIR "/data/shop.wsdl")));
  EXPECT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(form->FindElement(u"pbFinish")->GetPropertyString(u"enabled")), "true");
  Element* list = form->FindElement(u"grpService").Get();
  ASSERT_EQ(Count(list), 3);
  EXPECT_EQ(Utf8(Child(list, 0)->GetPropertyString(u"caption")),
            "The following 2 services where found (select the methods you wish to use):");
  Element* front = Child(list, 2);
  EXPECT_EQ(Utf8(front->GetPropertyString(u"caption")), "Shop.Front");
  // GetCustomer(id), Ping(), saveCustomer(customer, callback, args), Schedule(...)
  EXPECT_EQ(Captions(front).substr(0, 44), "'GetCustomer(' 'id' ')' 'Reads one customer'");
  std::vector<Element*> boxes;
  std::vector<Element*> pending{list};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.erase(pending.end() - 1);
    if (e->IsKindOf(u"CheckBox"))
      boxes.push_back(e);
    for (int32_t i = Count(e) - 1; i >= 0; --i)
      pending.push_back(Child(e, i));
  }
  ASSERT_EQ(boxes.size(), 5u);
  for (Element* box : boxes)
    EXPECT_TRUE(box->GetValueBool());
  // Untick GetCustomer (the second box: Count of Shop-Front comes first).
  Var off;
  off.SetBool(false);
  boxes[1]->SetValue(off);
  wizard->Finish();
  const std::string module = Utf8(target->FirstChild()->NextSibling()->GetText());
  EXPECT_EQ(module.find("function GetCustomer("), std::string::npos);
  EXPECT_NE(module.find("function Ping("), std::string::npos);
}

}  // namespace

#include "platform/ui/Clipboard.h"

namespace {

// The pages' buttons name their pictures (the copy button "imgClipboard"),
// which are looked up in the application of the panel's form.
TEST_F(Panel, AnExamplesCopyButtonShowsThePictureItsApplicationNames) {
  const std::string xml = "<app-Application Name=\"lib\"><rsc-Image Name=\"imgClipboard\" Path=\"" STUDIO_IMAGES
                          "/imgClipboard.bmp\"/><ui-Form Name=\"frmLib\"/></app-Application>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
  Ref<NodeId> app = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(app);
  form->SetNode(app->FindByName(String(u"frmLib"), String(u"ui-Form")).Get());
  panel = DT_NEW LibraryPanel();
  ASSERT_TRUE(panel->Init(group.Get()));
  panel->ShowTopic(u"runtime-global-shutdown");
  std::vector<Element*> buttons, pending{group.Get()};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    if (e->IsKindOf(u"PushButton") && Utf8(e->GetPropertyString(u"tooltipText")) == "Copies this example to the clipboard")
      buttons.push_back(e);
    for (int32_t i = 0; i < Count(e); ++i)
      pending.push_back(Child(e, i));
  }
  ASSERT_FALSE(buttons.empty());
  for (Element* button : buttons) {
    Var image;
    button->GetProperty(String(u"image"), image);
    Ref<Object> picture = image.GetObject();
    ASSERT_TRUE(picture && picture->IsKindOf(u"Image"));
    EXPECT_TRUE(static_cast<Image*>(picture.Get())->HasPicture());
  }
}

TEST_F(Panel, AnExampleCopiesWithCRLFAndAVanishedOneCopiesNothing) {
  panel = DT_NEW LibraryPanel();
  ASSERT_TRUE(panel->Init(group.Get()));
  panel->ShowTopic(u"runtime-global-shutdown");
  ASSERT_TRUE(panel->PageContent());
  std::weak_ptr<HiveSourceNode> example;
  std::vector<const LibElement*> pending{panel->PageContent()};
  while (!pending.empty()) {
    const LibElement* e = pending.back();
    pending.pop_back();
    if (e->example)
      example = e->example;
    for (const LibElement& c : e->children)
      pending.push_back(&c);
  }
  ASSERT_FALSE(example.expired());
  panel->CopyExample(example);
  std::u16string copied;
  ASSERT_TRUE(plat::GetClipboardText(&copied));
  const std::string text = Utf8(String(copied.c_str()));
  EXPECT_NE(text.find("if (!getCmdLineArgVal(\"file\")) {\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  // An example whose node has gone leaves the clipboard as it was.
  panel->CopyExample(std::weak_ptr<HiveSourceNode>());
  std::u16string after;
  ASSERT_TRUE(plat::GetClipboardText(&after));
  EXPECT_EQ(after, copied);
}

// The studio reads its type library from a hive, whose nodes are made anew
// at each step through the tree: the copy button holds its example for as
// long as the page shows it, so a click on it copies.
TEST_F(Panel, AnExamplesCopyButtonCopiesWhenTheLibraryIsReadFromAHive) {
  std::string error;
  auto tree = ReadHiveXml(ReadBytes(MORVANE_TEST_DATA "/../resources/typelib.xml"), "typelib.xml", &error);
  ASSERT_TRUE(tree) << error;
  const std::vector<uint8_t> image = BuildImage({tree});
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  ASSERT_TRUE(hive->Attach(image.data(), image.size()));
  TermTypeInfo();
  ASSERT_TRUE(InitTypeInfoFromTree(HiveRecordNode::Create(hive.Get(), hive->GetImage().GetRoot(0))));
  panel = DT_NEW LibraryPanel();
  ASSERT_TRUE(panel->Init(group.Get()));
  panel->ShowTopic(u"runtime-global-shutdown");
  PushButton* button = nullptr;
  std::vector<Element*> pending{group.Get()};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    if (e->IsKindOf(u"PushButton") && Utf8(e->GetPropertyString(u"tooltipText")) == "Copies this example to the clipboard")
      button = static_cast<PushButton*>(e);
    for (int32_t i = 0; i < Count(e); ++i)
      pending.push_back(Child(e, i));
  }
  ASSERT_TRUE(button);
  ASSERT_TRUE(plat::SetClipboardText(u"before"));
  // Clicked as a pointer's release inside it clicks it.
  button->Click();
  DispatchQueuedEvents();
  std::u16string copied;
  ASSERT_TRUE(plat::GetClipboardText(&copied));
  const std::string text = Utf8(String(copied.c_str()));
  EXPECT_NE(text.find("if (!getCmdLineArgVal(\"file\")) {\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\r"), std::string::npos) << text;
  panel = nullptr;
  TermTypeInfo();
}

}  // namespace
