// The studio's shared helpers and pickers in-process: build messages, one
// undoable value change, elements made by type name, relative paths, the
// image list's order, and the data-link chooser over a unixODBC set-up of
// the test's own whose link then opens the database.
#include "StudioDoc.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "platform/ui/Dialogs.h"
#include "system/DT_COM.h"
#include "types/DT_Macro.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

#include "Shell.h"
namespace {

using namespace studiotest;

class Dialogs : public NodeEdit {};

// Builds the report by hand as a Var with four named members, so a test can hand
// FormatBuildMessage any mix of known and unknown node and line.
Var Message(const String& node, int32_t line, const char16_t* type, const char16_t* text) {
  Var m;
  m[u"NodeId"].SetStringW(node);
  m[u"Line"].SetInt32(line);
  m[u"msgType"].SetStringW(String(type));
  m[u"msgText"].SetStringW(String(text));
  return m;
}

}  // namespace

TEST_F(Dialogs, BuildMessagesNameTheNodeAndLineWhenKnown) {
  // The id is taken as text because a message carries its node as a string, which has to be
  // resolved back to a node before its name can be shown.
  String id = Named(u"swatch")->GetGuid().ToString();
  const struct {
    String node;
    int32_t line;
    const char* want;
  } cases[] = {
      {id, 12, "swatch(12) : Error : missing ;"},
      {id, -1, "swatch : Error : missing ;"},
      {String(), 7, "(7) : Error : missing ;"},
      {String(u"0123456789ABCDEF0123456789ABCDEF"), -1, "Error : missing ;"},  // no store holds it
      {String(), -1, "Error : missing ;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(FormatBuildMessage(Message(c.node, c.line, u"Error", u"missing ;"))), c.want) << c.want;
}

TEST_F(Dialogs, AValueChangeIsOneUndoableStep) {
  Ref<NodeId> fill = Named(u"fill");
  String before = fill->GetAttribute(u"caption", String());
  ChangeNodeValue(fill.Get(), u"caption", u"Fill colour");
  EXPECT_EQ(Utf8(fill->GetAttribute(u"caption", String())), "Fill colour");
  EXPECT_TRUE(UndoAction());
  EXPECT_EQ(Utf8(fill->GetAttribute(u"caption", String())), Utf8(before));
  // A second undo finding nothing shows that the change recorded exactly one step; a helper that
  // split it in two would still pass the checks above but fail here.
  EXPECT_FALSE(UndoAction());
}

TEST_F(Dialogs, ElementsAreMadeByTypeNameWithTheirPropertiesInOrder) {
  // With a null parent the group stands alone, held by the Ref; the text below is given the group
  // as parent and must turn up among its children.
  Ref<Element> group = CreateUiElement(nullptr, u"ui-Group", {{u"width", u"100%"}, {u"childPadding", u"3"}});
  ASSERT_TRUE(group);
  Ref<Element> text = CreateUiElement(group.Get(), u"ui-StaticText", {{u"caption", u"Hello"}, {u"name", u"txtHello"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(group->GetChildContainer()->GetFirstChild(), text.Get());
  EXPECT_EQ(Utf8(text->GetName()), "txtHello");
  EXPECT_EQ(Utf8(text->GetPropertyString(u"caption")), "Hello");
  // A type that makes no element, and one that does not exist.
  EXPECT_FALSE(CreateUiElement(group.Get(), u"sys-Timer"));
  EXPECT_FALSE(CreateUiElement(group.Get(), u"ui-NoSuchThing"));
  // The count is still one, so neither failed call left a half-made child in the group. The status
  // check after it shows that an unusable type name is answered by an empty Ref alone, without an
  // error left set.
  EXPECT_EQ(group->GetChildContainer()->GetChildCount(), 1);
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(Dialogs, TheLongestFolderMacroThatBeginsThePathWins) {
  // The application's own folder comes from its document's path, as the
  // runtime's hook gives it; the temporary folder is made to lie inside it.
  MacroHooks saved = GetMacroHooks(), hooks = saved;
  // The hook ignores its node and answers with a fixed folder, so the expected paths don't depend
  // on where the test document lies.
  hooks.appDirectory = [](NodeId*, String& out) {
    out = String(u"/work/apps/orders/");
    return true;
  };
  SetMacroHooks(hooks);
  const char* tmp = getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. Afterwards
  // tmp serves only to tell whether the variable was set at all.
  std::string savedTmp = tmp ? tmp : "";
  setenv("TMPDIR", "/work/apps/orders/scratch", 1);
  // The scratch path begins with both folders, so taking the first match could give
  // "{appDir}scratch/x.txt"; the longer folder must win and give "{tmpDir}x.txt". TMPDIR is set
  // without a closing slash, yet the slash must not be left over after the macro. An empty result
  // means that no macro fits.
  const struct {
    const char16_t* path;
    const char* want;
  } cases[] = {
      {u"/work/apps/orders/data/logo.bmp", "{appDir}data/logo.bmp"},
      {u"/WORK/Apps/orders/logo.bmp", "{appDir}logo.bmp"},  // without regard to case
      {u"/work/apps/orders/scratch/x.txt", "{tmpDir}x.txt"},  // the longer folder
      {u"/work/apps/order", ""},                              // shorter than every folder
      {u"/elsewhere/logo.bmp", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(RelativePathFor(String(c.path), app.Get())), c.want) << Utf8(String(c.path));
  // The path does lie in the hook's folder, but without a node the answer is empty.
  EXPECT_EQ(Utf8(RelativePathFor(String(u"/work/apps/orders/a"), nullptr)), "");
  // A variable that was absent is removed again rather than set to an empty string, which other
  // code could tell apart from absent.
  if (tmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  SetMacroHooks(saved);
}

TEST_F(Dialogs, ImagesAreListedByNameWithoutCaseAndRepeatsAfterThem) {
  const char* xml =
      "<app-Application Name=\"pics\"><rsc-Image Name=\"zebra\"/><ui-Form Name=\"f\"><rsc-Image Name=\"Apple\"/>"
      "</ui-Form><rsc-Image Name=\"mango\"/><rsc-Image Name=\"APPLE\"/><rsc-Image Name=\"banana\"/></app-Application>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml, strlen(xml)));
  Ref<NodeId> pics = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(pics);
  std::vector<std::string> names;
  for (const Ref<NodeId>& n : CollectImageResources(pics.Get()))
    names.push_back(Utf8(n->GetAttribute(u"Name", String())));
  // In document order the names are zebra, Apple, mango, APPLE, banana, with Apple nested inside a
  // form. The first of two names equal but for case keeps its sorted place; the later APPLE goes
  // behind zebra, not beside its twin.
  EXPECT_EQ(names, (std::vector<std::string>{"Apple", "banana", "mango", "zebra", "APPLE"}));
  EXPECT_TRUE(CollectImageResources(app.Get()).empty());
  EXPECT_TRUE(CollectImageResources(nullptr).empty());
}

namespace {

// Carries data both ways through the hook's context pointer: the test sets confirm and choice, and
// the hook writes back in listed the sources it was offered.
struct LinkAnswer {
  bool confirm = true;
  plat::DataSourceChoice choice;
  std::vector<std::u16string> listed;
};

// The kind is checked before the request is cast, since the cast is valid only for a data source
// request. The choice is filled in even when confirm is false, so a cancelled run also shows that
// the caller disregards it.
bool AnswerDataSource(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
  auto* a = static_cast<LinkAnswer*>(context);
  if (kind != plat::DialogKind::DataSource)
    return false;
  a->listed = static_cast<const plat::DataSourceDialogRequest*>(request)->sources;
  answer->dataSource = a->choice;
  return a->confirm;
}

// Gives null when the value holds no such object, so callers assert on the result before they
// invoke anything on it.
plat::AutoObject* Dispatch(const Var& v) { return dynamic_cast<plat::AutoObject*>(v.GetCOMObject()); }

// The automation member's value, read by name.
Var Member(plat::AutoObject* object, const char16_t* name, uint32_t kind, const Var& args = Var()) {
  // EXPECT is used since gtest's ASSERT macros can't return from a function with a result. After a
  // failed call the caller gets whatever is in out.
  Var out;
  EXPECT_EQ(ComDispatchInvoke(object, String(name), kind, args, out, true), 0)
      << Utf8(String(name)) << ": " << Utf8(Status::GetErrorText());
  return out;
}

}  // namespace

TEST_F(Dialogs, TheDataLinkNamesTheChosenSourceAndLoginAndOpensIt) {
  std::string db = std::string(MORVANE_STUDIO_ODBC) + "/orders.db";
  // A database left from an earlier run would make CREATE TABLE fail.
  std::filesystem::remove(db);
  ASSERT_EQ(testshell::System(("sqlite3 '" + db + "' \"CREATE TABLE orders(id INTEGER, item TEXT); "
                                        "INSERT INTO orders VALUES(1, 'tea'); INSERT INTO orders VALUES(2, 'cake');\"")
                       .c_str()),
            0);
  LinkAnswer answer;
  // The password holds both characters that are special in a connection string: a bare semicolon
  // would end the value early, and a quote inside a quoted value has to be doubled.
  answer.choice = {u"orders", u"clerk", u"pa;ss\"word"};
  plat::SetDialogHook(&AnswerDataSource, &answer);
  String link;
  ASSERT_TRUE(ShowDataLinksDialog(nullptr, link));
  EXPECT_EQ(answer.listed, std::vector<std::u16string>{u"orders"});
  // The password keeps its separator and quote inside one quoted value.
  EXPECT_EQ(Utf8(link), "Provider=MSDASQL.1;DSN=orders;UID=clerk;PWD=\"pa;ss\"\"word\"");

  plat::ClassId connectionClass;
  ASSERT_EQ(plat::ClassIdFromProgId(u"ADODB.Connection", &connectionClass), plat::AR_OK);
  ComPtr connection;
  plat::AutoObject* made = nullptr;
  ASSERT_TRUE(CreateDispatchObject(connectionClass, &made));
  connection.Attach(made);
  Var text;
  text.SetStringW(link);
  Member(connection.Get(), u"Open", plat::AI_METHOD, text);
  Var sql;
  sql.SetStringW(String(u"SELECT count(*) FROM orders"));
  Var rows = Member(connection.Get(), u"Execute", plat::AI_METHOD, sql);
  ASSERT_TRUE(Dispatch(rows));
  Var column;
  column.SetInt32(0);
  Var fields = Member(Dispatch(rows), u"Fields", plat::AI_PROPERTYGET);
  ASSERT_TRUE(Dispatch(fields));
  // Both flags are passed because Item takes an argument and may be offered either as a method or
  // as a property; column 0 is the single count(*) column.
  Var field = Member(Dispatch(fields), u"Item", plat::AI_METHOD | plat::AI_PROPERTYGET, column);
  ASSERT_TRUE(Dispatch(field));
  // Two rows were inserted above, so a count of 2 shows that the link reached this very database.
  EXPECT_EQ(Member(Dispatch(field), u"Value", plat::AI_PROPERTYGET).GetInt32(), 2);

  // Cancelled: false and the string left as it was.
  answer.confirm = false;
  String kept(u"unchanged");
  EXPECT_FALSE(ShowDataLinksDialog(nullptr, kept));
  EXPECT_EQ(Utf8(kept), "unchanged");
  // The hook was given the address of a local variable, so it is taken out before that variable
  // ends.
  plat::SetDialogHook(nullptr, nullptr);
}


namespace {

// The flat buttons of the picker, in order: caption and the name it answers.
void PickerButtons(Element* element, std::vector<std::pair<std::string, std::string>>& out) {
  if (element->IsKindOf(u"PushButton")) {
    Var result;
    element->GetProperty(String(u"formResult"), result);
    // The "<unset>" default keeps a button with no Image member apart from one that answers an
    // empty name, which is what "<None>" must do.
    out.emplace_back(Utf8(element->GetCaption()), Utf8(result.GetElementStringW(u"Image", u"<unset>")));
  }
  for (Element* child = element->GetChildContainer()->GetFirstChild(); child; child = child->GetNextSibling())
    PickerButtons(child, out);
}

}  // namespace

TEST_F(Dialogs, TheImagePickerOffersNoneThenEveryImageWithItsPicture) {
  const std::string xml = "<app-Application Name=\"pics\"><rsc-Image Name=\"phone\" Path=\"" MORVANE_BUILD_HOME
                          "/devices/ipaq5150/thumbnail.bmp\"/><rsc-Image Name=\"Body\" Path=\"" MORVANE_BUILD_HOME
                          "/devices/ipaq5150/skin.bmp\"/></app-Application>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
  Ref<NodeId> pics = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(pics);
  Ref<Element> popup = MakeImagePickerForm(nullptr, pics.Get());
  ASSERT_TRUE(popup && popup->IsKindOf(u"Form"));
  std::vector<std::pair<std::string, std::string>> buttons;
  PickerButtons(popup.Get(), buttons);
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(buttons, (std::vector<Pair>{{"<None>", ""}, {"Body", "Body"}, {"phone", "phone"}}));
  // Each image's row shows its picture.
  Element* list = popup->GetChildContainer()->GetFirstChild();
  ASSERT_TRUE(list);
  // Rows that don't begin with a picture are skipped, so the loop alone would pass on a list
  // without pictures; the final count of two, one for each image in the XML, rules that out.
  int pictures = 0;
  for (Element* row = list->GetChildContainer()->GetFirstChild(); row; row = row->GetNextSibling()) {
    Element* first = row->GetChildContainer()->GetFirstChild();
    if (!first || !first->IsKindOf(u"Picture"))
      continue;
    Var image;
    first->GetProperty(String(u"image"), image);
    Ref<Object> picture = image.GetObject();
    ASSERT_TRUE(picture && picture->IsKindOf(u"Image"));
    EXPECT_TRUE(static_cast<Image*>(picture.Get())->HasPicture());
    ++pictures;
  }
  EXPECT_EQ(pictures, 2);
  static_cast<Form*>(popup.Get())->Destroy();
}
