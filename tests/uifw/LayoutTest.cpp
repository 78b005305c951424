// The layout adjust engine on trees of test boxes, one table of trees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "ui/DT_UI_Adjust.h"
#include "ui/DT_UI_GDI.h"
#include "UiTestTypes.h"

namespace {

// Builds small trees of test boxes, runs the layout engine on them and compares the resulting
// rectangles, which are relative to the parent. Sizes and positions are given as unit texts; the
// engine turns them into variables that may wait for each other, solves them, and then writes the
// rectangles. The low flag byte sets the flow, as the cases show: 0x48 stacks children downwards,
// 0x88 stacks them from the bottom up, and 0x41 puts them side by side. A context passed to the
// run keeps the solved values for checks and for the text dump. The last tests ask elements and
// drawing contexts directly, without a layout run.
struct Tree {
  Ref<TestBox> root;
  std::vector<Ref<TestBox>> kids;

  // A container (not top-level) with n children set up by the caller.
  Tree(uint32_t flags, int n) {
    root = Ref<TestBox>(DT_NEW TestBox());
    // The second argument names the bits to replace, here the whole low byte. The cases pass 0
    // there to add a flag and keep the flow.
    root->SetElementFlags(flags, 0xFF);
    for (int i = 0; i < n; ++i) {
      Ref<TestBox> k(DT_NEW TestBox());
      root->ChildInsert(k.Get(), nullptr, false);
      kids.push_back(k);
    }
  }
  TestBox& K(int i) { return *kids[size_t(i)]; }
  // Pass a context to read solved values or dump them afterwards; without one only the rectangles
  // can be checked.
  void Run(AdjustContext* ctx = nullptr) { root->Adjust(ctx); }
};

// An empty text leaves that value automatic: the position then comes from the flow, and the size
// from the content or the natural size.
void Units(TestBox& b, const char16_t* x, const char16_t* y, const char16_t* w, const char16_t* h) {
  b.X().Parse(x);
  b.Y().Parse(y);
  b.Width().Parse(w);
  b.Height().Parse(h);
}

// The check both finishes the tree and runs it, so sizes, names and extra flags are set before its
// call to Run.
struct Case {
  const char* name;
  std::function<void(Tree&)> check;
  uint32_t flags;
  int children;
};

TEST(Layout, EdgeCasesOfTheEngine) {
  const Case cases[] = {
      {"forward column with padding 4", [](Tree& t) {
         // Padding goes between children only: 50 + 4 = 54, 54 + 60 + 4 = 118, and the end is 118
         // + 70 = 188 with nothing after the last child.
         t.root->padding = 4;
         Units(t.K(0), u"", u"", u"10", u"50");
         Units(t.K(1), u"", u"", u"10", u"60");
         Units(t.K(2), u"", u"", u"10", u"70");
         t.Run();
         EXPECT_EQ(t.K(0).rect.top, 0);
         EXPECT_EQ(t.K(1).rect.top, 54);
         EXPECT_EQ(t.K(2).rect.top, 118);
         EXPECT_EQ(t.root->rect.bottom, 188);
       }, 0x48, 3},
      {"backward column 300 high", [](Tree& t) {
         // The last child sits at the bottom: 300 - 70 = 230, then 230 - 4 - 60 = 166, then 166 -
         // 4 - 50 = 112. The fixed height is needed, as the positions are counted from it.
         t.root->padding = 4;
         t.root->Height().Parse(u"300");
         Units(t.K(0), u"", u"", u"10", u"50");
         Units(t.K(1), u"", u"", u"10", u"60");
         Units(t.K(2), u"", u"", u"10", u"70");
         t.Run();
         EXPECT_EQ(t.K(2).rect.top, 230);
         EXPECT_EQ(t.K(1).rect.top, 166);
         EXPECT_EQ(t.K(0).rect.top, 112);
       }, 0x88, 3},
      {"backward insets", [](Tree& t) {
         // In a backward flow the insets change sides: the left edge uses insets[2] and the bottom
         // uses insets[1]. In the forward wrap test further down, insets[0] is the left and
         // insets[1] the top.
         t.root->insets[0] = 5; t.root->insets[1] = 3; t.root->insets[2] = 20; t.root->insets[3] = 9;
         t.root->Height().Parse(u"300");
         Units(t.K(0), u"", u"", u"10", u"50");
         Units(t.K(1), u"", u"", u"10", u"60");
         t.Run();
         EXPECT_EQ(t.K(0).rect.left, 20);
         EXPECT_EQ(t.K(1).rect.left, 20);
         EXPECT_EQ(t.K(1).rect.bottom, 300 - 3);
       }, 0x88, 2},
      {"30 and 70 percent", [](Tree& t) {
         t.root->Width().Parse(u"200");
         Units(t.K(0), u"", u"", u"30%", u"10");
         Units(t.K(1), u"", u"", u"70%", u"10");
         t.Run();
         EXPECT_EQ(t.K(0).rect.right - t.K(0).rect.left, 60);
         EXPECT_EQ(t.K(1).rect.left, 60);
         EXPECT_EQ(t.K(1).rect.right - t.K(1).rect.left, 140);
       }, 0x41, 2},
      {"60 and 60 percent share a total of 120", [](Tree& t) {
         // When the percentages add up to more than 100 they are divided by their sum: 200 * 60 /
         // 120 = 100 each, so the row is filled exactly and doesn't overflow.
         t.root->Width().Parse(u"200");
         Units(t.K(0), u"", u"", u"60%", u"10");
         Units(t.K(1), u"", u"", u"60%", u"10");
         AdjustContext ctx;
         t.Run(&ctx);
         EXPECT_DOUBLE_EQ(ctx.Value(t.root.Get(), AdjustPercW), 120);
         EXPECT_EQ(t.K(0).rect.right - t.K(0).rect.left, 100);
         EXPECT_EQ(t.K(1).rect.right - t.K(1).rect.left, 100);
       }, 0x41, 2},
      {"a percentage beside 50 px shares what is left", [](Tree& t) {
         // Fixed sizes are taken off first: 200 - 50 leaves 150, and 40 percent of that is 60, not
         // 80.
         t.root->Width().Parse(u"200");
         Units(t.K(0), u"", u"", u"50", u"10");
         Units(t.K(1), u"", u"", u"40%", u"10");
         AdjustContext ctx;
         t.Run(&ctx);
         EXPECT_DOUBLE_EQ(ctx.Value(t.root.Get(), AdjustAvailW), 150);
         EXPECT_EQ(t.K(1).rect.right - t.K(1).rect.left, 60);
       }, 0x41, 2},
      {"wrap with padding 0", [](Tree& t) {
         // Two children take 80 of 100, and the third would reach 120, so it starts a new line.
         // That line begins below the tallest child of the first one, at 15, and ends at 15 + 10 =
         // 25.
         t.root->SetElementFlags(ElementWrap, 0);
         t.root->Width().Parse(u"100");
         Units(t.K(0), u"", u"", u"40", u"10");
         Units(t.K(1), u"", u"", u"40", u"15");
         Units(t.K(2), u"", u"", u"40", u"10");
         t.Run();
         EXPECT_EQ(t.K(0).rect.left, 0);
         EXPECT_EQ(t.K(1).rect.left, 40);
         EXPECT_EQ(t.K(1).rect.top, 0);
         EXPECT_EQ(t.K(2).rect.left, 0);
         EXPECT_EQ(t.K(2).rect.top, 15);
         EXPECT_EQ(t.root->rect.bottom, 25);
       }, 0x41, 3},
      {"wrap with padding 21", [](Tree& t) {
         t.root->SetElementFlags(ElementWrap, 0);
         // One pixel too many: 40 + 21 + 40 = 101. The padding separates lines as well, so the
         // second one starts at 10 + 21 = 31.
         t.root->padding = 21;
         t.root->Width().Parse(u"100");
         Units(t.K(0), u"", u"", u"40", u"10");
         Units(t.K(1), u"", u"", u"40", u"10");
         t.Run();
         EXPECT_EQ(t.K(1).rect.left, 0);
         EXPECT_EQ(t.K(1).rect.top, 31);
       }, 0x41, 2},
      {"expressions name another element's width", [](Tree& t) {
         // Element and property names are matched without regard to case, so "A.Width" finds a. A
         // name that no element has counts as 0 and doesn't stop the pass.
         t.K(0).SetName(u"a");
         Units(t.K(0), u"", u"", u"30", u"10");
         Units(t.K(1), u"A.Width", u"0", u"10", u"10");
         Units(t.K(2), u"nobody.width", u"0", u"10", u"10");
         t.Run();
         EXPECT_EQ(t.K(1).rect.left, 30);
         EXPECT_EQ(t.K(2).rect.left, 0);
       }, 0x48, 3},
      {"a cycle abandons the pass and keeps the old rectangles", [](Tree& t) {
         // The first child waits for itself and the other two wait for each other. Nothing is
         // written to any of them, and the running flag must still be dropped, or the element
         // would look busy for ever.
         t.K(0).SetName(u"me");
         Units(t.K(0), u"", u"", u"me.width", u"10");
         t.K(1).SetName(u"p");
         t.K(2).SetName(u"q");
         Units(t.K(1), u"", u"", u"q.width", u"10");
         Units(t.K(2), u"", u"", u"p.width", u"10");
         t.K(0).rect = plat::Rect{1, 2, 3, 4};
         t.Run();
         EXPECT_EQ(t.K(0).rect.left, 1);
         EXPECT_EQ(t.K(0).rect.bottom, 4);
         EXPECT_EQ(t.K(1).rect.left, -1);
         EXPECT_FALSE(t.root->GetElementFlags() & ElementLayoutRunning);
       }, 0x48, 3},
      {"positions are truncated", [](Tree& t) {
         t.K(0).SetName(u"a");
         Units(t.K(0), u"", u"", u"10.9pt", u"10");
         Units(t.K(1), u"a.width", u"0", u"10", u"10");
         t.Run();
         EXPECT_EQ(t.K(1).rect.left, 14);  // 10.9pt is 14.53 px
       }, 0x48, 2},
      {"an element out of layout is untouched", [](Tree& t) {
         Units(t.K(0), u"", u"", u"10", u"10");
         Units(t.K(1), u"", u"", u"10", u"10");
         // A skipped child keeps its old rectangle and takes no room, so the next one starts at 0
         // instead of 10.
         t.K(0).SetElementFlags(ElementOutOfLayout, 0);
         t.K(0).rect = plat::Rect{7, 7, 8, 8};
         t.Run();
         EXPECT_EQ(t.K(0).rect.left, 7);
         EXPECT_EQ(t.K(1).rect.top, 0);
       }, 0x48, 2},
      {"a top-level child of 50 percent gets 300", [](Tree& t) {
         // Both children ask for 50 percent of a container that has no width of its own. The one
         // without a natural size ends up 300 wide, the other keeps its natural 70.
         Units(t.K(0), u"", u"", u"50%", u"20");
         t.K(0).SetElementFlags(ElementTopLevel, 0);
         t.K(1).naturalW = 70;
         t.K(1).naturalH = 20;
         t.K(1).SetElementFlags(ElementTopLevel, 0);
         t.K(1).Width().Parse(u"50%");
         t.Run();
         EXPECT_EQ(t.K(0).rect.right, 300);
         EXPECT_EQ(t.K(1).rect.right, 70);
       }, 0x48, 2},
      {"natural sizes seed automatic sizes", [](Tree& t) {
         t.K(0).naturalW = 33;
         t.K(0).naturalH = 12;
         t.Run();
         EXPECT_EQ(t.K(0).rect.right, 33);
         EXPECT_EQ(t.root->rect.bottom, 12);
       }, 0x48, 1},
      {"after-layout passes are bounded", [](Tree& t) {
         Units(t.K(0), u"", u"", u"10", u"10");
         t.K(0).SetElementFlags(ElementWantsAfterLayout, 0);
         // Both counts must stop at the limit, so a pass calls the child once and a box that is
         // never satisfied can't loop for ever.
         t.K(0).wantPasses = -1;  // asks again every time
         AdjustContext ctx;
         t.Run(&ctx);
         EXPECT_EQ(ctx.passCount, MaxAdjustPasses);
         EXPECT_EQ(t.K(0).afterLayoutCalls, MaxAdjustPasses);
       }, 0x48, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, as the checks leave flags, names and rectangles behind.
    Tree t(c.flags, c.children);
    c.check(t);
  }
}

TEST(Layout, AMissingVariableWritesTheDiagnosticDump) {
  Tree t(0x48, 1);
  t.K(0).SetName(u"kid");
  Units(t.K(0), u"", u"", u"10", u"10");
  AdjustContext ctx;
  t.Run(&ctx);
  String dump = DumpAdjustContext(ctx);
  std::string text = dump.ToUtf8().GetChars();
  // A solved variable is written as type, name, variable and value with six decimals. The root has
  // no name, so it appears as <unnamed>.
  EXPECT_NE(text.find("TestBox <unnamed>.X(0.000000)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TestBox kid.W(10.000000)\n"), std::string::npos) << text;
}

// Two kids whose widths name each other never solve; the container's width
// waits on both, and its line of the dump names each of them.
TEST(Layout, TheDumpNamesEveryVariableAWaitingOneStillWaitsFor) {
  Tree t(0x48, 2);
  t.root->SetName(u"box");
  t.K(0).SetName(u"a");
  t.K(1).SetName(u"b");
  // Neither width can be solved, so the dump lists for each the variables it waits for instead of
  // a value. The box has no width of its own and needs the natural widths of both kids.
  Units(t.K(0), u"", u"", u"b.width", u"10");
  Units(t.K(1), u"", u"", u"a.width", u"10");
  AdjustContext ctx;
  t.Run(&ctx);
  std::string text = DumpAdjustContext(ctx).ToUtf8().GetChars();
  EXPECT_NE(text.find("TestBox a.W b.W\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TestBox b.W a.W\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TestBox box.NatW a.NatW b.NatW\n"), std::string::npos) << text;
}

// Laid out on its own, a container inside a parent outside the pass tries
// its variables in creation order: the kids' positions wait for the wrap
// placement, which sets them before their wait ends; they keep those values.
TEST(Layout, KidsThatWaitedForTheWrapPlacementKeepTheirPlaces) {
  std::u16string debug;
  SetDebugStreamHook(
      [](void* user, const char16_t* text, int bytes) {
        // The hook gets its length in bytes, while append counts 16-bit characters.
        static_cast<std::u16string*>(user)->append(text, size_t(bytes) / sizeof(char16_t));
      },
      &debug);
  Ref<TestBox> outside(DT_NEW TestBox());
  Tree t(0x41 | ElementWrap, 2);
  // Only t.root is laid out; this parent exists so that the root has one which the pass doesn't
  // include.
  outside->ChildInsert(t.root.Get(), nullptr, false);
  t.root->Width().Parse(u"100");
  t.root->insets[0] = 3;
  t.root->insets[1] = 2;
  // The second kid's width is the x of the first kid's child, which is
  // solved only after the wrap placement was first tried.
  Units(t.K(0), u"", u"", u"40", u"10");
  // The inset puts the inner box at x = 7, and the second kid's width is that x. It therefore goes
  // from 3 + 40 = 43 to 43 + 7 = 50.
  t.K(0).insets[0] = 7;
  Ref<TestBox> inner(DT_NEW TestBox());
  inner->SetName(u"inner");
  Units(*inner, u"", u"", u"5", u"5");
  t.K(0).ChildInsert(inner.Get(), nullptr, false);
  Units(t.K(1), u"", u"", u"inner.x", u"10");
  t.Run();
  // The hook holds the address of the local string, so it has to be removed before the test ends.
  SetDebugStreamHook(nullptr, nullptr);
  EXPECT_EQ(t.K(0).rect.left, 3);
  EXPECT_EQ(t.K(0).rect.top, 2);
  EXPECT_EQ(t.K(1).rect.left, 43);
  EXPECT_EQ(t.K(1).rect.right, 50);
  // The root's parent lies outside the pass: reading it warns.
  EXPECT_NE(debug.find(u"Could not locate"), std::u16string::npos);
}

// One tree with every kind of rule, under a root of its own.
std::vector<Ref<TestBox>> BuildMixedTree(TestBox* root) {
  std::vector<Ref<TestBox>> all;
  // Boxes are recorded in creation order, parents before their children. The test below compares
  // two trees by index and picks boxes 6 and 11 by number, so a box added in the middle shifts
  // those numbers.
  auto add = [&](TestBox* parent, uint32_t flags, const char16_t* w, const char16_t* h) {
    Ref<TestBox> b(DT_NEW TestBox());
    b->SetElementFlags(flags, 0xFF);
    Units(*b, u"", u"", w, h);
    parent->ChildInsert(b.Get(), nullptr, false);
    all.push_back(b);
    return b.Get();
  };
  root->SetElementFlags(0x41, 0xFF);
  root->Width().Parse(u"300");
  root->Height().Parse(u"200");
  root->padding = 2;
  TestBox* column = add(root, 0x48, u"30%", u"");
  add(column, 0x48, u"", u"20");
  add(column, 0x48, u"50%", u"10");
  TestBox* wrap = add(root, 0x41 | ElementWrap, u"100", u"");
  wrap->padding = 3;
  for (const char16_t* h : {u"10", u"15", u"10"})
    add(wrap, 0x48, u"40", h);
  // Names the third wrap child, so that a box added later under another parent can take its size:
  // 40 wide and 10 high.
  all.back()->SetName(u"last");
  TestBox* backward = add(root, 0x88, u"", u"100");
  backward->insets[1] = 4;
  add(backward, 0x48, u"12", u"20");
  add(backward, 0x48, u"12", u"30");
  TestBox* centred = add(root, 0x52, u"40", u"40");
  add(centred, 0x48, u"10", u"10");
  TestBox* placed = add(root, 0x48, u"20", u"20");
  // An explicit position takes this box out of the automatic placing that the others use.
  placed->X().Parse(u"5");
  placed->Y().Parse(u"7");
  add(root, 0x48, u"last.width", u"last.height");
  TestBox* natural = add(root, 0x48, u"", u"");
  natural->naturalW = 33;
  natural->naturalH = 12;
  return all;
}

// A root with no parent lets the engine solve constant rules when seeding
// and choose its order; a top-level root inside a parent does not. Both give
// the same rectangles.
TEST(Layout, ShortcutsGiveTheRectanglesOfThePlainOrder) {
  Ref<TestBox> alone(DT_NEW TestBox());
  std::vector<Ref<TestBox>> shortcut = BuildMixedTree(alone.Get());
  alone->Adjust(nullptr);

  Ref<TestBox> outside(DT_NEW TestBox());
  Ref<TestBox> inside(DT_NEW TestBox());
  outside->ChildInsert(inside.Get(), nullptr, false);
  std::vector<Ref<TestBox>> plain = BuildMixedTree(inside.Get());
  // The flag lets the box act as the root of a pass although it has a parent.
  inside->SetElementFlags(ElementTopLevel, 0);
  AdjustContext ctx;
  inside->Adjust(&ctx);

  ASSERT_EQ(shortcut.size(), plain.size());
  // The pass counts the built boxes and their root, but not the parent outside.
  EXPECT_EQ(ctx.nodeCount, uint32_t(plain.size() + 1));
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shortcut[i]->rect.left, plain[i]->rect.left);
    EXPECT_EQ(shortcut[i]->rect.top, plain[i]->rect.top);
    EXPECT_EQ(shortcut[i]->rect.right, plain[i]->rect.right);
    EXPECT_EQ(shortcut[i]->rect.bottom, plain[i]->rect.bottom);
  }
  // Not all at the origin: the tree was laid out.
  EXPECT_EQ(shortcut[6]->rect.top, 18);   // under the wrap's first line
  EXPECT_EQ(shortcut[11]->rect.left, 15);  // centred in 40
}

}  // namespace

namespace {

TEST(ElementQueries, GapsAreThePaddingUnlessASplitterStandsBetween) {
  Tree t(0x41, 3);
  t.root->padding = 3;
  // Only the first child gets a width, because a splitter needs a sized element before it. Its gap
  // is then the padding on both sides plus the splitter, 3 + 0 + 3 = 6; between the second and
  // third child the plain 3 remains.
  Units(t.K(0), u"", u"", u"20", u"");
  EXPECT_EQ(t.root->GetChildGap(&t.K(0), &t.K(1)), 3);
  t.root->SetElementFlags(ElementSplittable, 0);
  EXPECT_EQ(t.root->GetChildGap(&t.K(0), &t.K(1)), 6);  // thickness 0 here
  EXPECT_EQ(t.root->GetChildGap(&t.K(1), &t.K(2)), 3);  // the first has no width
  // Wrapping switches the splitters off, so the gap falls back to the padding.
  t.root->SetElementFlags(ElementWrap, 0);
  EXPECT_EQ(t.root->GetChildGap(&t.K(0), &t.K(1)), 3);
  // There is no gap before the first child.
  EXPECT_EQ(t.root->GetChildGap(nullptr, &t.K(1)), 0);
}

TEST(ElementQueries, TheOutermostFormOfANestedFormIsTheOuterOne) {
  Ref<TestForm> outer(DT_NEW TestForm()), inner(DT_NEW TestForm());
  Ref<TestBox> leaf(DT_NEW TestBox());
  outer->ChildInsert(inner.Get(), nullptr, false);
  inner->ChildInsert(leaf.Get(), nullptr, false);
  // With false the search stops at the nearest form, with true it goes on to the outermost one. A
  // form asked for its own form answers with itself.
  EXPECT_EQ(leaf->GetForm(false).Get(), inner.Get());
  EXPECT_EQ(leaf->GetForm(true).Get(), outer.Get());
  // Marking the inner form as a boundary must not hide it from its own leaf.
  inner->SetElementFlags(ElementBoundary, 0);
  EXPECT_EQ(leaf->GetForm(false).Get(), inner.Get());
  EXPECT_EQ(outer->GetForm(false).Get(), outer.Get());
  Ref<TestBox> loose(DT_NEW TestBox());
  EXPECT_FALSE(loose->GetForm(false));
  loose->RequestLayout();  // without a form nothing happens
  EXPECT_FALSE(loose->GetElementFlags() & ElementNeedsLayout);
}

TEST(ElementQueries, MemoryContextsHoldOpaqueOrAlphaBitmaps) {
  Ref<DC> opaque(DT_NEW DC()), alpha(DT_NEW DC());
  ASSERT_TRUE(opaque->CreateMemory(8, 4, true, false));
  ASSERT_TRUE(alpha->CreateMemory(8, 4, true, true));
  EXPECT_EQ(opaque->GetFlags(), uint32_t(DCOwnsContext));
  EXPECT_EQ(alpha->GetFlags(), uint32_t(DCOwnsContext | DCAlpha));
  EXPECT_FALSE(opaque->GetBitmap()->HasAlpha());
  // Eight pixels of 4 bytes make 32, so the opaque bitmap uses 32 bits per pixel as well.
  EXPECT_EQ(opaque->GetStride(), 32);
  Ref<DC> huge(DT_NEW DC());
  // At 4 bytes per pixel this would need 40 GB. The call has to fail and name the failing platform
  // call in the error text.
  EXPECT_FALSE(huge->CreateMemory(100000, 100000, true, false));
  EXPECT_EQ(std::string(Status::GetErrorText().ToUtf8().GetChars()).find("CreateDIBSection") != std::string::npos, true);
  Status::ClearError();
}

}  // namespace
