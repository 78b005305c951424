// The property pages' buttons as the handlers see them: a button whose node
// names its field in _Target, on a form built like a property page; the
// data-link chooser and the colour chooser answered by the dialog hook.
#include "StudioForms.h"
#include "Devices.h"

#include <filesystem>

#include "db/DT_DB_Settings.h"
#include "platform/codeedit/CodeEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Display.h"
#include "platform/ui/Keys.h"
#include "repository/DT_Document.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_Templates.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Window.h"

using namespace studio52;
using formtest::Utf8;

namespace {

// Runs button handlers on a small form built from XML, with hand-made click events and a hook that
// answers the dialogs they open. SetUp parses the XML, adds it to the repository and opens
// frmPage. A test then installs a hook whose context is an answer struct on its own stack, calls a
// handler and reads the field back. TearDown removes the hook, so no later dialog reaches a struct
// that is gone. Further tests drive the zoom dialog with headless mouse and keyboard input, fill
// the device dialog and ask for file and folder paths.
class PageButtons : public StudioForms {
protected:
  void SetUp() override {
    StudioForms::SetUp();
    const char* xml =
        "<app-Application Name=\"page\"><ui-Form Name=\"frmPage\" Width=\"300\" Height=\"200\">"
        "<ui-EntryField Name=\"efConnection\" Width=\"200\" Height=\"24\"/>"
        "<ui-PushButton Name=\"btnDataLink\" _Target=\"efConnection\" Width=\"24\" Height=\"24\"/>"
        "<ui-EntryField Name=\"efFontColor\" Width=\"100\" Height=\"24\" caption=\"#102030\"/>"
        "<ui-PushButton Name=\"btnColorBrowse\" Width=\"24\" Height=\"24\"/>"
        "<ui-EntryField Name=\"efScript\" Width=\"200\" Height=\"24\" caption=\"var a = 1;\"/>"
        "<ui-PushButton Name=\"btnZoomText\" _Target=\"efScript\" _Caption=\"Startup Script\" "
        "_Language=\"javascript\" _LineWrap=\"true\" Width=\"24\" Height=\"24\"/>"
        "</ui-Form></app-Application>";
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseBytes(xml, strlen(xml)));
    page = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    ASSERT_TRUE(page);
    form = Make(u"frmPage", page.Get());
    ASSERT_TRUE(form);
  }
  void TearDown() override {
    plat::SetDialogHook(nullptr, nullptr);
    StudioForms::TearDown();
  }
  // Builds the event without sending it, so a test can pass the same record to a handler twice,
  // once confirmed and once cancelled. The button is looked up in form, which must be open by
  // then.
  EventRecord Click(const char16_t* button) {
    Var args;
    args[u"SourceElement"].SetObject(form->FindElement(String(button)).Get());
    args[u"SourceForm"].SetObject(form.Get());
    return EventRecord(nullptr, String(u"Clicked"), args, 0);
  }
  // The cast relies on the ui-Form node type giving a Form. The opened form is also added to the
  // inherited list, which needs this-> because the local variable made hides it.
  Ref<Form> Make(const char16_t* name, NodeId* in) {
    Ref<Object> object = CreateInstanceFromNode(in->FindByName(String(name), String(u"ui-Form")).Get(), Var(), true);
    Ref<Form> made(static_cast<Form*>(object.Get()));
    Var result;
    made->Open(result, false, nullptr, String());
    Pump();
    this->made.push_back(made);
    return made;
  }
  Ref<NodeId> page;
  Ref<Form> form;
};

struct Answer {
  bool confirm = true;
};

// Returns confirm as the user's OK or Cancel; context must point to an Answer. The values are
// filled in even when confirm is false, so the cancel cases show that a handler ignores them.
bool AnswerDialogs(plat::DialogKind kind, const void*, plat::DialogAnswer* answer, void* context) {
  if (kind == plat::DialogKind::DataSource)
    answer->dataSource = {u"orders", u"clerk", u"secret"};
  if (kind == plat::DialogKind::Color)
    answer->color = plat::Rgb(0xAB, 0xCD, 0xEF);
  return static_cast<Answer*>(context)->confirm;
}

}  // namespace

TEST_F(PageButtons, TheDataLinkButtonFillsItsFieldAndMarksItChanged) {
  Answer answer;
  plat::SetDialogHook(&AnswerDialogs, &answer);
  Ref<Element> field = form->FindElement(String(u"efConnection"));
  EventRecord click = Click(u"btnDataLink");
  OnDataLinkClicked(click);
  EXPECT_EQ(Utf8(field->GetCaption()), "Provider=MSDASQL.1;DSN=orders;UID=clerk;PWD=secret");
  EXPECT_TRUE(field->IsDirty());
  // Cancelled: the field keeps its text.
  answer.confirm = false;
  Var text;
  text.SetStringW(String(u"kept"));
  // A text unlike the connection string is set first; otherwise a handler that wrote the same
  // string again would go unnoticed.
  field->SetProperty(String(u"caption"), text);
  OnDataLinkClicked(click);
  EXPECT_EQ(Utf8(field->GetCaption()), "kept");
}

TEST_F(PageButtons, TheColourButtonWritesTheChosenColourIntoTheFontColourField) {
  Answer answer;
  plat::SetDialogHook(&AnswerDialogs, &answer);
  // This button has no _Target, so the handler has to reach efFontColor without one.
  EventRecord click = Click(u"btnColorBrowse");
  OnColorBrowseClicked(click);
  // The colour is written red first in lower-case hex: 0xAB, 0xCD, 0xEF gives #abcdef.
  EXPECT_EQ(Utf8(form->FindElement(String(u"efFontColor"))->GetValueString()), "#abcdef");
  answer.confirm = false;
  Var text;
  text.SetStringW(String(u"#102030"));
  form->FindElement(String(u"efFontColor"))->SetValue(text);
  OnColorBrowseClicked(click);
  EXPECT_EQ(Utf8(form->FindElement(String(u"efFontColor"))->GetValueString()), "#102030");
}

namespace {

// Clicks where the element is on the screen.
void Press(Element* element) {
  // The click goes to the middle of the rectangle: left 10 and right 30 give x = 20. The element
  // must be a Window, as the cast is unchecked.
  plat::Rect r;
  static_cast<Window*>(element)->GetScreenRect(r);
  plat::headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class DeviceDialog : public StudioForms {};

}  // namespace

// The zoom dialog as the button fills it, answered as a user answers it:
// text typed at its end, then OK or Cancel.
TEST_F(PageButtons, TheZoomButtonEditsItsFieldInTheTextDialog) {
  ASSERT_TRUE(plat::RegisterCodeEditClass());
  Ref<Element> field = form->FindElement(String(u"efScript"));
  Ref<Element> button = form->FindElement(String(u"btnZoomText"));
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Var text;
    text.SetStringW(String(u"var a = 1;"));
    field->SetProperty(String(u"caption"), text);
    // Comes after the caption is set and undoes the mark left by the OK pass; a field still dirty
    // would fail the Cancel pass.
    field->SetDirty(false);
    // The title, language and line wrap checked next are those of the button's _Caption, _Language
    // and _LineWrap; the field supplies the text.
    Ref<Form> dialog = MakeTextZoomDialog(button.Get(), field.Get(), form.Get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Utf8(dialog->GetCaption()), "Startup Script");
    Ref<Element> editor = dialog->FindLineEdit(String(u"leText"));
    ASSERT_TRUE(editor);
    Var value;
    editor->GetProperty(String(u"language"), value);
    EXPECT_EQ(Utf8(value.GetStringW()), "javascript");
    editor->GetProperty(String(u"linewrap"), value);
    EXPECT_TRUE(value.GetBool());
    Var result;
    // Open returns while the dialog is still up, so the test can type into it.
    dialog->Open(result, false, form.Get(), String());
    Pump();
    EXPECT_EQ(Utf8(editor->GetCaption()), "var a = 1;");
    Press(editor.Get());
    // Ctrl+End moves the caret behind the existing text. The click before it landed in the middle
    // of the editor, and typing there need not append.
    plat::headless::Key(plat::VK_CONTROL, true);
    plat::headless::KeyPress(plat::VK_END);
    plat::headless::Key(plat::VK_CONTROL, false);
    plat::headless::TypeText(u" var b = 2;");
    Pump();
    // The button pressed from the keyboard once it has the focus.
    static_cast<Window*>(dialog->FindElement(String(ok ? u"pbOK" : u"pbCancel")).Get())->SetFocus();
    plat::headless::KeyPress(plat::VK_SPACE);
    Pump();
    EXPECT_FALSE(dialog->IsOpen());
    // Called after the dialog has closed but before Destroy, and on both passes: after Cancel it
    // must leave the field's text and its dirty flag alone.
    TakeTextZoomResult(dialog.Get(), field.Get());
    dialog->Destroy();
    EXPECT_EQ(Utf8(field->GetCaption()), ok ? "var a = 1; var b = 2;" : "var a = 1;");
    EXPECT_EQ(field->IsDirty(), ok);
  }
}

TEST_F(DeviceDialog, OpeningShowsTheChosenDeviceWithItsPicture) {
  InstalledDevices devices(MORVANE_BUILD_HOME);
  ASSERT_TRUE(FindDevice(u"HP", u"IPAQ5150"));
  Ref<Form> form = Make(u"frmDevice");
  ASSERT_TRUE(form);
  Var args;
  args[u"SourceElement"].SetObject(form.Get());
  args[u"SourceForm"].SetObject(form.Get());
  EventRecord open(nullptr, String(u"Open"), args, 0);
  // The handler is called directly, with the form as both source element and source form.
  OnDeviceDialogEvent(open);
  // The dialog shows a display name, which differs from the HP and IPAQ5150 keys used for the
  // lookup.
  EXPECT_EQ(Utf8(form->FindElement(String(u"txtDevice"))->GetCaption()), "HP iPAQ 5150");
  Var image;
  form->FindElement(String(u"pctDevice"))->GetProperty(String(u"image"), image);
  Ref<Object> picture = image.GetObject();
  ASSERT_TRUE(picture && picture->IsKindOf(u"Image"));
  EXPECT_TRUE(static_cast<Image*>(picture.Get())->HasPicture());
}

namespace {

struct FileAnswer {
  bool confirm = true;
  std::u16string chosen;
  std::vector<std::u16string> startedAt;  // the path each dialog was given
};

// The kind decides which request struct the pointer is cast to, so the two must match; other kinds
// record no start path. The chosen path is handed back even when confirm is false.
bool AnswerFiles(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
  auto* a = static_cast<FileAnswer*>(context);
  if (kind == plat::DialogKind::File)
    a->startedAt.push_back(static_cast<const plat::FileDialogRequest*>(request)->path);
  else if (kind == plat::DialogKind::Folder)
    a->startedAt.push_back(static_cast<const plat::FolderDialogRequest*>(request)->path);
  answer->paths = {a->chosen};
  return a->confirm;
}

}  // namespace

TEST_F(PageButtons, TheSecondFileDialogStartsInTheFolderOfTheFirstChoice) {
  // Settings of the test's own.
  char pattern[] = "/tmp/mrv-paths-XXXXXX";
  // mkdtemp replaces the Xs in place, so pattern is a writable array and holds the new folder's
  // path from here on.
  ASSERT_TRUE(mkdtemp(pattern));
  // Set before the first dialog, so that LastPath is stored in the new folder and not among the
  // user's own settings.
  setenv("XDG_CONFIG_HOME", pattern, 1);
  FileAnswer answer;
  answer.chosen = u"/work/data/orders.db";
  plat::SetDialogHook(&AnswerFiles, &answer);
  String path;
  ASSERT_TRUE(ShowPathDialog(nullptr, path, u"Database;*.db", u"Choose", u"exists", false));
  EXPECT_EQ(Utf8(path), "/work/data/orders.db");
  // LastPath keeps the folder of the choice with its final slash: /work/data/orders.db leaves
  // /work/data/.
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"LastPath", Var()).GetStringW()), "/work/data/");
  String next;
  answer.chosen = u"/work/other/b.db";
  // next is empty, so the starting folder can only come from the LastPath stored by the first
  // call.
  ASSERT_TRUE(ShowPathDialog(nullptr, next, String(), String(), String(), false));
  ASSERT_EQ(answer.startedAt.size(), 2u);
  // (The file dialog is handed a folder that does not exist without its final "/".)
  EXPECT_EQ(Utf8(String(answer.startedAt[1].c_str())), "/work/data");
  EXPECT_EQ(Utf8(Settings::Load(nullptr, u"LastPath", Var()).GetStringW()), "/work/other/");
  // Cancelled: false and the path as it was.
  answer.confirm = false;
  String kept(u"/keep/me.txt");
  // The hook still offers /work/other/b.db here, so an unchanged path shows that a cancelled
  // choice is dropped.
  EXPECT_FALSE(ShowPathDialog(nullptr, kept, String(), String(), String(), true));
  EXPECT_EQ(Utf8(kept), "/keep/me.txt");
  // The folder dialog likewise.
  answer.confirm = true;
  answer.chosen = u"/work/out";
  String folder(u"/work");
  EXPECT_TRUE(AskForFolder(nullptr, folder, u"Output folder"));
  EXPECT_EQ(Utf8(folder), "/work/out");
  // The folder dialog starts at the path passed in, /work, although LastPath was last seen as
  // /work/other/.
  EXPECT_EQ(Utf8(String(answer.startedAt.back().c_str())), "/work");
  answer.confirm = false;
  EXPECT_FALSE(AskForFolder(nullptr, folder, u"Output folder"));
  EXPECT_EQ(Utf8(folder), "/work/out");
  plat::SetDialogHook(nullptr, nullptr);
  std::filesystem::remove_all(pattern);
}
