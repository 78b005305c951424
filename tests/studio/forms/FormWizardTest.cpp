// The new-form wizard's rules, apart from its dialog: the field list of a
// table, the SELECT a data form is bound by, the sizes of generated fields
// and grid columns, and the forms made from the studio's own templates.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "studio/forms/AP_FormWizard.h"

using namespace formwizard;

namespace {

// Copies the text out of the temporary that ToUtf8 returns before that temporary ends with the
// statement, so a test can keep the result, join it and have gtest print it.
std::string Utf8(const String& s) { return std::string(s.ToUtf8().GetChars()); }

// A failed parse is recorded as a test failure but does not stop the caller: gtest's ASSERT macros
// need a void function, so this one uses EXPECT and hands the document back either way.
Ref<Document> Parse(const std::string& xml) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
  return doc;
}

// The guest book's database: a key that counts itself, a long text, a
// shorter one, a date, a flag and a number; captions on some.
const char kDatabase[] =
    "<db-Database Name=\"db\">"
    "<db-Table Name=\"Guests\" caption=\"Guest Book\">"
    "<db-Column Name=\"id\" type=\"Int32\" isPrimaryKey=\"1\" isAutoIncrement=\"1\"/>"
    "<db-Column Name=\"Name\" type=\"StringA\" characters=\"40\"/>"
    "<db-Column Name=\"Message\" caption=\"Your words\" type=\"StringW\" characters=\"2000\"/>"
    "<db-Column Name=\"Town\" type=\"StringA\" characters=\"10\"/>"
    "<db-Column Name=\"Visited\" type=\"DateTime\"/>"
    "<db-Column Name=\"Returning\" type=\"Bool\"/>"
    "<db-Column Name=\"Party\" type=\"Int32\"/>"
    "</db-Table>"
    "<db-Table Name=\"Rooms\"><db-Column Name=\"No\" type=\"Int32\" isPrimaryKey=\"1\"/>"
    "<db-Column Name=\"Floor\" type=\"Int32\"/></db-Table>"
    "<db-Table Name=\"Notes\"><db-Column Name=\"Text\" type=\"StringA\"/></db-Table>"
    "<db-Table Name=\"Odd Names\"><db-Column Name=\"first name\" type=\"StringA\" isPrimaryKey=\"1\"/></db-Table>"
    "</db-Database>";

// Fakes the database's quoting for the names that need it.
String Bracketed(const String& name) { return u"[" + name + u"]"; }

// gtest builds a new fixture for each test, so both documents are parsed afresh and a change one
// test makes to a tree cannot reach the next.
class FormWizardRules : public testing::Test {
protected:
  void SetUp() override {
    dbDoc = Parse(kDatabase);
    db = dbDoc->GetRoot();
    // The path is joined to the root directory at compile time, so the test does not depend on the
    // working directory. Binary mode hands the bytes to the parser unchanged; a file that cannot
    // be opened leaves the text empty.
    std::ifstream in(MORVANE_ROOT_DIR "/studio/resources/studio.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    studioDoc = Parse(text.str());
  }
  // The studio's template of the kind, as the wizard copies it.
  Node* Template(int kind) {
    // The references in this vector end with the call. The plain pointer returned relies on
    // studioDoc keeping the tree, and it is null when no node has the name.
    std::vector<Ref<Node>> found;
    studioDoc->GetRoot()->SelectByAttribute(nullptr, u"Name", Var::VarFromWChars(TemplateName(kind)), found, -1, -1);
    return found.empty() ? nullptr : found[0].Get();
  }
  // Looks at direct children only and compares their element type without regard to case. A null
  // node gives an empty list, so the result of Named can be passed in unchecked.
  static std::vector<Node*> Children(Node* node, const char16_t* type) {
    std::vector<Node*> out;
    for (Node* c = node ? node->FirstChild() : nullptr; c; c = c->NextSibling())
      if (c->GetName().EqualsNoCase(type)) out.push_back(c);
    return out;
  }
  // Searches depth first, the node itself before its children, and returns the first match in
  // document order. The node must not be null, since it is read at once.
  static Node* Named(Node* node, const char16_t* name) {
    if (node->GetString(u"Name", String()).EqualsNoCase(name)) return node;
    for (Node* c = node->FirstChild(); c; c = c->NextSibling())
      if (Node* found = Named(c, name)) return found;
    return nullptr;
  }
  // An absent attribute reads as "(none)", which keeps it apart from one that is present but
  // empty. A null node gives "(no node)", so the comparison fails with a readable text instead of
  // a crash.
  static std::string A(Node* node, const char16_t* name) { return node ? Utf8(node->GetString(name, u"(none)")) : "(no node)"; }

  // These references own the trees; db and the pointers from Template and Named on a template
  // point into them and are good only while the fixture lives.
  Ref<Document> dbDoc, studioDoc;
  Node* db = nullptr;
};

TEST_F(FormWizardRules, TheFieldListLeavesOutColumnsThatCountThemselves) {
  // The table is named "Guests" in the data, so this also checks that the lookup ignores case and
  // that the qualified names take the table's own spelling, not the caller's.
  std::vector<FieldRow> rows = FieldRowsOf(FindTable(db, u"GUESTS"));
  std::vector<std::string> seen;
  for (const FieldRow& row : rows) {
    EXPECT_TRUE(row.ticked);
    // The caption falls back to the column's name where none is set, while the qualified part uses
    // the name even where a caption exists: Message shows as "Your words" but stays
    // Guests.Message.
    seen.push_back(Utf8(row.caption) + "=" + Utf8(row.qualified));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Name=Guests.Name", "Your words=Guests.Message", "Town=Guests.Town",
                                            "Visited=Guests.Visited", "Returning=Guests.Returning",
                                            "Party=Guests.Party"}));
  // The result for an unknown table goes straight into FieldRowsOf, which has to answer it with an
  // empty list.
  EXPECT_TRUE(FieldRowsOf(FindTable(db, u"Missing")).empty());
}

TEST_F(FormWizardRules, TheDataSourceSelectsTheKeysFirstAndEachColumnOnce) {
  struct Case {
    const char16_t* table;
    // Qualified names in the order they were ticked. The key still comes first: Rooms ticks Floor
    // before No, yet No leads the SELECT.
    std::vector<String> ticked;
    const char* expected;
  } cases[] = {
      // The key id, ticked or not, then Name; "ID" is id again.
      {u"Guests", {u"Guests.Name", u"Guests.ID"}, "SELECT id, Name FROM Guests"},
      // A grid with nothing ticked still selects the key.
      {u"Guests", {}, "SELECT id FROM Guests"},
      {u"Rooms", {u"Rooms.Floor", u"Rooms.No"}, "SELECT No, Floor FROM Rooms"},
      // No key and nothing ticked selects every column.
      {u"Notes", {}, "SELECT * FROM Notes"},
      // Names that are not one plain word go through the database's quoting.
      {u"Odd Names", {u"Odd Names.first name"}, "SELECT [first name] FROM [Odd Names]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(DataSourceStatement(FindTable(db, c.table), c.ticked, Bracketed)), c.expected)
        << Utf8(String(c.table));
  // A name the database cannot quote gives no statement at all.
  EXPECT_EQ(Utf8(DataSourceStatement(FindTable(db, u"Odd Names"), {}, [](const String&) { return String(); })), "");
}

TEST_F(FormWizardRules, TextFieldsAndGridColumnsAreSizedByTheirCharacters) {
  // A form whose longest label has 10 characters leaves 42 columns.
  struct Text {
    // The length is passed as text, as the attribute holds it, so an empty string stands for a
    // column with no length given.
    const char16_t* characters;
    int32_t room;
    const char* width;
    int32_t lines;
  } texts[] = {
      {u"2000", 42, "100%", 4}, {u"40", 42, "20cw", 1}, {u"10", 42, "15cw", 1}, {u"", 42, "15cw", 1},
      {u"100", 42, "100%", 1},  {u"20", 12, "12cw", 1}, {u"6", 10, "10cw", 1},
  };
  // In 42 columns, 40 characters give 20cw, while 10 characters or no length give 15cw. A narrower
  // room caps the width: 20 characters in 12 columns give 12cw, and 6 in 10 give 10cw. Long texts
  // take 100%, but a length of 100 stays on one line where 2000 gets four.
  for (const Text& t : texts) {
    TextFieldSize size = TextFieldSizeOf(t.characters, t.room);
    EXPECT_EQ(Utf8(size.width), t.width) << Utf8(String(t.characters)) << " in " << t.room;
    EXPECT_EQ(size.lines, t.lines) << Utf8(String(t.characters)) << " in " << t.room;
  }
  struct Column {
    const char16_t* characters;
    int32_t width;
  } columns[] = {{u"20", 80}, {u"37", 148}, {u"38", 150}, {u"4000000000", 150}, {u"", 60}};
  // Four units per character up to 150: 37 gives 148, and 38 would give 152 and is cut to 150.
  // 4000000000 does not fit in an int32_t and must still end at the cap rather than wrap round. No
  // length gives 60.
  for (const Column& c : columns) EXPECT_EQ(GridColumnWidth(c.characters), c.width) << Utf8(String(c.characters));
}

TEST_F(FormWizardRules, ADataEntryFormHasALabelledRowPerTickedField) {
  std::vector<String> ticked{u"Guests.Name", u"Guests.Message", u"Guests.Town", u"Guests.Visited",
                             u"Guests.Returning", u"Guests.Party"};
  // The statement is stored as given, not worked out from the ticked fields: it names two columns
  // here although six fields are ticked.
  Ref<Node> form = GenerateForm(Template(KindData), KindData, db, u"Guests", ticked, u"SELECT id, Name FROM Guests",
                                u"frmGuests");
  ASSERT_TRUE(form);
  // GetName gives the element's type, whereas the name a form is known by is its Name attribute,
  // read on the next line.
  EXPECT_EQ(Utf8(form->GetName()), "ui-Form");
  EXPECT_EQ(A(form.Get(), u"Name"), "frmGuests");
  // Comes from the table's caption, not from its name "Guests".
  EXPECT_EQ(A(form.Get(), u"caption"), "Guest Book");
  EXPECT_EQ(A(form.Get(), u"dataSource"), "SELECT id, Name FROM Guests");
  EXPECT_EQ(A(form.Get(), u"size"), "Desktop");
  // The template's navigation bar and buttons come along.
  EXPECT_TRUE(Named(form.Get(), u"pbNew") && Named(form.Get(), u"txtRecord") && Named(form.Get(), u"pbSave"));
  std::vector<Node*> rows = Children(Named(form.Get(), u"grpFields"), u"ui-Group");
  // Has to stop the test on a mismatch, because the loop below uses one index for rows, ticked and
  // expected. A field added to ticked needs its line in expected too.
  ASSERT_EQ(rows.size(), ticked.size());
  // The longest label is "Your words" (10): labels 16 columns wide, 42 left.
  struct Row {
    const char* align;
    const char* label;
    const char* type;
    const char* width;
    const char* height;
    const char* multiline;
    // Only the first row's field carries isFirstField; on the others the attribute is absent, not
    // "false".
    const char* first;
  } expected[] = {
      {"middle", "Name:", "ui-EntryField", "20cw", "(none)", "(none)", "true"},
      {"top", "Your words:", "ui-EntryField", "100%", "4ch", "true", "(none)"},
      {"middle", "Town:", "ui-EntryField", "15cw", "(none)", "(none)", "(none)"},
      {"middle", "Visited:", "ui-DatePicker", "(none)", "(none)", "(none)", "(none)"},
      {"middle", "Returning:", "ui-CheckBox", "(none)", "(none)", "(none)", "(none)"},
      {"middle", "Party:", "ui-EntryField", "15cw", "(none)", "(none)", "(none)"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& e = expected[i];
    EXPECT_EQ(A(rows[i], u"childAlign"), e.align) << i;
    Node* label = rows[i]->FirstChild();
    // Both nodes are dereferenced below, so a row without a label and a field after it ends the
    // test here.
    ASSERT_TRUE(label && label->NextSibling()) << i;
    EXPECT_EQ(Utf8(label->GetName()), "ui-StaticText") << i;
    EXPECT_EQ(A(label, u"caption"), e.label) << i;
    EXPECT_EQ(A(label, u"width"), "16cw") << i;
    Node* field = label->NextSibling();
    EXPECT_EQ(Utf8(field->GetName()), e.type) << i;
    EXPECT_EQ(A(field, u"width"), e.width) << i;
    EXPECT_EQ(A(field, u"height"), e.height) << i;
    EXPECT_EQ(A(field, u"multiline"), e.multiline) << i;
    EXPECT_EQ(A(field, u"isFirstField"), e.first) << i;
    EXPECT_EQ(A(field, u"dataSource"), Utf8(ticked[i])) << i;
  }
}

TEST_F(FormWizardRules, AGridFormHasAColumnPerTickedField) {
  // Ticked out of table order on purpose of the check below: the columns have to follow the ticks,
  // not the table, where Name comes before Returning.
  Ref<Node> form = GenerateForm(Template(KindGrid), KindGrid, db, u"Guests",
                                {u"Guests.Returning", u"Guests.Name", u"Guests.Party"}, u"SELECT id FROM Guests",
                                u"frmList");
  ASSERT_TRUE(form);
  EXPECT_EQ(A(form.Get(), u"Name"), "frmList");
  EXPECT_EQ(A(form.Get(), u"caption"), "Guest Book");
  // The form itself is not bound; its grid is.
  EXPECT_EQ(A(form.Get(), u"dataSource"), "(none)");
  Node* grid = Named(form.Get(), u"grdData");
  ASSERT_TRUE(grid);
  EXPECT_EQ(A(grid, u"dataSource"), "SELECT id FROM Guests");
  std::vector<std::string> columns;
  for (Node* c : Children(grid, u"ui-GridColumn"))
    columns.push_back(A(c, u"caption") + "|" + A(c, u"dataSource") + "|" + A(c, u"editable") + "|" + A(c, u"tick") +
                      "|" + A(c, u"width"));
  // The widths follow the grid column rule: Name has 40 characters, and 160 is cut to 150;
  // Returning and Party have no length and get 60. Of the three, only the Bool column has tick
  // set.
  EXPECT_EQ(columns, (std::vector<std::string>{"Returning|Guests.Returning|true|true|60",
                                               "Name|Guests.Name|true|(none)|150",
                                               "Party|Guests.Party|true|(none)|60"}));
}

TEST_F(FormWizardRules, BlankAndSimpleFormsAreTheirTemplatesRenamed) {
  for (int kind : {KindBlank, KindSimple}) {
    Node* source = Template(kind);
    ASSERT_TRUE(source) << kind;
    // A table, a field and a statement are passed although these kinds use none of them; the
    // checks below show that no binding and no table caption reach the form.
    Ref<Node> form = GenerateForm(source, kind, db, u"Guests", {u"Guests.Name"}, u"SELECT id FROM Guests", u"frmAbout");
    ASSERT_TRUE(form) << kind;
    EXPECT_EQ(A(form.Get(), u"Name"), "frmAbout");
    EXPECT_EQ(A(form.Get(), u"caption"), "Form");
    EXPECT_EQ(A(form.Get(), u"dataSource"), "(none)");
    EXPECT_EQ(A(form.Get(), u"Width") + "x" + A(form.Get(), u"Height"), "400x400");
    // Nothing generated: the copy has the template's children, no more.
    std::ostringstream copied, original;
    // Compares the type and Name of the direct children in order; differences deeper in the tree
    // would not show.
    for (Node* c = form->FirstChild(); c; c = c->NextSibling()) copied << Utf8(c->GetName()) << A(c, u"Name") << ' ';
    for (Node* c = source->FirstChild(); c; c = c->NextSibling()) original << Utf8(c->GetName()) << A(c, u"Name") << ' ';
    EXPECT_EQ(copied.str(), original.str()) << kind;
    // The template itself is left as it was.
    EXPECT_EQ(A(source, u"caption"), "Sample Form");
  }
  // Template returns null when a template is not found, and GenerateForm passes that on as a null
  // form.
  EXPECT_FALSE(GenerateForm(nullptr, KindBlank, db, u"", {}, u"", u"frmX"));
}

TEST_F(FormWizardRules, FormsOfOtherTargetsThanTheDesktopFillTheWorkspace) {
  struct Case {
    const char16_t* target;
    const char* size;
  } cases[] = {{u"WIN32", "Desktop"}, {u"win32", "Desktop"}, {u"PPC2003", "fullworkspace"}, {u"", "fullworkspace"}};
  for (const Case& c : cases) {
    // Each case needs its own form because FitToTarget changes the one it is given. A blank form
    // can be made with no table name at all.
    Ref<Node> form = GenerateForm(Template(KindBlank), KindBlank, db, u"", {}, u"", u"frmA");
    ASSERT_TRUE(form);
    // The target is compared without regard to case, and an empty one counts as not being the
    // desktop.
    FitToTarget(form.Get(), c.target);
    EXPECT_EQ(A(form.Get(), u"size"), c.size) << Utf8(String(c.target));
  }
}

}  // namespace
