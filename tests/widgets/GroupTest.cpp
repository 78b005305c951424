// A group's side words, the insets and collapsed heights it gives the
// layout, and the accordion of radio groups, on a headless form.
#include <gtest/gtest.h>

#include "FormFixture.h"
#include "widgets/DT_UI_Group_Win32.h"

using namespace formtest;

namespace {

class Groups : public FormsTest {
protected:
  Ref<Group> Add(Element* parent, int32_t type, const char16_t* caption, uint32_t sides) {
    Ref<Group> g(DT_NEW Group());
    g->SetEdgeType(type);
    g->SetSides(sides);
    if (caption)
      g->SetCaption(String(caption));
    g->Width().SetPixels(100);
    parent->GetChildContainer()->ChildInsert(g.Get(), nullptr, true);
    return g;
  }
};

}  // namespace

TEST(GroupWords, SideWordsGiveSidesToggleCollapsedAndCloseButton) {
  const struct {
    const char16_t* word;
    uint32_t bits;
  } cases[] = {
      {u"", 0x0F},
      {u"all|collapsable", 0x1F},
      {u"top|collapsed", 0x22},
      {u" Left | BOTTOM ", 0x09},
      {u"all|closeButton", 0x4F},
      {u"nothing", 0x00},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseEdgeSides(String(c.word)), c.bits) << String(c.word).ToUtf8().GetChars();
  EXPECT_EQ(EdgeTypeFromName(String(u"RoundedSmallShaded")), GroupEdgeRoundedSmallShaded);
  EXPECT_EQ(EdgeTypeFromName(String(u"none")), GroupEdgeNone);
  EXPECT_EQ(EdgeTypeName(42).Length(), 0);
}

// Insets by edge type (left, right, top with and without a caption,
// bottom; -1: none given) and the collapsed height (h: the font height).
TEST_F(Groups, InsetsAndCollapsedHeightsFollowTheEdgeType) {
  Ref<CommonForm> form = MakeForm(400, 300);
  const struct {
    int32_t type;
    int32_t left, right;
    int32_t topCaption;  // in addition to h
    int32_t topPlain;    // -1: none; -2: h + 2
    int32_t bottom;
    int32_t collapsed;  // in addition to h; -1: 0 without a caption
  } cases[] = {
      {GroupEdgeNone, -1, -1, 1, -1, -1, -1},    {GroupEdgeEtched, 1, 1, 1, 1, 1, 0},
      {GroupEdgeRounded, 1, 1, 1, 1, 1, 0},      {GroupEdgeShaded, 0, 0, 2, -2, 0, 0},
      {GroupEdgeShadeBox, 1, 3, 2, -2, 3, 4},    {GroupEdgeRoundedSmallShaded, 1, 3, 1, 1, 3, 0},
      {GroupEdgeSolid, 1, 1, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge type " << c.type);
    Ref<Group> captioned = Add(form.Get(), c.type, u"Caption", 0x2F);
    Ref<Group> plain = Add(form.Get(), c.type, nullptr, 0x2F);
    const int32_t h = captioned->FontHeight();
    double v = 0;
    EXPECT_EQ(captioned->GetExtraLeftInset(v) ? int32_t(v) : -1, c.left);
    EXPECT_EQ(captioned->GetExtraRightInset(v) ? int32_t(v) : -1, c.right);
    EXPECT_EQ(captioned->GetExtraBottomInset(v) ? int32_t(v) : -1, c.bottom);
    ASSERT_TRUE(captioned->GetExtraTopInset(v));
    EXPECT_EQ(int32_t(v), h + c.topCaption);
    const int32_t plainTop = plain->GetExtraTopInset(v) ? int32_t(v) : -1;
    EXPECT_EQ(plainTop, c.topPlain == -2 ? h + 2 : c.topPlain);
    ASSERT_TRUE(captioned->GetNaturalHeight(v, 0));
    EXPECT_EQ(int32_t(v), h + std::max(0, c.collapsed));
    ASSERT_TRUE(plain->GetNaturalHeight(v, 0));
    EXPECT_EQ(int32_t(v), c.collapsed == -1 ? 0 : h + c.collapsed);
    plain->SetSides(0x0F);
    EXPECT_FALSE(plain->GetNaturalHeight(v, 0)) << "an expanded group gives no natural height";
  }
}

// Expanding one group of a radio group (any letter case) collapses the
// others, but not a group nested inside a matching one.
TEST_F(Groups, TheAccordionCollapsesTheOthersButNotIntoNestedGroups) {
  Ref<CommonForm> form = MakeForm(400, 300);
  Ref<Group> a = Add(form.Get(), GroupEdgeRounded, u"A", 0x1F | GroupCollapsed);
  Ref<Group> b = Add(form.Get(), GroupEdgeRounded, u"B", 0x1F);
  Ref<Group> nested = Add(b.Get(), GroupEdgeRounded, u"N", 0x1F);
  Ref<Group> other = Add(form.Get(), GroupEdgeRounded, u"O", 0x1F);
  a->SetRadioGroup(String(u"A"));
  b->SetRadioGroup(String(u"a"));
  nested->SetRadioGroup(String(u"A"));
  other->SetRadioGroup(String(u"other"));
  Open(form.Get());
  ExpandInRadioGroup(form.Get(), String(u"A"), a.Get());
  EXPECT_FALSE(a->IsCollapsed());
  EXPECT_TRUE(b->IsCollapsed());
  EXPECT_FALSE(nested->IsCollapsed());
  EXPECT_FALSE(other->IsCollapsed());
}

// Only a shadebox group flashes; another returns at once.
TEST_F(Groups, AFlashOnAGroupThatIsNoShadeboxReturnsAtOnce) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<Group> g = Add(form.Get(), GroupEdgeRounded, u"G", 0x0F);
  Open(form.Get());
  g->Flash();
  EXPECT_EQ(g->GetFlashLevel(), 0);
  EXPECT_FALSE(Window::IsCaptureActive());
}

// The tab font is the group font one point smaller, same face.
TEST_F(Groups, TheTabFontIsOnePointSmaller) {
  Ref<CommonForm> form = MakeForm(200, 100);
  Ref<Group> g = Add(form.Get(), GroupEdgeShadeBox, u"G", 0x0F);
  g->SetFontSpec(FontValue::FromSpec(String(u"DejaVu Sans;10pt")));
  Open(form.Get());
  Font* tab = g->GetTabFont();
  ASSERT_TRUE(tab);
  EXPECT_EQ(Utf8(tab->GetFace()), "DejaVu Sans");
  EXPECT_EQ(Utf8(tab->GetSize()), "9pt");
}
