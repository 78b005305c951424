// Splitter bars on a headless display: where the bars are, which children a
// drag resizes and by how much, what units they get, the limits of the bar,
// nested containers, and the pixels of raised bars.
#include "FormFixture.h"

#include "ui/DT_UI_ParentWindow.h"
#include "ui/DT_UI_Window_Split.h"

#include "platform/ui/Input.h"

using namespace formtest;

namespace {

struct Pane {
  Ref<ParentWindow> window;
  std::vector<Ref<Element>> children;
  ClientWindow* Client() const { return window->GetClient(); }
};

// A parent window of the given width whose children flow in a row (or a
// column), with a splitter of the given style and no padding.
Ref<ParentWindow> MakePane(const char16_t* width, const char16_t* height, bool row, const char16_t* style) {
  // Sizes are given as text, and a bare number means pixels: "100" reads back as "100px". The
  // width and height must be set to suit the test before the form is opened, because the drags
  // work on the sizes laid out then.
  Ref<ParentWindow> pane(DT_NEW ParentWindow());
  pane->Width().Parse(String(width));
  pane->Height().Parse(String(height));
  pane->InitFromAttributes(nullptr, nullptr);
  // The alignment decides the flow: "top" sets the children side by side in a row, "left" stacks
  // them in a column.
  pane->ApplyChildAlign(String(row ? u"top" : u"left"));
  pane->ApplySplitterStyle(String(style));
  return pane;
}

// The size goes along the flow and the other direction gets a fixed 40 pixels, so `row` has to
// match the flow of the parent. A test that needs another cross size parses it again before the
// form opens.
Ref<Tile> AddChild(Element* parent, const char16_t* name, const char16_t* size, bool row, bool sizable = true) {
  Ref<Tile> t(DT_NEW Tile(name, 0x00FF00, false));
  (row ? t->Width() : t->Height()).Parse(String(size));
  (row ? t->Height() : t->Width()).Parse(String(u"40"));
  // Without this flag a child neither gives nor takes pixels in a drag; one test leaves it out on
  // purpose.
  if (sizable)
    t->SetElementFlags(ElementSplitSizable, 0);
  parent->ChildInsert(t.Get(), nullptr, true);
  return t;
}

// The size as laid out, in whole pixels. It can differ from the stored unit: a child of "100%" may
// measure 262.
int32_t Extent(Element* e, bool row) {
  plat::Rect r;
  e->GetRect(r);
  return row ? r.Width() : r.Height();
}

// The size as stored in the element, with its unit. Checked beside Extent, it shows whether a drag
// rewrote the unit or only the layout changed.
std::string UnitText(Element* e, bool row) { return Utf8((row ? e->Width() : e->Height()).Format(true)); }

}  // namespace

// Drag calls the client window's split methods itself, in the order hit test, begin, steps, end,
// without pointer messages. The form must be open first, since the bar is located from the
// children's laid-out places.
class Splitters : public FormsTest {
protected:
  // Drags the bar after `before` by `by` pixels along the flow in one step.
  void Drag(ParentWindow* pane, Element* before, int32_t by, int32_t steps = 1) {
    ClientWindow* c = pane->GetClient();
    plat::Rect client;
    c->GetClientRect(client);
    SplitHit hit;
    plat::Rect bar;
    // A bar lies between two neighbours, so the last child has none after it and the loop stops
    // one short. If `before` is not followed by a child, no bar is assigned and the check below
    // ends the helper.
    for (int32_t i = 0; i + 1 < c->GetChildCount(); ++i)
      if (c->GetChild(i) == before)
        bar = c->GetSplitterRect(c->GetChild(i), c->GetChild(i + 1), client);
    ASSERT_FALSE(bar.IsEmpty());
    const bool row = c->FlowsInRow();
    // The middle of the bar is pressed, so the hit does not depend on the bar's width or on the
    // direction of the flow.
    plat::Point press{bar.left + bar.Width() / 2, bar.top + bar.Height() / 2};
    ASSERT_TRUE(c->SplitHitTest(press, client, hit));
    ASSERT_EQ(hit.before, before);
    SplitDragState drag;
    ASSERT_TRUE(c->SplitDragBegin(drag, hit, client));
    // The child before the bar carries the splitting state from begin to end, which is why it is
    // checked here and again after SplitDragEnd.
    EXPECT_TRUE(static_cast<Window*>(before)->GetState() & WindowStateSplitting);
    for (int32_t s = 1; s <= steps; ++s) {
      // Each step gives the whole distance from the press, not the distance since the last step:
      // 30 pixels in three steps are 10, 20 and 30. The last step is exactly `by`, whatever the
      // division cut off earlier.
      const int32_t moved = by * s / steps;
      c->SplitDragStep(drag, row ? plat::Point{press.x + moved, press.y} : plat::Point{press.x, press.y + moved});
    }
    c->SplitDragEnd(drag);
    EXPECT_FALSE(static_cast<Window*>(before)->GetState() & WindowStateSplitting);
  }
};

// One row per drag: the children's sizes before the drag, the bar dragged,
// and the sizes and units after it.
TEST_F(Splitters, ADragShrinksTheSideTheBarMovesIntoNearestFirstAndGrowsTheOtherByWhatWasTaken) {
  // With sizes 100, 20, 200 and the first bar moved 50 right, the middle child gives its 20 and
  // the last the other 30, so the first grows to 150. Moving the second bar 150 left finds only 20
  // + 100 to take, so the last child grows by 120, not 150. In the percentage row, 400 less the
  // 8-pixel bar less 130 leaves 262 for the child that stays at 100%.
  struct Case {
    const char* what;
    std::vector<const char16_t*> sizes;
    int32_t bar;  // the bar after this child
    int32_t by;
    int32_t steps;
    std::vector<int32_t> after;
    std::vector<std::string> units;
  } cases[] = {
      {"two children, 30 right", {u"100", u"200"}, 0, 30, 1, {130, 170}, {"130px", "170px"}},
      {"two children, 30 right in three steps", {u"100", u"200"}, 0, 30, 3, {130, 170}, {"130px", "170px"}},
      {"two children, 40 left", {u"100", u"200"}, 0, -40, 1, {60, 240}, {"60px", "240px"}},
      {"three children, first bar 50 right", {u"100", u"20", u"200"}, 0, 50, 1, {150, 0, 170},
       {"150px", "0px", "170px"}},
      {"three children, second bar 150 left", {u"100", u"20", u"200"}, 1, -150, 1, {0, 0, 320},
       {"0px", "0px", "320px"}},
      {"one percentage keeps its unit", {u"100", u"100%"}, 0, 30, 1, {130, 262}, {"130px", "100%"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each row gets a new form and pane, because a drag rewrites the children's stored sizes.
    Ref<CommonForm> form = MakeForm(500, 300);
    Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
    form->ChildInsert(pane.Get(), nullptr, true);
    std::vector<Ref<Tile>> kids;
    for (const char16_t* s : k.sizes)
      kids.push_back(AddChild(pane.Get(), u"kid", s, true));
    Open(form.Get());
    Drag(pane.Get(), kids[size_t(k.bar)].Get(), k.by, k.steps);
    for (size_t i = 0; i < kids.size(); ++i) {
      EXPECT_EQ(Extent(kids[i].Get(), true), k.after[i]) << "child " << i;
      EXPECT_EQ(UnitText(kids[i].Get(), true), k.units[i]) << "child " << i;
    }
  }
}

TEST_F(Splitters, TwoPercentagesAreRewrittenAsPercentagesOfTheSpaceThatGiveTheNewSizes) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> a = AddChild(pane.Get(), u"a", u"30%", true), b = AddChild(pane.Get(), u"b", u"70%", true);
  Open(form.Get());
  // 392 pixels are shared after the 8-pixel bar: 117.6 and 274.4.
  EXPECT_EQ(Extent(a.Get(), true), 117);
  EXPECT_EQ(Extent(b.Get(), true), 274);
  Drag(pane.Get(), a.Get(), 30);
  EXPECT_EQ(a->Width().GetKind(), UnitPercent);
  EXPECT_EQ(b->Width().GetKind(), UnitPercent);
  // The new share comes from the exact size, 117.6 + 30 = 147.6, or about 37.65%. Starting from
  // the truncated 117 would give 147 / 392 = 37.5% and fail this tolerance.
  EXPECT_NEAR(a->Width().GetNumber(), 100 * 147.6 / 392, 1e-9);
  EXPECT_NEAR(b->Width().GetNumber(), 100 * 244.4 / 392, 1e-9);
  EXPECT_EQ(Extent(a.Get(), true), 147);
  EXPECT_EQ(Extent(b.Get(), true), 244);
}

TEST_F(Splitters, ANestedContainerOfTheSameFlowGivesFromItsChildNearestTheBar) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> left = AddChild(pane.Get(), u"left", u"100", true);
  Ref<ParentWindow> inner = MakePane(u"200", u"60", true, u"none");
  // The container needs the flag as well as its children, since it is itself the child next to the
  // outer bar.
  inner->SetElementFlags(ElementSplitSizable, 0);
  pane->ChildInsert(inner.Get(), nullptr, true);
  Ref<Tile> near = AddChild(inner.Get(), u"near", u"80", true), far = AddChild(inner.Get(), u"far", u"120", true);
  Open(form.Get());
  // The inner pane shrinks from 200 to 170, and `near`, which touches the bar, gives all 30
  // pixels: 80 becomes 50 while `far` keeps its 120.
  Drag(pane.Get(), left.Get(), 30);
  EXPECT_EQ(Extent(left.Get(), true), 130);
  EXPECT_EQ(Extent(inner.Get(), true), 170);
  EXPECT_EQ(UnitText(near.Get(), true), "50px");
  EXPECT_EQ(UnitText(far.Get(), true), "120px");
  // Dragged back past the start, the inner child nearest the bar (now the
  // far one, from the other side) grows first.
  Drag(pane.Get(), left.Get(), -60);
  EXPECT_EQ(Extent(left.Get(), true), 70);
  // The 60 pixels taken from `left` all go to `near`, 50 + 60 = 110.
  EXPECT_EQ(UnitText(near.Get(), true), "110px");
  EXPECT_EQ(UnitText(far.Get(), true), "120px");
}

TEST_F(Splitters, ANestedContainerOfTheOtherFlowChangesEveryChildByTheSameAmount) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"120", true, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> left = AddChild(pane.Get(), u"left", u"100", true);
  Ref<ParentWindow> inner = MakePane(u"200", u"100", false, u"none");
  inner->SetElementFlags(ElementSplitSizable, 0);
  pane->ChildInsert(inner.Get(), nullptr, true);
  // The column's children: their widths change, along the outer flow.
  Ref<Tile> top = AddChild(inner.Get(), u"top", u"30", false), bottom = AddChild(inner.Get(), u"bottom", u"30", false);
  // AddChild gave both tiles a width of 40. These widths differ so that the test can tell an equal
  // change from an equal result.
  top->Width().Parse(String(u"200"));
  bottom->Width().Parse(String(u"150"));
  Open(form.Get());
  Drag(pane.Get(), left.Get(), 30);
  EXPECT_EQ(Extent(left.Get(), true), 130);
  EXPECT_EQ(Extent(inner.Get(), true), 170);
  // Stacked children all border the bar, so the 30 pixels are not shared out: each loses the full
  // 30, 200 to 170 and 150 to 120.
  EXPECT_EQ(UnitText(top.Get(), true), "170px");
  EXPECT_EQ(UnitText(bottom.Get(), true), "120px");
}

TEST_F(Splitters, ADragWithAChildThatIsNotSplitSizableChangesNoSize) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> a = AddChild(pane.Get(), u"a", u"100", true), b = AddChild(pane.Get(), u"b", u"200", true, false);
  Open(form.Get());
  // The drag still begins and ends normally, as the checks in Drag require. But `b` cannot give
  // any pixels, so `a` has nothing to grow by.
  Drag(pane.Get(), a.Get(), 30);
  EXPECT_EQ(UnitText(a.Get(), true), "100px");
  EXPECT_EQ(UnitText(b.Get(), true), "200px");
}

TEST_F(Splitters, TheBarStaysInsideTheContainerWhileTheSizesFollowThePointerDownToZero) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  Ref<Tile> a = AddChild(pane.Get(), u"a", u"100", true), b = AddChild(pane.Get(), u"b", u"200", true);
  Open(form.Get());
  ClientWindow* c = pane->GetClient();
  plat::Rect client;
  c->GetClientRect(client);
  SplitHit hit;
  ASSERT_TRUE(c->SplitHitTest(plat::Point{103, 10}, client, hit));
  SplitDragState drag;
  ASSERT_TRUE(c->SplitDragBegin(drag, hit, client));
  // The pointer goes far beyond the container. `a` can give only its 100 pixels, so `b` ends at
  // 300 and the bar stops at the left edge.
  c->SplitDragStep(drag, plat::Point{-500, 10});
  EXPECT_EQ(drag.bar.left, client.left);
  EXPECT_EQ(Extent(a.Get(), true), 0);
  EXPECT_EQ(Extent(b.Get(), true), 300);
  c->SplitDragStep(drag, plat::Point{2000, 10});
  // Here bar and sizes part: the bar goes on to the container's right edge, while `a` stops at
  // 300, the sum of both children. The same drag is still running, so a child that reached zero
  // can grow again.
  EXPECT_EQ(drag.bar.right, client.right);
  EXPECT_EQ(Extent(a.Get(), true), 300);
  EXPECT_EQ(Extent(b.Get(), true), 0);
  c->SplitDragEnd(drag);
}

TEST_F(Splitters, BarsAreFoundEdgesIncludedAndAStyleOfNoneLeavesTwicePaddingAndNoBar) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> flat = MakePane(u"400", u"100", true, u"flat");
  Ref<ParentWindow> none = MakePane(u"400", u"100", true, u"none");
  form->ChildInsert(flat.Get(), nullptr, true);
  form->ChildInsert(none.Get(), nullptr, true);
  Ref<Tile> a = AddChild(flat.Get(), u"a", u"100", true), b = AddChild(flat.Get(), u"b", u"100", true);
  Ref<Tile> c = AddChild(none.Get(), u"c", u"100", true), d = AddChild(none.Get(), u"d", u"100", true);
  none->MarginUnit(ParentWindow::Padding).SetPixels(3);
  // The flag set by script while the style stays none.
  none->GetClient()->SetElementFlags(ElementSplittable, 0);
  Open(form.Get());
  plat::Rect client;
  flat->GetClient()->GetClientRect(client);
  SplitHit hit;
  struct Probe {
    int32_t x;
    // The flat bar is 5 pixels wide after a child of 100, so it covers 100 to 104; the probes test
    // both end pixels and the ones just outside.
    bool hit;
  } probes[] = {{99, false}, {100, true}, {104, true}, {105, false}};
  for (const Probe& p : probes)
    EXPECT_EQ(flat->GetClient()->SplitHitTest(plat::Point{p.x, 50}, client, hit), p.hit) << p.x;
  // flat: 5 pixels; none: no bar, the gap is the padding twice.
  plat::Rect br;
  b->GetRect(br);
  EXPECT_EQ(br.left, 105);
  none->GetClient()->GetClientRect(client);
  plat::Rect dr;
  d->GetRect(dr);
  EXPECT_EQ(dr.left, 100 + 3 + 3);
  // The point lies in the gap just before `d`, where a bar would be. The style decides: the flag
  // alone does not make a bar that can be hit.
  EXPECT_FALSE(none->GetClient()->SplitHitTest(plat::Point{105, 10}, client, hit));
}

TEST_F(Splitters, TheSizeCursorShowsOverABarAndTheArrowComesBackOffIt) {
  Ref<CommonForm> form = MakeForm(500, 300);
  Ref<ParentWindow> pane = MakePane(u"400", u"100", true, u"raised");
  Ref<ParentWindow> column = MakePane(u"400", u"150", false, u"raised");
  form->ChildInsert(pane.Get(), nullptr, true);
  form->ChildInsert(column.Get(), nullptr, true);
  AddChild(pane.Get(), u"a", u"100", true);
  AddChild(pane.Get(), u"b", u"100", true);
  AddChild(column.Get(), u"c", u"50", false);
  AddChild(column.Get(), u"d", u"50", false);
  Open(form.Get());
  // 103 is inside the bar, which covers 100 to 107. The move has to be pumped before the cursor is
  // read, as the cursor changes only when the form handles it.
  plat::headless::MouseMove(Screen(form.Get(), 103, 10).x, Screen(form.Get(), 103, 10).y);
  Pump();
  EXPECT_EQ(plat::GetCursor(), plat::CursorSizeWE);
  // Both tiles and the bar end at 208, so this point is over the pane's empty part rather than
  // over a child.
  plat::headless::MouseMove(Screen(form.Get(), 300, 90).x, Screen(form.Get(), 300, 90).y);
  Pump();
  EXPECT_EQ(plat::GetCursor(), plat::CursorArrow);
  // The column below: its bar lies 50 pixels into it.
  plat::Rect cr;
  // The column's top is read from the layout, so the probe does not rely on where the form puts
  // the second pane. 53 pixels down is inside the bar at 50 to 57.
  column->GetRect(cr);
  plat::POINT s = Screen(form.Get(), 20, cr.top + 53);
  plat::headless::MouseMove(s.x, s.y);
  Pump();
  EXPECT_EQ(plat::GetCursor(), plat::CursorSizeNS);
}
