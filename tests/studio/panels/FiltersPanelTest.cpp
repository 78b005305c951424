// The page filters panel over greet.mvx: frmMain declares the pages "b|A",
// pbBye is on page c and txtNote on page b.
#include "PropsFixture.h"

#include "studio/tree/AP_Action.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/panels/AP_PropPanel.h"
#include "widgets/DT_UI_Grid_Win32.h"

using namespace propstest;

namespace {

class Filters : public PropsTest {
protected:
  void SetUp() override {
    PropsTest::SetUp();
    if (HasFatalFailure())
      return;
    panel = MakeFiltersPanel();
    grid = static_cast<Grid*>(Group()->FindElement(u"grdPageFilters").Get());
  }
  void TearDown() override {
    grid = nullptr;
    panel = nullptr;
    PropsTest::TearDown();
  }
  void Select(std::initializer_list<const char16_t*> names) { panel->Refresh(Selection(names).Get()); }
  // The rows as "name:tick".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int32_t r = 1; r < grid->GetRowCount(); ++r)
      out.push_back(Utf8(grid->GetCellText(r, 2)) + ":" + (TickReadsOn(grid->GetCellValue(r, 1)) ? "1" : "0"));
    return out;
  }
  // What a click on a row's tick reports.
  void Tick(int32_t row) {
    grid->ToggleTick(row, 1);
    ReportCellClick(grid.Get(), row, 1, false);
  }
  Ref<FiltersPanel> panel;
  Ref<Grid> grid;
};

}  // namespace

TEST_F(Filters, DeclaredPagesAndPagesOfElementsAreListedSortedWithTheShownOnesTicked) {
  Attr(u"frmMain", u"pageFilter", u" a |c");
  Select({u"pbHello"});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A:1", "b:0", "c:1"}));
  EXPECT_EQ(grid->GetSelectedRow(), 1);
  // The form itself, or several nodes of it, give the same form. Of page
  // names equal but for case the first one found is listed.
  Select({u"frmMain", u"txtNote"});
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(Filters, NodesOfTwoFormsOrOfNoFormListNothing) {
  const struct {
    std::initializer_list<const char16_t*> names;
  } cases[] = {{{u"pbHello", u"pbOther"}}, {{u"tmrLoose"}}, {{u"greetDb"}}, {{}}};
  for (const auto& c : cases) {
    Select({u"pbHello"});
    Select(c.names);
    EXPECT_EQ(Rows(), std::vector<std::string>{});
    EXPECT_EQ(panel->GetForm(), nullptr);
  }
}

TEST_F(Filters, TickingWritesTheShownPagesAndTheExclusiveModeKeepsOnlyTheTickedOne) {
  Select({u"pbHello"});
  Tick(1);
  Tick(3);
  EXPECT_EQ(Attr(u"frmMain", u"pageFilter"), "A|c");
  Var on;
  on.SetBool(true);
  Group()->FindElement(u"pbExcFilter")->SetValue(on);
  Tick(2);
  EXPECT_EQ(Attr(u"frmMain", u"pageFilter"), "b");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A:0", "b:1", "c:0"}));
  // Each change was one step.
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(Attr(u"frmMain", u"pageFilter"), "A|c");
}

TEST_F(Filters, AddingRenamingAndDeletingPagesAreOneUndoStepEach) {
  Select({u"pbHello"});
  EXPECT_TRUE(panel->AddPage(u"d"));
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A|d");
  // A page that is listed already, in any case, changes nothing.
  EXPECT_TRUE(panel->AddPage(u"C"));
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A|d");
  // Renaming in the grid rewrites the declared pages; elements keep theirs.
  Select({u"pbHello"});
  Var name;
  name.SetStringW(u"Beta");
  grid->SetCellValue(2, 2, name, true, true, true);
  DispatchQueuedEvents();
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "A|Beta|c|d");
  EXPECT_EQ(Attr(u"txtNote", u"Page"), "b");
  // Deleting the unused page d.
  grid->SelectCell(5, 2, 0, true);
  ASSERT_EQ(Utf8(grid->GetCellText(grid->GetSelectedRow(), 2)), "d");
  panel->DeletePage();
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "A|b|Beta|c");
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "A|Beta|c|d");
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A|d");
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Filters, APageInUseIsNotDeletedAndItsUsersAreListed) {
  Attr(u"pbHello", u"Page", u"C");
  Select({u"pbHello"});
  grid->SelectCell(3, 2, 0, true);
  panel->DeletePage();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Unable to remove page 'C' because it is in use by:\n\n"
            "pbHello (ui-PushButton)\npbBye (ui-PushButton)\n"
            "\n\nYou can delete this page after first changing the Page property for each of these elements.");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A:0", "b:0", "C:0"}));
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A");
  EXPECT_FALSE(CanUndo());
}

TEST_F(Filters, APageNameWithABarIsRefusedBecauseItWouldReadBackAsTwoPages) {
  Select({u"pbHello"});
  EXPECT_FALSE(panel->AddPage(u"a|b"));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A");
  Var name;
  name.SetStringW(u"x|y");
  grid->SetCellValue(1, 2, name, true, true, true);
  DispatchQueuedEvents();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(Attr(u"frmMain", u"PageFilterOptions"), "b|A");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A:0", "b:0", "c:0"}));
  EXPECT_FALSE(CanUndo());
}
