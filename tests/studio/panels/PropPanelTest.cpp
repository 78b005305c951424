// The Properties panel and the page filters panel over a real application
// document, on the headless display: the sheet the selected nodes give, the
// edits the grid reports written back as one undo step each, custom
// attributes, and the pages of a form.
#include "PropsFixture.h"

#include <filesystem>

#include "platform/ui/Dialogs.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_Repository.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/tree/AP_Action.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/tree/AP_NodeHandler.h"
#include "studio/panels/AP_Panels.h"
#include "studio/panels/AP_PropPanel.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "platform/ui/Edit.h"

using namespace propstest;

namespace {

// Records "ValueChanged" as name/category/value.
struct ValueLog : EventListener {
  // Without a category the middle part is empty, as in "caption//Hello".
  std::vector<std::string> changes;
  void OnEvent(EventRecord& r) override {
    if (!r.GetName().EqualsNoCase(u"ValueChanged"))
      return;
    const Var& a = r.GetArgs();
    changes.push_back(Utf8(a.GetElementStringW(u"Name", u"")) + "/" + Utf8(a.GetElementStringW(u"Category", u"")) +
                      "/" + Utf8(a.GetElementStringW(u"Value", u"")));
  }
};

// Binds the properties panel to the fixture's application and reads its grid by column: 0 holds
// the label, 1 the value, 2 the qualified name, 3 the owner row of a mask member and 4 the kind of
// editor.
class Sheet : public PropsTest {
protected:
  void SetUp() override {
    PropsTest::SetUp();
    // An ASSERT that failed in the base SetUp returns only from that function, so this one has to
    // stop by itself before it uses a half-made fixture.
    if (HasFatalFailure())
      return;
    panel = MakePropPanel();
    grid = panel->GetGrid();
    panel->Events().AddListener(&values, String(), false);
  }
  void TearDown() override {
    // The listener leaves the panel before the panel is released, and the grid and panel
    // references go before the base class takes the application down.
    values.DetachAll();
    grid = nullptr;
    panel = nullptr;
    PropsTest::TearDown();
  }
  // With keep set, Rebuild holds on to the current row's index; otherwise the current row is not
  // preserved.
  void Select(std::initializer_list<const char16_t*> names, bool keep = false) {
    Ref<List<String>> selection = Selection(names);
    panel->Rebuild(selection.Get(), keep);
  }
  // The row of a property ("caption", "Custom.tag", ...), or -1.
  int32_t RowOf(const char16_t* qualified) {
    // Row 0 is not a property row, so the search starts at 1. A mask member has its owner's row in
    // column 3 and is passed over, which leaves the property's own row.
    for (int32_t r = 1; r < grid->GetRowCount(); ++r)
      if (grid->GetCellText(r, 2).EqualsNoCase(qualified) && grid->GetCellText(r, 3).IsEmpty())
        return r;
    return -1;
  }
  std::string Cell(int32_t row, int32_t col) { return Utf8(grid->GetCellText(row, col)); }
  uint32_t Flags(int32_t row, int32_t col) {
    // A position without a cell counts as having no flags.
    CellInfo* cell = grid->Cell(row, col);
    return cell ? cell->flags : 0;
  }
  // What the user's typing into the value cell reports.
  void Type(int32_t row, const char16_t* text) {
    Var value;
    value.SetStringW(text);
    // The grid only reports the edit; the panel's write to the document is complete once the
    // queued events have been delivered, so callers can read the attribute straight after.
    grid->SetCellValue(row, 1, value, true, true, true);
    DispatchQueuedEvents();
  }
  std::string Caption() { return Utf8(panel->GetContainer()->GetCaption()); }
  // The category rows, top to bottom.
  std::vector<std::string> Categories() {
    std::vector<std::string> out;
    // A category row has no parent, which the grid gives as a negative number; property rows and
    // mask members name the row they hang below.
    for (int32_t r = 1; r < grid->GetRowCount(); ++r)
      if (grid->GetRowParent(r) < 0)
        out.push_back(Cell(r, 0));
    return out;
  }

  Ref<PropPanel> panel;
  Ref<Grid> grid;
  ValueLog values;
};

}  // namespace

TEST_F(Sheet, AButtonListsItsPropertiesWithTheirEditorsGeneralFirstCustomLastAndNoRuntimeState) {
  Select({u"pbHello"});
  EXPECT_EQ(Caption(), "pbHello Properties");
  EXPECT_EQ(Categories(), (std::vector<std::string>{"General", "Custom"}));
  // A tick cell must carry both tick flags, and the mask applied below drops every flag outside
  // these three groups, so other cell flags do not disturb the comparison.
  const uint32_t link = CellLink, drop = CellDropDown, tick = CellTick | CellTriState;
  const struct {
    const char16_t* property;
    const char* value;
    const char* kind;
    uint32_t flags;
  } rows[] = {
      {u"caption", "Hi", "string", link},  {u"name", "pbHello", "string", link}, {u"bkColor", "", "color", link},
      {u"page", "", "formpage", link},     {u"font", "", "font", link},          {u"image", "", "ref", drop},
      {u"isFlat", "", "", tick},           {u"fontSize", "", "", 0},             {u"Custom.tag", "x", "", 0},
  };
  for (const auto& c : rows) {
    // RowOf gives -1 for a missing property, and the ASSERT stops the test before that is used as
    // a row.
    int32_t row = RowOf(c.property);
    ASSERT_GT(row, 0) << Utf8(String(c.property));
    EXPECT_EQ(Cell(row, 1), c.value) << Utf8(String(c.property));
    EXPECT_EQ(Cell(row, 4), c.kind) << Utf8(String(c.property));
    EXPECT_EQ(Flags(row, 1) & (link | drop | tick), c.flags) << Utf8(String(c.property));
  }
  // A property row hangs below its category; names are sorted within it.
  EXPECT_EQ(grid->GetRowParent(RowOf(u"caption")), 1);
  EXPECT_LT(RowOf(u"bkColor"), RowOf(u"caption"));
  // State that exists only at run time and the node's GUID must not be offered for editing, so no
  // row may carry these names.
  for (const char16_t* runtime : {u"dirty", u"value", u"xActual", u"widthActual", u"id", u"Custom.GUID"})
    EXPECT_EQ(RowOf(runtime), -1) << Utf8(String(runtime));
}

TEST_F(Sheet, CategoriesAreSortedAfterGeneralAndATypeLibraryCustomCategoryMergesIntoTheLastOne) {
  Ref<NodeId> other =
      Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/studio/panels/data/sheet.mvx"), 7, nullptr, nullptr);
  ASSERT_TRUE(other);
  ASSERT_TRUE(studio->OpenApplication(other.Get(), false));
  Ref<NodeId> node = other->FindNamed(u"ts1");
  ASSERT_TRUE(node);
  Ref<List<String>> selection(DT_NEW List<String>());
  // The node belongs to the second document, so the selection is built from its GUID text here
  // instead of through Select, which works on names.
  selection->AddTail(GuidTextOf(node.Get()));
  panel->Rebuild(selection.Get(), false);
  EXPECT_EQ(Categories(), (std::vector<std::string>{"General", "Layout", "Custom"}));
  std::vector<std::string> rows;
  for (int32_t r = 1; r < grid->GetRowCount(); ++r)
    rows.push_back(Cell(r, 0) + "=" + Cell(r, 1) + " " + Cell(r, 2));
  // Categories merge ignoring case: "Layout.beta" and "layout.delta" share one heading, as do
  // "Custom.extra" and "custom.gamma". Each row still keeps its qualified name as declared.
  EXPECT_EQ(rows, (std::vector<std::string>{"General= ", "alpha=a alpha", "Layout= ", "beta=b Layout.beta",
                                            "delta= layout.delta", "Custom= ", "extra=e Custom.extra",
                                            "gamma=g custom.gamma", "Name=ts1 Custom.Name"}));
  // Counting from row 1: General, alpha, Layout, beta, delta, then Custom at 6. Below it come
  // extra at 7 and gamma at 8, which is the row typed into next.
  EXPECT_EQ(panel->GetFirstCustomRow(), 6);
  // The declared "custom" property is written as declared; the attribute of
  // no member as a custom one.
  Type(6 + 2, u"G");
  EXPECT_EQ(Utf8(node->GetAttribute(u"gamma", String())), "G");

  // A type without type information shows its attributes as custom ones.
  Ref<NodeId> unknown = other->FindNamed(u"u1");
  ASSERT_TRUE(unknown);
  selection = DT_NEW List<String>();
  selection->AddTail(GuidTextOf(unknown.Get()));
  panel->Rebuild(selection.Get(), false);
  // With nothing declared for the type there is no General heading either, only the attributes the
  // node has.
  EXPECT_EQ(Categories(), (std::vector<std::string>{"Custom"}));
  Type(RowOf(u"Custom.foo"), u"baz");
  EXPECT_EQ(Utf8(unknown->GetAttribute(u"foo", String())), "baz");
}

TEST_F(Sheet, TheCaptionNamesOneNodeOrSaysMultipleOrNone) {
  const struct {
    std::initializer_list<const char16_t*> names;
    const char* caption;
  } cases[] = {
      {{}, "Properties"},
      {{u"pbBye"}, "pbBye Properties"},
      {{u"pbHello", u"pbBye"}, "(Multiple) Properties"},
  };
  for (const auto& c : cases) {
    Select(c.names);
    EXPECT_EQ(Caption(), c.caption);
  }
  // A null selection is accepted and acts like an empty one: the plain caption, and a grid with
  // nothing but row 0.
  panel->Rebuild(nullptr, false);
  EXPECT_EQ(Caption(), "Properties");
  EXPECT_EQ(grid->GetRowCount(), 1);
}

TEST_F(Sheet, NodesThatDisagreeShowAnEmptyValueAndOneEditWritesThemAllInOneUndoStep) {
  Select({u"pbHello", u"pbBye"});
  // "Hi" and "hi" agree ignoring case; a custom attribute of one is listed.
  EXPECT_EQ(Cell(RowOf(u"caption"), 1), "Hi");
  EXPECT_EQ(Cell(RowOf(u"Custom.tag"), 1), "x");
  // This sets the attribute directly and leaves no undo step, which the last check of this test
  // relies on.
  Attr(u"pbBye", u"caption", u"Bye");
  Select({u"pbHello", u"pbBye"});
  // "Hi" and "Bye" differ by more than case, so no single value can be shown.
  EXPECT_EQ(Cell(RowOf(u"caption"), 1), "");

  Type(RowOf(u"caption"), u"Hello");
  EXPECT_EQ(Attr(u"pbHello", u"caption"), "Hello");
  EXPECT_EQ(Attr(u"pbBye", u"caption"), "Hello");
  EXPECT_EQ(Cell(RowOf(u"caption"), 1), "Hello");
  // Two nodes were written, yet the panel reports the edit once.
  EXPECT_EQ(values.changes, (std::vector<std::string>{"caption//Hello"}));
  // One undo gives each node its own earlier text back, not a common one, and leaves nothing more
  // to undo.
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(Attr(u"pbHello", u"caption"), "Hi");
  EXPECT_EQ(Attr(u"pbBye", u"caption"), "Bye");
  EXPECT_FALSE(CanUndo());
}

TEST_F(Sheet, ABoolTickCyclesThroughTrueAndFalseAndIsWrittenAsText) {
  Select({u"pbHello"});
  int32_t row = RowOf(u"isFlat");
  // The attribute is unset at first; the first tick writes "true" and the second writes "false"
  // rather than removing it.
  grid->ToggleTick(row, 1);
  DispatchQueuedEvents();
  EXPECT_EQ(Attr(u"pbHello", u"isFlat"), "true");
  grid->ToggleTick(row, 1);
  DispatchQueuedEvents();
  EXPECT_EQ(Attr(u"pbHello", u"isFlat"), "false");
}

TEST_F(Sheet, APropertyOnlyOneSelectedTypeDeclaresIsListedAndWrittenOnlyThere) {
  Select({u"pbHello", u"frmOther"});
  ASSERT_GT(RowOf(u"isFlat"), 0);
  // The form takes part in the selection but does not declare isFlat, so the write must pass it
  // over instead of giving it a stray attribute.
  panel->SetValue(u"isFlat", String(), u"true", false);
  EXPECT_EQ(Attr(u"pbHello", u"isFlat"), "true");
  EXPECT_FALSE(Has(u"frmOther", u"isFlat"));
  // A category that does not match leaves every node out.
  panel->SetValue(u"caption", u"Layout", u"x", false);
  EXPECT_EQ(Attr(u"pbHello", u"caption"), "Hi");
}

TEST_F(Sheet, MaskMembersAreSortedTickedFromTheTextAndJoinedInRowOrder) {
  Select({u"greetDb"});
  int32_t owner = RowOf(u"connectOptions");
  ASSERT_GT(owner, 0);
  EXPECT_EQ(Cell(owner, 4), "mask");
  std::vector<std::string> members, ticked;
  int32_t first = -1;
  // Members directly follow their owner and name it as parent, so the first row with another
  // parent ends the list.
  for (int32_t r = owner + 1; r < grid->GetRowCount() && grid->GetRowParent(r) == owner; ++r) {
    if (first < 0)
      first = r;
    members.push_back(Cell(r, 0));
    // Column 3 carries the owner's row number as text; this is what lets RowOf tell a member from
    // a property.
    EXPECT_EQ(Cell(r, 3), std::to_string(owner));
    EXPECT_EQ(Cell(r, 4), "mask");
    if (Cell(r, 1) == "true")
      ticked.push_back(Cell(r, 0));
  }
  EXPECT_EQ(members.front(), "connectReport");
  EXPECT_EQ(members.back(), "modifycolumn");
  EXPECT_EQ(ticked, (std::vector<std::string>{"createdatabase", "createtable"}));
  // The owner starts collapsed, yet its member rows exist and can be read and ticked.
  EXPECT_FALSE(grid->IsRowExpanded(owner));

  // Ticking "connectReport" (the first row) writes the ticks in row order.
  grid->ToggleTick(first, 1);
  DispatchQueuedEvents();
  // The new word comes first because its row does: the text is joined again from the rows, not
  // extended at the end.
  EXPECT_EQ(Attr(u"greetDb", u"connectOptions"), "connectReport|createdatabase|createtable");
  // Unticking every member removes the attribute.
  for (int32_t r = first; r < grid->GetRowCount() && grid->GetRowParent(r) == owner; ++r)
    if (TickReadsOn(grid->GetCellValue(r, 1)))
      grid->ToggleTick(r, 1);
  DispatchQueuedEvents();
  // The loop toggles only the members that read as on, since a toggle of an unset one would tick
  // it. With no word left the attribute goes away instead of staying as empty text.
  EXPECT_FALSE(Has(u"greetDb", u"connectOptions"));
}

// Every property written as option words joined by "|" (a grid's, a
// tree's and a calendar's options, a group's sides, a database's connect
// options) is offered as its words, each a tick read from the text; a tick
// writes the ticked words and keeps a word no tick stands for (a preset).
TEST_F(Sheet, EveryPropertyOfOptionWordsOffersItsWordsAsTicks) {
  Ref<NodeId> other =
      Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/studio/panels/data/options.mvx"), 7, nullptr, nullptr);
  ASSERT_TRUE(other);
  ASSERT_TRUE(studio->OpenApplication(other.Get(), false));
  const struct {
    const char16_t *node, *property;
    std::vector<std::string> ticked;
    const char* toTick;   // a word ticked next
    const char* written;  // the property's text after it
  } cases[] = {
      {u"grdRows", u"options", {"rowSelect", "vScroll"}, "border", "border|rowSelect|vScroll|DataSet"},
      {u"tvItems", u"options", {"treeLines"}, "vScroll", "treeLines|vScroll"},
      {u"calDay", u"options", {"Border", "Grid"}, "ShadeWeekend", "Border|Grid|ShadeWeekend"},
      {u"grpBox", u"edgeSides", {"left", "top"}, "bottom", "bottom|left|top"},
      {u"dbOpts", u"connectOptions", {"createdatabase", "createtable"}, "deleteindex",
       "createdatabase|createtable|deleteindex"},
  };
  // In the grid's case the ticked rows give border, rowSelect and vScroll, and "DataSet", which
  // has no row of its own, is kept after them. In the group's case "bottom" is ticked last but
  // written first, because its row stands above left and top.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(String(c.node)));
    Ref<NodeId> node = other->FindNamed(c.node);
    ASSERT_TRUE(node);
    Ref<List<String>> selection(DT_NEW List<String>());
    selection->AddTail(GuidTextOf(node.Get()));
    panel->Rebuild(selection.Get(), false);
    int32_t owner = RowOf(c.property);
    ASSERT_GT(owner, 0);
    EXPECT_EQ(Cell(owner, 4), "mask");
    std::vector<std::string> ticked;
    // Stays -1 if the word is not offered, which the check against the owner's row catches before
    // ToggleTick is called.
    int32_t toTick = -1;
    for (int32_t r = owner + 1; r < grid->GetRowCount() && grid->GetRowParent(r) == owner; ++r) {
      if (Cell(r, 1) == "true")
        ticked.push_back(Cell(r, 0));
      if (Cell(r, 0) == c.toTick)
        toTick = r;
    }
    EXPECT_EQ(ticked, c.ticked);
    ASSERT_GT(toTick, owner);
    grid->ToggleTick(toTick, 1);
    DispatchQueuedEvents();
    // Words are written with the spelling of their rows, such as "Border" for the calendar and
    // "border" for the grid.
    EXPECT_EQ(Utf8(node->GetAttribute(c.property, String())), c.written);
  }
}

TEST_F(Sheet, ClearingATypedValueRemovesItAndRemovingACustomOneRebuildsTheSheet) {
  Select({u"pbHello"});
  Type(RowOf(u"caption"), u"");
  // For a declared property empty text means no value, so the attribute is removed. Its row stays,
  // because the row comes from the type and not from the attribute.
  EXPECT_FALSE(Has(u"pbHello", u"caption"));
  ASSERT_GT(RowOf(u"caption"), 0);
  // A custom value typed empty stays as an empty attribute.
  Type(RowOf(u"Custom.tag"), u"");
  // A custom row exists only through its attribute, so removing the attribute on empty text would
  // make the row vanish while it is being edited.
  EXPECT_TRUE(Has(u"pbHello", u"tag"));
  EXPECT_GT(RowOf(u"Custom.tag"), 0);
  // pbDelProperty on its row removes it.
  grid->SelectCell(RowOf(u"Custom.tag"), 1, 0, true);
  Var clicked;
  // The button acts on the grid's current row, so the row has to be selected before the click is
  // fired.
  Group()->FindElement(u"pbDelProperty")->FireEvent(u"Clicked", clicked, false, false);
  DispatchQueuedEvents();
  EXPECT_FALSE(Has(u"pbHello", u"tag"));
  EXPECT_EQ(RowOf(u"Custom.tag"), -1);
  // The tag was the only custom attribute, so its heading goes with it and there is no first
  // custom row, shown as -1.
  EXPECT_EQ(Categories(), (std::vector<std::string>{"General"}));
  EXPECT_EQ(panel->GetFirstCustomRow(), -1);
}

TEST_F(Sheet, CustomNamesTheDocumentCannotStoreAreRefused) {
  Select({u"pbHello"});
  // Refused are an empty name, a leading digit, a space, the reserved GUID in either case, a
  // colon, a markup character and half of a surrogate pair.
  for (const char16_t* bad : {u"", u"1x", u"a b", u"GUID", u"guid", u"a:b", u"x<y", u"\xD800x"}) {
    // Emptied for each name, so that the count below proves exactly one message box per refusal.
    boxes.clear();
    EXPECT_FALSE(panel->AddCustomProperty(bad)) << Utf8(String(bad));
    EXPECT_EQ(boxes.size(), 1u) << Utf8(String(bad));
  }
  // Accepted are a leading underscore, dots and hyphens further in, accented letters, and a whole
  // surrogate pair: D840 DC00 is the single character U+20000.
  for (const char16_t* good : {u"note", u"_x.y-z", u"\x00E9t\x00E9", u"\xD840\xDC00n"}) {
    EXPECT_TRUE(panel->AddCustomProperty(good)) << Utf8(String(good));
    EXPECT_TRUE(Has(u"pbHello", good)) << Utf8(String(good));
  }
  // The new row is made current, ready for its value; deleting it is offered.
  int32_t row = RowOf(u"Custom.note");
  ASSERT_GT(row, 0);
  grid->SelectCell(row, 1, 0, true);
  panel->UpdateDeleteButton();
  EXPECT_TRUE(static_cast<Window*>(Group()->FindElement(u"pbDelProperty").Get())->IsEnabled());
  // The first custom row is the category heading, not a property, so there is nothing to delete on
  // it.
  grid->SelectCell(panel->GetFirstCustomRow(), 1, 0, true);
  panel->UpdateDeleteButton();
  EXPECT_FALSE(static_cast<Window*>(Group()->FindElement(u"pbDelProperty").Get())->IsEnabled());
  // An existing custom name is emptied and kept.
  EXPECT_TRUE(panel->AddCustomProperty(u"tag"));
  EXPECT_TRUE(Has(u"pbHello", u"tag"));
  // Adding a name that exists succeeds but resets its value: the "x" the tag had is gone.
  EXPECT_EQ(Attr(u"pbHello", u"tag"), "");
  panel->RemoveCustomProperty(u"tag");
  EXPECT_FALSE(Has(u"pbHello", u"tag"));
  EXPECT_EQ(RowOf(u"Custom.tag"), -1);
}

// The labels of the studio's dialogs come from their document: the custom
// attribute dialog names its field, as the path dialog names its own.
TEST_F(Sheet, TheStudioDialogsShowTheLabelsTheirDocumentGives) {
  // The studio's own document has to be loaded first, since ShowStudioForm is given nothing but
  // the form's name.
  ASSERT_TRUE(Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/studio/resources/studio.xml"), 7, nullptr,
                                          nullptr));
  const struct {
    const char16_t* form;
    const char16_t* label;
    const char* text;
  } labels[] = {{u"frmCustomProperty", u"txtPropertyName", "Property Name:"},
                {u"frmRelPath", u"txtCurLabel", "Chosen Path"}};
  for (const auto& label : labels) {
    Ref<Object> made = studio->ShowStudioForm(label.form, nullptr);
    // The result is a plain object, so its kind is checked before the cast to a form.
    ASSERT_TRUE(made && made->IsKindOf(u"Form")) << Utf8(String(label.form));
    Form* form = static_cast<Form*>(made.Get());
    Ref<Element> shown = form->FindElement(label.label);
    ASSERT_TRUE(shown) << Utf8(String(label.label));
    EXPECT_EQ(Utf8(shown->GetCaption()), label.text);
    // Nothing else closes the form, so each one is destroyed before the next is shown.
    form->Destroy();
  }
}

TEST_F(Sheet, ValuesKeepMarkupLongAndNonBmpTextThroughASavedDocument) {
  Select({u"pbHello"});
  String long_text;
  long_text.Fill(u'w', 10000);
  // Markup and quotes must be escaped on the way out, and so must the line end, because an XML
  // reader turns a raw \r\n into \n. The last value joins a surrogate pair, U+1F600, with a
  // character that needs one unit.
  const String values[] = {String(u"<b a=\"1\">&amp;'x'</b>\t\r\n"), long_text, String(u"\xD83D\xDE00 \x4E2D")};
  for (const String& value : values) {
    panel->SetValue(u"caption", String(), value, false);
    // Each value is compared after a trip through the saved document, not with what the open one
    // holds.
    ASSERT_TRUE(SaveAndReload());
    EXPECT_EQ(Saved(u"pbHello", u"caption"), Utf8(value));
  }
}

TEST_F(Sheet, KeepingTheCurrentRowKeepsItsIndexAcrossARebuild) {
  Select({u"pbHello"});
  // What is kept is the row number, not the property: after the rebuild for another node, row 5 is
  // current whatever property stands there.
  grid->SelectCell(5, 1, 0, true);
  Select({u"pbBye"}, true);
  EXPECT_EQ(grid->GetSelectedRow(), 5);
  Select({u"pbHello"}, false);
  EXPECT_NE(grid->GetSelectedRow(), 5);
}

TEST_F(Sheet, AChangeMadeElsewhereIsShownInTheSheet) {
  Select({u"pbHello"});
  // An undoable change from outside the panel: the node's handler hears the
  // document change and refreshes the value cell.
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  PropertyValue change;
  change.target = Named(u"pbHello");
  change.name = u"caption";
  change.value = u"Changed";
  changes->AddTail(change);
  // The change goes through the undoable action and never touches the panel, so the new cell text
  // can only come from the panel hearing about it.
  PerformAction(DT_NEW Action_ChangeValues(changes));
  DispatchQueuedEvents();
  EXPECT_EQ(Cell(RowOf(u"caption"), 1), "Changed");
}

// The colour dialog answered as a user would: a colour, or cancelled.
struct ColorAnswer {
  bool confirm = true;
  plat::Color color = 0;
  // The colour the dialog was opened with, recorded so that a test can check it.
  plat::Color initial = 0;
  int asked = 0;
  // A static function, with the answer object passed through context. Any request that is not for
  // a colour is left alone; for a colour, the return value is the user's choice, where false means
  // cancelled.
  static bool Hook(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
    auto* self = static_cast<ColorAnswer*>(context);
    if (kind != plat::DialogKind::Color)
      return false;
    ++self->asked;
    self->initial = *static_cast<const plat::Color*>(request);
    // The colour is filled in even when the user cancels, so a caller that ignored the return
    // value would write it and be noticed.
    answer->color = self->color;
    return self->confirm;
  }
};

TEST_F(Sheet, AColourLinkOpensTheColourDialogOnTheValueAndWritesTheChosenColour) {
  Attr(u"pbHello", u"bkColor", u"#102030");
  Attr(u"pbBye", u"bkColor", u"#102030");
  Select({u"pbHello", u"pbBye"});
  ColorAnswer answer;
  // The hook keeps a pointer to a local, so it has to be cleared before this test returns.
  plat::SetDialogHook(&ColorAnswer::Hook, &answer);
  auto click = [&](int32_t row) { ReportCellClick(grid.Get(), row, 1, true); };
  // Cancelled: nothing written.
  answer.confirm = false;
  click(RowOf(u"bkColor"));
  EXPECT_EQ(answer.asked, 1);
  // Both nodes hold the same colour, so the dialog opens on that colour.
  EXPECT_EQ(Utf8(FormatColor(answer.initial)), "#102030");
  EXPECT_FALSE(CanUndo());
  answer.confirm = true;
  answer.color = ParseColor(u"#a0b0c0");
  click(RowOf(u"bkColor"));
  plat::SetDialogHook(nullptr, nullptr);
  EXPECT_EQ(Attr(u"pbHello", u"bkColor"), "#a0b0c0");
  EXPECT_EQ(Attr(u"pbBye", u"bkColor"), "#a0b0c0");
  EXPECT_EQ(Cell(RowOf(u"bkColor"), 1), "#a0b0c0");
  // One chosen colour for two nodes is one undo step; the colours set at the start left none, so
  // nothing remains after it.
  ASSERT_TRUE(UndoAction());
  EXPECT_FALSE(CanUndo());
  EXPECT_EQ(Attr(u"pbBye", u"bkColor"), "#102030");
}

TEST_F(Sheet, InADebugModeTheSheetTakesNoInput) {
  Select({u"pbHello"});
  const struct {
    const char16_t* mode;
    bool enabled;
  } modes[] = {{u"Debug", false}, {u"Design", true}};
  // Debug comes first so that the Design case shows the grid being enabled again, not merely never
  // disabled.
  for (const auto& m : modes) {
    SwitchPanelMode(m.mode, u"ui-PushButton", String());
    // The panel learns of the new mode through this event, so it is fired and delivered before the
    // grid is checked.
    studio->Events().FireEvent(u"ModeChange", Var(), 0, false);
    DispatchQueuedEvents();
    EXPECT_EQ(grid->IsEnabled(), m.enabled) << Utf8(String(m.mode));
    if (!m.enabled) {
      // A click on a tick of the disabled sheet changes nothing.
      plat::Rect cell = grid->GetCellRect(RowOf(u"isFlat"), 1, false, true);
      // The click goes in at the middle of the cell through the grid's own mouse handling, because
      // ToggleTick would not show whether a disabled grid ignores the mouse.
      grid->ButtonDown(false, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, 0);
      DispatchQueuedEvents();
      EXPECT_FALSE(Has(u"pbHello", u"isFlat"));
    }
  }
}

// The file dialog answered as a user would: a file, or cancelled.
struct FileAnswer {
  // The path the dialog was opened with, and the one it hands back.
  std::u16string start, chosen;
  bool confirm = true;
  // Works like the colour hook: other kinds of dialog are not answered, and the chosen path is
  // supplied even when the answer is to cancel.
  static bool Hook(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
    auto* self = static_cast<FileAnswer*>(context);
    if (kind != plat::DialogKind::File)
      return false;
    self->start = static_cast<const plat::FileDialogRequest*>(request)->path;
    answer->paths = {self->chosen};
    return self->confirm;
  }
};

TEST_F(Sheet, APathLinkOpensTheFileDialogOnTheExpandedPathAndWritesTheChosenFile) {
  Select({u"greetDb"});
  int32_t row = RowOf(u"path");
  ASSERT_GT(row, 0);
  EXPECT_EQ(Cell(row, 4), "path");
  FileAnswer answer;
  answer.chosen = u"/srv/data/other.kvd";
  plat::SetDialogHook(&FileAnswer::Hook, &answer);
  auto click = [&] { ReportCellClick(grid.Get(), row, 1, true); };
  answer.confirm = false;
  click();
  // After a cancel the attribute keeps its macro text; expanding the path for the dialog must not
  // leak back into the document.
  EXPECT_EQ(Attr(u"greetDb", u"path"), "{appdir}greet.kvd");
  // The dialog starts at the file the macros name, in the document's folder.
  std::string start = Utf8(String(answer.start.c_str()));
  EXPECT_EQ(start.find('{'), std::string::npos) << start;
  EXPECT_NE(start.find("greet.kvd"), std::string::npos) << start;
  answer.confirm = true;
  click();
  plat::SetDialogHook(nullptr, nullptr);
  // The chosen path is stored as the dialog gave it.
  EXPECT_EQ(Attr(u"greetDb", u"path"), "/srv/data/other.kvd");
}

TEST_F(Sheet, TheDefaultFontComesFromTheNearestForm) {
  const struct {
    const char16_t* node;
    const char* font;
  } cases[] = {
      {u"pbHello", "Arial;10pt;bold"},
      {u"frmMain", "Arial;10pt;bold"},
      {u"pbOther", "Tahoma;9pt"},
      {u"tmrLoose", ""},
  };
  // A button takes the font of the form it is on and a form gives its own, so frmMain and its
  // button agree while pbOther gets that of another form. With no form to ask, as for tmrLoose,
  // the result is empty.
  for (const auto& c : cases) {
    Select({c.node});
    EXPECT_EQ(Utf8(panel->GetDefaultFont()), c.font) << Utf8(String(c.node));
  }
}

TEST_F(Sheet, AReferenceOffersTheApplicationsNodesOfItsTypeOrTheConstantsOfItsEnumerationSorted) {
  const struct {
    std::initializer_list<const char16_t*> nodes;
    const char16_t* property;
    bool shown;
    const char* type;
    std::vector<std::string> captions;
  } cases[] = {
      {{u"Greet"}, u"defaultForm", true, "ui-Form", {"frmMain", "frmOther"}},
      {{u"Greet"}, u"defaultDatabase", true, "db-Database", {"greetDb"}},
      {{u"chkAgree"}, u"align", true, "ui-CheckBoxAlign", {"left", "right"}},
      {{u"pbHello"}, u"image", true, "rsc-Image", {}},
      // A check box and a form both have "align", of different types.
      {{u"chkAgree", u"frmOther"}, u"align", false, "", {}},
  };
  // The return value tells whether the property has one type to offer, not whether there are
  // entries: the image reference gives true with an empty list. Where the selected nodes disagree
  // on the type, the result is false and both outputs stay empty.
  for (const auto& c : cases) {
    Select(c.nodes);
    int32_t row = RowOf(c.property);
    ASSERT_GT(row, 0) << Utf8(String(c.property));
    String type;
    std::vector<ChoiceEntry> entries;
    EXPECT_EQ(panel->GetReferenceChoices(row, type, entries), c.shown) << Utf8(String(c.property));
    EXPECT_EQ(Utf8(type), c.type);
    std::vector<std::string> captions;
    for (const ChoiceEntry& e : entries)
      captions.push_back(Utf8(e.caption));
    EXPECT_EQ(captions, c.captions) << Utf8(String(c.property));
  }
}

TEST_F(Sheet, TheChoicePopupIsAtLeastAsWideAsTheValueColumnAndScrollsPast400Pixels) {
  Select({u"pbHello"});
  // The value column's width is the least width of the popup, so it is read before any popup is
  // made.
  const int32_t column = grid->Col(1)->width;
  // Reads a property by name as text, which shows sizes with their unit, such as "400px", and an
  // unset one as empty.
  auto property = [](Element* e, const char16_t* name) {
    return Utf8(static_cast<DispatchObject*>(e)->GetPropertyString(name));
  };
  // Short captions: the value column's width; the reset entry first.
  std::vector<ChoiceEntry> few = {{u"b", u"rb", u"tip b"}, {u"a", u"ra", String()}};
  Ref<Form> popup = panel->MakeChoicePopup(few, u"(none)");
  EXPECT_EQ(property(popup.Get(), u"width"), std::to_string(column) + "px");
  // A short list sets no height, so the 400 pixel limit does not apply to it.
  EXPECT_EQ(property(popup.Get(), u"height"), "");
  Element* list = popup->GetChildContainer();
  // Two entries and the reset button make three. The entries keep the order given, b before a, so
  // sorting is left to the caller.
  ASSERT_EQ(list->GetChildCount(), 3);
  const struct {
    const char* caption;
    const char* result;
    const char* tooltip;
  } buttons[] = {{"(none)", "___default___", "Resets the value such that a default value will be used"},
                 {"b", "rb", "tip b"},
                 {"a", "ra", ""}};
  for (int32_t i = 0; i < 3; ++i) {
    Element* button = list->GetChild(i);
    EXPECT_TRUE(button->IsKindOf(u"PushButton"));
    EXPECT_EQ(property(button, u"caption"), buttons[i].caption);
    EXPECT_EQ(property(button, u"formResult"), buttons[i].result);
    EXPECT_EQ(property(button, u"tooltipText"), buttons[i].tooltip);
    EXPECT_EQ(property(button, u"width"), "100%");
  }
  // A long caption widens it by 5 pixels past its text; many entries stop
  // it at 400 pixels, scrolling.
  String wide;
  wide.Fill(u'W', 120);
  std::vector<ChoiceEntry> many(60, ChoiceEntry{u"entry", u"entry", String()});
  many.push_back(ChoiceEntry{wide, wide, String()});
  popup = panel->MakeChoicePopup(many, String());
  int32_t measured = static_cast<Window*>(popup.Get())->MeasureText(&wide, nullptr, -1, false, false).Width();
  // Makes sure that the long caption, not the column, decides the width; otherwise the next check
  // would prove nothing.
  ASSERT_GT(measured + 5, column);
  EXPECT_EQ(property(popup.Get(), u"width"), std::to_string(measured + 5) + "px");
  EXPECT_EQ(property(popup.Get(), u"height"), "400px");
  // Sixty short entries and the wide one make 61: with an empty reset caption no reset button is
  // added.
  EXPECT_EQ(popup->GetChildContainer()->GetChildCount(), 61);
}

TEST_F(Sheet, APageOffersThePagesOfTheSelectedForm) {
  Ref<FiltersPanel> filters = MakeFiltersPanel();
  const struct {
    const char16_t* node;
    std::vector<std::string> pages;
  } cases[] = {{u"pbHello", {"A", "b", "c"}}, {u"pbOther", {}}};
  for (const auto& c : cases) {
    Select({c.node});
    // The filters panel is refreshed with the same selection before the choices are read, so that
    // both panels stand on the same form.
    filters->Refresh(Selection({c.node}).Get());
    EXPECT_EQ(Cell(RowOf(u"page"), 4), "formpage");
    std::vector<std::string> pages;
    for (const ChoiceEntry& e : panel->GetPageChoices())
      pages.push_back(Utf8(e.caption));
    EXPECT_EQ(pages, c.pages) << Utf8(String(c.node));
  }
  // The last node, pbOther, has no pages, so the popup is made from an empty list and the reset
  // entry is its first button.
  Ref<Form> popup = panel->MakeChoicePopup(panel->GetPageChoices(), u"(all)");
  EXPECT_EQ(Utf8(popup->GetChildContainer()->GetChild(0)->GetCaption()), "(all)");
}

TEST(TreeLabels, LongTextsAreCutAfter30UnitsWithoutSplittingASurrogatePair) {
  // The literal before the "b" is split on purpose: b is a hex digit, and written in one piece it
  // would become part of the escape \xDE00.
  const struct {
    std::u16string text;
    std::u16string label;
  } cases[] = {
      {std::u16string(30, u'a'), std::u16string(30, u'a')},
      {std::u16string(31, u'a'), std::u16string(30, u'a') + u"..."},
      {std::u16string(28, u'a') + u"\xD83D\xDE00", std::u16string(28, u'a') + u"\xD83D\xDE00"},
      {std::u16string(29, u'a') + u"\xD83D\xDE00", std::u16string(29, u'a') + u"..."},
      {std::u16string(28, u'a') + u"\xD83D\xDE00" u"b", std::u16string(28, u'a') + u"\xD83D\xDE00..."},
  };
  // The limit counts UTF-16 units. 28 letters and a pair are exactly 30 and stay whole; 29 letters
  // and a pair are 31, and a cut at 30 would halve the pair, so it falls back to 29. With 28
  // letters, a pair and a "b", the cut at 30 falls just behind the pair.
  for (const auto& c : cases)
    EXPECT_EQ(CutTreeText(String(c.text.c_str())), String(c.label.c_str())) << Utf8(String(c.text.c_str()));
}

TEST(ChoiceEntries, SortByCaptionIgnoringCaseWithLaterTwinsAfterTheOrderedOnes) {
  std::vector<ChoiceEntry> entries;
  for (const char16_t* caption : {u"beta", u"Alpha", u"gamma", u"ALPHA", u"Beta", u"delta"})
    entries.push_back(ChoiceEntry{caption, caption, String()});
  SortEntriesByCaption(entries);
  std::vector<std::string> order;
  for (const ChoiceEntry& e : entries)
    order.push_back(Utf8(e.caption));
  // Of captions equal but for case only the first takes part in the order: Alpha, beta, delta,
  // gamma. The later twins ALPHA and Beta follow at the end in the order they came.
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "beta", "delta", "gamma", "ALPHA", "Beta"}));
}

TEST(QualifiedNames, SplitAtTheFirstDot) {
  const struct {
    const char16_t* text;
    const char* category;
    const char* name;
  } cases[] = {{u"caption", "", "caption"}, {u"Custom.tag", "Custom", "tag"}, {u"a.b.c", "a", "b.c"}, {u"", "", ""}};
  // Text without a dot is all name and has an empty category; in "a.b.c" only the first dot
  // counts, so the name keeps the second one.
  for (const auto& c : cases) {
    String category, name;
    SplitQualifiedName(c.text, category, name);
    EXPECT_EQ(Utf8(category), c.category);
    EXPECT_EQ(Utf8(name), c.name);
  }
}

namespace {

// A value still being typed in the sheet when the user saves, runs or
// builds (each saves first) is in what is written, and the cell edit ends.
TEST_F(Sheet, AValueStillBeingTypedIsInWhatASaveWrites) {
  ASSERT_TRUE(SaveAndReload());  // the application has its file
  Select({u"pbHello"});
  int32_t row = RowOf(u"caption");
  ASSERT_GT(row, 0);
  grid->StartCellEdit(row, 1);
  ASSERT_TRUE(grid->IsEditing());
  grid->GetEntryField()->SetText(String(u"Typed, not yet entered"));
  // SetText stands in for the keystrokes, and the change notice is then passed to the entry field
  // by hand, as the edit control would send it.
  grid->GetEntryField()->OnCommand(plat::EN_CHANGE);
  // No Enter is sent and the edit is not ended first: the save itself has to take the pending text
  // in.
  ASSERT_TRUE(studio->SaveApplicationAt(0, false, true));
  EXPECT_FALSE(grid->IsEditing());
  EXPECT_EQ(Attr(u"pbHello", u"caption"), "Typed, not yet entered");
  // The text is read back from a freshly loaded document, because the open one would show the
  // value even if it had been written after the save.
  reloaded = Document::Create();
  ASSERT_TRUE(reloaded->Load(String::FromUtf8((folder + "/saved.mvx").c_str())));
  EXPECT_EQ(Saved(u"pbHello", u"caption"), "Typed, not yet entered");
}

}  // namespace
