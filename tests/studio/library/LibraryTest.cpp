// The Library panel's pages, history, index and search over a small fixture
// type library, headless: pages are compared as element trees (type,
// caption, font, link), the search by its hits, buttons and status texts.
#include "HiveBuild.h"

#include "core/DT_Status.h"
#include "studio/library/AP_LibSearch.h"
#include "studio/library/AP_LibraryPanel.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The result is built before the temporary that ToUtf8 returns is destroyed, so the characters are
// copied while they still exist. The tests compare std::string because gtest prints it readably
// when a comparison fails.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// A library with every kind of identifier, a global interface whose
// instances lead to the namespaces (one back to its own namespace, one to
// nothing), and a namespace of 150 look-alike names.
std::string FixtureLibrary() {
  std::string many;
  // Numbering from 1000 gives knob1000 to knob1149, all of one length and all containing both
  // "knob" and "knob1". The search tests rely on this: typing the extra "1" narrows nothing, and
  // either text matches more than the 100 hits the search reports.
  for (int i = 0; i < 150; ++i)
    many += "<Property Name=\"knob" + std::to_string(1000 + i) + "\"/>";
  // Members are declared out of alphabetical order (b, A, c and none, two, rest, align), so a page
  // or index that is not sorted fails. The example starts with a line break and is indented with
  // tabs; its page text is expected without the outer white space and with the remaining tab as
  // three spaces. The literal is cut in two so that the generated properties land inside Bag, and
  // changing anything here changes the expected pages, index keys and hit counts below.
  return R"(<TypeInfo>
  <Namespace Name="grd" Description="Grids">
    <Interface Name="Grid" Prefix="grd" Newable="1" Description="A grid of cells">
      <Property Name="b" Type="js-String" Description="Second"/>
      <Property Name="A" Type="color" Description="First"/>
      <Property Name="c" Type="grd-Align" ReadOnly="1"/>
      <Property Name="flag" Type="Bool"/>
      <Property Name="plain"/>
      <Property Name="secret" Hidden="1"/>
      <Method Name="none" Description="Takes nothing">Call it once per row.</Method>
      <Method Name="two" Type="grd-Grid" VariableArgs="1">
        <Arg Name="first" Description="The first value"/>
        <Arg Name="second" Type="js-Number" Optional="1" Default="0"/>
      </Method>
      <Method Name="rest" VariableArgs="1"/>
      <Method Name="align">
        <Arg Name="how" Type="grd-Align"/>
      </Method>
      <Event Name="Changed">
        <Arg Name="row" Description="The row"/>
        <Arg Name="col"/>
      </Event>
      <Example Caption="Making one">
	var g = new grd.Grid();
	g.b = "x";
</Example>
    </Interface>
    <Interface Name="Wide" Base="grd-Grid" Description="A wider grid"/>
    <Interface Name="Narrow" Base="grd-Grid"/>
    <Enum Name="Align" Description="Alignments">
      <Constant Name="AlignLeft" Value="left" Type="js-String" Description="To the left"/>
      <Constant Name="AlignRight" Value="right" Type="js-String"/>
    </Enum>
    <Constant Name="Loose" Value="7" Type="js-Number"/>
  </Namespace>
  <Namespace Name="many">
    <Interface Name="Bag">)" +
         many + R"(</Interface>
  </Namespace>
  <Namespace Name="runtime" Description="The global scope">
    <Interface Name="global" Description="Test 1.0 Definitions">
      <Instance Name="grd" Target="grd" Description="Grid things"/>
      <Instance Name="many" Target="many-Bag"/>
      <Instance Name="loop" Target="runtime"/>
      <Instance Name="lost" Target="nowhere"/>
      <Method Name="shout" Description="Says it"/>
    </Interface>
  </Namespace>
</TypeInfo>)";
}

// The type library is process-wide state: SetUp installs it and TearDown removes it, so each test
// starts from a fresh one. Lookups such as FindLibraryIdentifier take no library argument and read
// whatever is installed, which is why they belong in tests that use this fixture.
class Library : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    auto tree = ReadHiveXml(FixtureLibrary(), "libtest", &error);
    // A failed ASSERT leaves SetUp at once, and gtest then skips the test body but still runs
    // TearDown. Later steps can therefore rely on the earlier ones having worked.
    ASSERT_TRUE(tree) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    global = Ref<TypeNamespace>(FindInterfaceTI(nullptr, u"runtime-global").Get());
    ASSERT_TRUE(global);
  }
  void TearDown() override { TermTypeInfo(); }

  // This uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one. A topic that is not found is reported by name, and the empty
  // reference still goes back to the caller.
  Ref<IdentifierTI> Find(const char16_t* topic) {
    Ref<IdentifierTI> found = FindLibraryIdentifier(topic, 0);
    EXPECT_TRUE(found) << Utf8(String(topic));
    return found;
  }
  // The interface the panels and searches take as their root. It is looked up again for each test,
  // after the library has been installed.
  Ref<TypeNamespace> global;
};

// An element tree as text: texts as their caption in quotes (with @font when
// asked and ->topic for links), groups as [...], pictures, buttons and
// separators by their image or a bar.
std::string Render(const LibElement& e, bool fonts) {
  // A type with no branch below contributes only its link and its children, so a plain group shows
  // as brackets alone. An element of such a type with neither gives an empty string, and its
  // parent leaves it out: a new kind of leaf element stays invisible to these tests until it gets
  // a branch here.
  std::string out;
  const std::string type = Utf8(e.type);
  if (type == "ui-StaticText") {
    out = "'" + Utf8(e.Prop(u"Caption")) + "'";
    // The font goes between caption and link, so a bold title link reads 'grd'@;8pt;bold;->grd. A
    // text without a font gets no "@" even when fonts are asked for.
    if (fonts && !e.Prop(u"Font").IsEmpty())
      out += "@" + Utf8(e.Prop(u"Font"));
  } else if (type == "ui-Picture") {
    out = "pic:" + Utf8(e.Prop(u"Image"));
  } else if (type == "ui-PushButton") {
    // Only the value "false" marks a button as off; a button that never sets Enabled is rendered
    // as enabled.
    out = "btn:" + Utf8(e.Prop(u"Image")) + (e.Prop(u"Enabled") == u"false" ? "(off)" : "");
  } else if (type == "ui-Separator") {
    out = "|";
  }
  if (!e.link.IsEmpty())
    out += "->" + Utf8(e.link);
  if (!e.children.empty()) {
    out += "[";
    bool first = true;
    for (const LibElement& c : e.children) {
      const std::string inner = Render(c, fonts);
      // Skipping empty children before the separator is written keeps stray spaces out of the
      // result. "first" is cleared only once something has been written, so a leading run of empty
      // children does no harm either.
      if (inner.empty())
        continue;
      out += (first ? "" : " ") + inner;
      first = false;
    }
    out += "]";
  }
  return out;
}

// Navigation comes first, then " // ", then content. A page without content ends right after the
// separator and its space, as the case for runtime-global-lost expects.
std::string Page(LibraryPageBuilder& b, bool fonts = false) {
  return Render(b.Navigation(), fonts) + " // " + Render(b.Content(), fonts);
}

// The expected text covers the whole page, so a change in nesting, order, caption or link fails
// the case for that topic. In the navigation part the outer brackets hold a row, and the row holds
// the title's texts as a group followed by the icon.
TEST_F(Library, EachKindBuildsItsPage) {
  struct Case {
    const char16_t* topic;
    const char* page;
  } cases[] = {
      // A method without arguments: the syntax, the <object> row, remarks.
      {u"grd-Grid-none",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'none' ' Function'] pic:LibIconFunction]] // ['Takes "
       "nothing' ['Syntax' [['<object>.' 'none' '(' ');']]] ['Parameters' [['<object>' ['A valid Grid "
       "object instance.']]]] ['Remarks' [['Call it once per row.']]]]"},
      // Two arguments and "...": an untyped argument shows its name alone,
      // an optional one its type, "optional" and "default:0"; an interface
      // return type is a link.
      {u"grd-Grid-two",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'two' ' Function'] pic:LibIconFunction]] // [['Syntax' "
       "[['<object>.' 'two' '(' 'first' ', ' 'second' ', ' '...' ');']]] ['Parameters' [['<object>' ['A "
       "valid Grid object instance.']] ['first'] ['The first value'] ['second' '(' 'js-Number' 'optional' "
       "'default:0' ')']]] ['Returns' ['grd-Grid'->grd-Grid]]]"},
      {u"grd-Grid-rest",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'rest' ' Function'] pic:LibIconFunction]] // [['Syntax' "
       "[['<object>.' 'rest' '(' '...' ');']]] ['Parameters' [['<object>' ['A valid Grid object "
       "instance.']]]]]"},
      // An argument of an enumeration's type links to it by its full name.
      {u"grd-Grid-align",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'align' ' Function'] pic:LibIconFunction]] // [['Syntax' "
       "[['<object>.' 'align' '(' 'how' ');']]] ['Parameters' [['<object>' ['A valid Grid object "
       "instance.']] ['how' '(' 'grd-Align'->grd-Align ')']]]]"},
      {u"grd-Grid-A",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'A' ' Property'] pic:LibIconPropertyRW]] // ['First' ['Type' "
       "['Color - \"#<rr><gg><bb>\"']] ['Access' ['Read/Write']]]"},
      {u"grd-Grid-c",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'c' ' Property'] pic:LibIconPropertyRO]] // [['Type' ['Enum: "
       "' 'Align'->grd-Align]] ['Access' ['Read Only']]]"},
      {u"grd-Grid-flag",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'flag' ' Property'] pic:LibIconPropertyRW]] // [['Type' "
       "['Boolean - true or false.']] ['Access' ['Read/Write']]]"},
      {u"grd-Grid-plain",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'plain' ' Property'] pic:LibIconPropertyRW]] // [['Type' "
       "['Unspecified']] ['Access' ['Read/Write']]]"},
      // Members sorted A, b, c whatever their order; hidden ones left out;
      // the base chain and the derived types (searched from the roots).
      {u"grd-Grid",
       "[[['grd'->grd '.' 'Grid' ' Object (grd)'] pic:LibIconObjectNewable]] // ['A grid of cells' "
       "['Properties' ['A'->grd-Grid-A ['First'] 'b'->grd-Grid-b ['Second'] 'c'->grd-Grid-c "
       "'flag'->grd-Grid-flag 'plain'->grd-Grid-plain]] ['Functions' ['align'->grd-Grid-align "
       "'none'->grd-Grid-none ['Takes nothing'] 'rest'->grd-Grid-rest 'two'->grd-Grid-two]] ['Events' "
       "['Changed'->grd-Grid-Changed]] ['Inherited By' ['Narrow'->grd-Narrow ', ' 'Wide'->grd-Wide]] "
       "['Examples' [['Making one' btn:imgClipboard] ['var g = new grd.Grid();\n   g.b = \"x\";']]]]"},
      {u"grd-Wide",
       "[[['grd'->grd '.' 'Wide' ' Object'] pic:LibIconObject]] // ['A wider grid' ['Properties' "
       "['A'->grd-Wide-A ['First'] 'b'->grd-Wide-b ['Second'] 'c'->grd-Wide-c 'flag'->grd-Wide-flag "
       "'plain'->grd-Wide-plain]] ['Functions' ['align'->grd-Wide-align 'none'->grd-Wide-none ['Takes "
       "nothing'] 'rest'->grd-Wide-rest 'two'->grd-Wide-two]] ['Events' ['Changed'->grd-Wide-Changed]] "
       "['Inherits From' ['Grid'->grd-Grid]]]"},
      {u"grd-Grid-Changed",
       "[[['grd'->grd '.' 'Grid'->grd-Grid '.' 'Changed' ' Event'] pic:LibIconEvent]] // [['Parameters' "
       "[['row' ['The row']] ['col']]]]"},
      // Constants of an enumeration are on its page, not in "Constants".
      {u"grd",
       "[[['grd' ' Namespace'] pic:LibIconNamespace]] // ['Grids' ['Constants' ['Loose'->grd-Loose]] "
       "['Enums' ['Align'->grd-Align ['Alignments']]] ['Objects' ['Grid'->grd-Grid ['A grid of cells'] "
       "'Narrow'->grd-Narrow 'Wide'->grd-Wide ['A wider grid']]]]"},
      {u"grd-Align",
       "[[['grd'->grd '.' 'Align' ' Enum'] pic:LibIconEnum]] // ['Alignments' ['Members' "
       "['AlignLeft'->grd-AlignLeft ['To the left' 'Value: \"left\"'] 'AlignRight'->grd-AlignRight ['Value: "
       "\"right\"']]]]"},
      {u"grd-AlignLeft",
       "[[['grd'->grd '.' 'AlignLeft' ' Constant'] pic:LibIconConstant]] // ['To the left' ['Value' "
       "['\"left\"']] ['Member Of' ['Align'->grd-Align]]]"},
      // Members of the global interface have no owner links.
      {u"runtime-global-shout",
       "[[['shout' ' Function'] pic:LibIconFunction]] // ['Says it' ['Syntax' [['<object>.' 'shout' '(' "
       "');']]] ['Parameters' [['<object>' ['A valid global object instance.']]]]]"},
      {u"runtime-global-grd",
       "[[['grd' ' Property'] pic:LibIconPropertyRO]] // ['Grid things' ['Type' ['grd'->grd]]]"},
      {u"runtime-global-lost",
       "[[['lost' ' Property'] pic:LibIconPropertyRO]] // "},
  };
  for (const Case& c : cases) {
    // A fresh builder for each topic keeps one page from leaking into the next. Both history flags
    // are false, so no navigation buttons appear in the expected texts. The colour cannot affect
    // the comparison, because Render writes out no colour property.
    LibraryPageBuilder builder(false, false, 0x00C0C0C0);
    builder.BuildPage(Find(c.topic).Get());
    EXPECT_EQ(Page(builder), c.page) << Utf8(String(c.topic));
  }
}

// The two buttons come as a pair: as soon as one direction is possible both are shown, with the
// impossible one off, and with no history even the separator is missing. Their links are the
// reserved names __back and __next, not topics.
TEST_F(Library, TitleFontsAndTheNavigationButtonsFollowTheHistory) {
  struct Case {
    bool previous, next;
    const char* buttons;
  } cases[] = {
      {false, false, ""},
      {true, false, " | btn:NavBackIcon->__back btn:NavNextIcon(off)->__next"},
      {false, true, " | btn:NavBackIcon(off)->__back btn:NavNextIcon->__next"},
      {true, true, " | btn:NavBackIcon->__back btn:NavNextIcon->__next"},
  };
  for (const Case& c : cases) {
    LibraryPageBuilder builder(c.previous, c.next, 0);
    builder.BuildPage(Find(u"grd-Grid-b").Get());
    // The prefix leaves two brackets open and the closing "]]" comes after the buttons, which pins
    // them to the same row as the title and the icon. Fonts are on here, unlike in the page test:
    // the name parts are bold, the kind (" Property") is not.
    EXPECT_EQ(Render(builder.Navigation(), true),
              std::string("[[['grd'@;8pt;bold;->grd '.'@;8pt;bold; 'Grid'@;8pt;bold;->grd-Grid '.'@;8pt;bold; "
                          "'b'@;8pt;bold; ' Property'@;8pt] pic:LibIconPropertyRW") +
                  c.buttons + "]]");
  }
}

// White shows the rounding at both percentages: 5% of 255 is 12.75, rounded to 13, giving 242
// (f2), and 30% is 76.5, rounded away from zero to 77, giving 178 (b2). Plain truncation would
// give f3 and b3.
TEST(LibraryShading, BoxesAreFiveAndThirtyPercentDarkerRoundedHalfAway) {
  struct Case {
    // Red is the lowest byte here but comes first in the resulting text, so the channels swap
    // places: 0x00020846 has red 0x46, green 0x08 and blue 0x02, and becomes #420802 after
    // shading. The grey, white and black cases cannot detect a mistake in that order.
    ColorRef scheme;  // 0x00BBGGRR
    const char* background;
    const char* edge;
  } cases[] = {
      // 10 - MulDiv(10, 5, 100) = 10 - 1 (0.5 rounds away); 10 - 3.
      {0x000A0A0A, "#090909", "#070707"},
      {0x00FFFFFF, "#f2f2f2", "#b2b2b2"},
      {0x00000000, "#000000", "#000000"},
      // Red 70, green 8, blue 2: 70-4=66, 8-0=8 (0.4), 2-0=2; 70-21, 8-2, 2-1 (0.6).
      {0x00020846, "#420802", "#310601"},
  };
  for (const Case& c : cases) {
    String background, edge;
    LibraryShadeColors(c.scheme, background, edge);
    EXPECT_EQ(Utf8(background), c.background);
    EXPECT_EQ(Utf8(edge), c.edge);
  }
}

TEST(LibraryHistory, NewTopicsDropForwardEntriesAndRepeatsAddNothing) {
  LibraryHistory h;
  String shown;
  // This plays the caller's part. The history is told which topic is on display, and when Show
  // returns true the caller takes the current entry as the new displayed topic. Keeping "shown" up
  // to date is up to the caller.
  auto show = [&](const char16_t* topic) {
    if (h.Show(topic, shown))
      shown = h.Current();
  };
  show(u"ui-Grid");
  show(u"UI-GRID");  // the shown topic in other letter case
  EXPECT_EQ(h.Topics().size(), 1u);
  EXPECT_FALSE(h.GoBack());
  EXPECT_FALSE(h.GoForward());
  show(u"db-Recordset");
  ASSERT_TRUE(h.GoBack());
  // Going back changes the history's position but not the local "shown", so it is updated by hand
  // before the next call to show compares against it.
  shown = h.Current();
  EXPECT_EQ(Utf8(shown), "ui-Grid");
  EXPECT_TRUE(h.HasNext());
  // At this point the list is ui-Grid, db-Recordset with the position on ui-Grid. The new topic
  // removes db-Recordset and is added after ui-Grid, so the list has two entries again, the
  // position is on the last one, and only going back is possible.
  show(u"sys-Process");
  std::vector<std::string> topics;
  for (const String& t : h.Topics())
    topics.push_back(Utf8(t));
  EXPECT_EQ(topics, (std::vector<std::string>{"ui-Grid", "sys-Process"}));
  EXPECT_FALSE(h.GoForward());
  EXPECT_TRUE(h.HasPrevious());
}

// The panel is used without Init, so there is no form. Each navigation step is followed by
// ShowBrowsePage, which brings the page and ShownTopic up to date before they are checked.
TEST_F(Library, ATopicNotFoundEmptiesThePageAndTheTopicBeforeItShowsAgain) {
  Ref<LibraryPanel> panel = DT_NEW LibraryPanel();
  panel->SetTypeNamespaces({global});
  panel->ShowTopic(u"grd-Grid");
  panel->ShowBrowsePage();
  EXPECT_EQ(Utf8(panel->ShownTopic()), "grd-Grid");
  // A topic that cannot be found still becomes a history entry, even though ShownTopic is then
  // empty. That is why one step back reaches grd-Grid, and why __next can later return to the
  // missing topic.
  panel->ShowTopic(u"grd-Nothing");
  panel->ShowBrowsePage();
  EXPECT_EQ(panel->PageContent(), nullptr);
  EXPECT_EQ(Utf8(panel->ShownTopic()), "");
  panel->GoBack();
  panel->ShowBrowsePage();
  ASSERT_NE(panel->PageContent(), nullptr);
  EXPECT_EQ(Utf8(panel->ShownTopic()), "grd-Grid");
  // Back at the first entry, forward to the missing one and back again.
  panel->FollowLink(u"__next");
  panel->ShowBrowsePage();
  // The upper-case spelling checks that the reserved link names are recognised whatever their
  // letter case.
  panel->FollowLink(u"__BACK");
  panel->ShowBrowsePage();
  EXPECT_EQ(Utf8(panel->ShownTopic()), "grd-Grid");
}

// Only a line feed with no carriage return before it gains one. In "\n\r\n" the first line feed is
// the very first character, with nothing before it to look at, and gets its carriage return; the
// second already has one and stays as it is.
TEST_F(Library, ExamplesCopyWithCarriageReturnsOnce) {
  struct Case {
    const char* text;
    const char* copied;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"\n\r\n", "\r\n\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(ExampleClipboardText(String::FromUtf8(c.text))), c.copied);
}

TEST_F(Library, TheIndexListsTheLibraryOnceWithDistinctKeys) {
  Ref<LibraryPanel> panel = DT_NEW LibraryPanel();
  // The same root twice: the second gets a key of its own.
  panel->SetTypeNamespaces({global, global});
  panel->BuildIndex(true);
  std::vector<std::string> lines;
  // Each line reads parent>key caption link. A root has neither parent nor link, so its line
  // starts with ">" and ends in a space.
  for (const auto& item : panel->IndexItems())
    lines.push_back(Utf8(item.parent) + ">" + Utf8(item.key) + " " + Utf8(item.caption) + " " + Utf8(item.link));
  // Both roots are the same interface and give equally many lines, so the second root's line sits
  // exactly at the middle.
  const size_t half = lines.size() / 2;
  ASSERT_GT(lines.size(), 20u);
  // Roots, then each level sorted; instances stand for their targets, the
  // one leading back to its own namespace has no children, the lost one is
  // listed as itself; hidden members and enumeration constants are left out.
  const std::vector<std::string> first(lines.begin(), lines.begin() + 16);
  // Keys follow declaration order, one whole level at a time, while the lines follow the sorted
  // order. The five members of global take 0 to 4, then Grid, Wide, Narrow, Align and Loose take 5
  // to 9, then Grid's members start with b at 10 and A at 11. Left-out identifiers use up no
  // number: plain is 14 and none is 15, although the hidden secret is declared between them.
  EXPECT_EQ(first, (std::vector<std::string>{
                       ">global Test 1.0 Definitions ",
                       "global>Node#0 grd grd",
                       "Node#0>Node#8 Align grd-Align",
                       "Node#0>Node#5 Grid grd-Grid",
                       "Node#5>Node#11 A grd-Grid-A",
                       "Node#5>Node#18 align grd-Grid-align",
                       "Node#5>Node#10 b grd-Grid-b",
                       "Node#5>Node#12 c grd-Grid-c",
                       "Node#5>Node#19 Changed grd-Grid-Changed",
                       "Node#5>Node#13 flag grd-Grid-flag",
                       "Node#5>Node#15 none grd-Grid-none",
                       "Node#5>Node#14 plain grd-Grid-plain",
                       "Node#5>Node#17 rest grd-Grid-rest",
                       "Node#5>Node#16 two grd-Grid-two",
                       "Node#0>Node#9 Loose grd-Loose",
                       "Node#0>Node#7 Narrow grd-Narrow",
                   }));
  EXPECT_EQ(lines[half], ">global#1 Test 1.0 Definitions ");
  std::string loop, lost;
  // Only the first root's half is searched, since the second half repeats the same captions and
  // would overwrite the results. The spaces around the name make it match a whole caption and not
  // part of a link.
  for (size_t i = 0; i < half; ++i) {
    if (lines[i].find(" loop ") != std::string::npos)
      loop = lines[i] + "|" + (i + 1 < half ? lines[i + 1] : "");
    if (lines[i].find(" lost ") != std::string::npos)
      lost = lines[i];
  }
  // The bar directly after "runtime" shows that the link is the target's name and nothing longer.
  // The instance whose target does not exist falls back to its own full name, as the next check
  // shows.
  EXPECT_NE(loop.find(" loop runtime|"), std::string::npos) << loop;
  EXPECT_NE(lost.find(" lost runtime-global-lost"), std::string::npos) << lost;
  // Keys count on across builds.
  panel->BuildIndex(true);
  // The two roots have keys of their own (global and global#1), so the first build numbered half *
  // 2 - 2 nodes, starting from 0. The next free number is therefore half * 2 - 2, and it goes to
  // the first item below the root.
  EXPECT_EQ(Utf8(panel->IndexItems()[1].key), "Node#" + std::to_string(half * 2 - 2));
}

TEST_F(Library, SearchFindsNamesRefinesAndStopsPastAHundred) {
  LibrarySearch search;
  search.Prepare({global}, true);
  // An instance gives two entries: itself and the namespace.
  search.Run(u"grd");
  std::vector<std::string> hits;
  for (const LibraryEntry& e : search.Hits())
    hits.push_back(Utf8(e.displayName) + " " + Utf8(e.fullName));
  // Both entries show the same display name, so only the full name tells the namespace from the
  // instance that leads to it.
  EXPECT_EQ(hits, (std::vector<std::string>{"grd grd", "grd runtime-global-grd"}));
  EXPECT_EQ(Utf8(search.StatusText()), "2 hits for \"grd\".");
  // Owners' names do not find members; display names stop at the roots.
  search.Run(u"shout");
  ASSERT_EQ(search.Hits().size(), 1u);
  EXPECT_EQ(Utf8(search.Hits()[0].displayName), "shout");
  EXPECT_EQ(Utf8(search.StatusText()), "1 hit \"shout\".");
  search.Run(u"secret");
  EXPECT_TRUE(search.Hits().empty());
  EXPECT_EQ(Utf8(search.StatusText()), "");

  // Refining reads only the previous hits; a shorter text reads everything.
  search.Run(u"a");
  // This count is what the next search should read: "al" extends "a", and anything containing "al"
  // must already be among the hits for "a". That holds only while the hits for "a" are complete,
  // that is, below the limit.
  const size_t aHits = search.Hits().size();
  search.Run(u"al");
  EXPECT_EQ(search.LastScanned(), aHits);
  EXPECT_EQ(Utf8(search.Hits()[0].displayName), "grd.Align");
  // "A" is shorter than the previous text "al", so names that "al" excluded may match again and
  // the hits are no longer enough to search in.
  search.Run(u"A");
  EXPECT_EQ(search.LastScanned(), search.Entries().size());

  // 150 matches: the scan stops at 101 hits, and the next keystroke scans
  // the whole list again.
  search.Run(u"knob");
  // One hit beyond the 100 is kept as the sign that there are more, which selects the "More than"
  // status text.
  EXPECT_EQ(search.Hits().size(), 101u);
  EXPECT_EQ(Utf8(search.StatusText()), "More than 100 hits for \"knob\", please refine your search.");
  // "knob1" extends "knob", but the kept hits are cut off: 49 of the 150 matches are not among
  // them, so refining from them would lose names. More than 101 entries read proves that the scan
  // went back to the full list.
  search.Run(u"knob1");
  EXPECT_GT(search.LastScanned(), 101u);
}

TEST_F(Library, APanelsSearchGivesOneButtonPerHit) {
  Ref<LibraryPanel> panel = DT_NEW LibraryPanel();
  panel->SetTypeNamespaces({global});
  // Without Init the search is prepared by hand, with the same root the panel was given, before
  // RunSearch uses it.
  panel->Search().Prepare({global}, true);
  panel->RunSearch(u"knob");
  EXPECT_EQ(panel->HitButtons().children.size(), 101u);
  const LibElement& first = panel->HitButtons().children.front();
  // The caption is the dotted display name, while the link is the hyphenated full name, the form
  // that topics take. The property names are in lower case here and capitalised in Render, and
  // both spellings find the value.
  EXPECT_EQ(Utf8(first.Prop(u"caption")), "many.Bag.knob1000");
  EXPECT_EQ(Utf8(first.Prop(u"image")), "LibIconPropertyRW");
  EXPECT_EQ(Utf8(first.link), "many-Bag-knob1000");
}

}  // namespace

namespace {

// The shipped type library, as the studio reads it.
class ShippedLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    // Binary mode keeps the file's line ends as they are, so the check for doubled carriage
    // returns is made on text that the stream has not altered.
    std::ifstream file(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto tree = ReadHiveXml(text.str(), "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
  }
  void TearDown() override { TermTypeInfo(); }
};

TEST_F(ShippedLibrary, RuntimeTypesCarryRemarksAndExamplesThatCopyWithCRLF) {
  struct Case {
    const char16_t* topic;
    const char* remarks;  // the start of the remarks
    const char* caption;  // the example's caption
  } cases[] = {
      {u"comm-SOAPClient-invokeMethodAsync", "The call returns at once.", "Calling a service without waiting"},
      {u"runtime-global-shutdown", "The application ends once", "Ending a console application with an error code"},
      {u"sys-Timer", "A timer with an interval of 0", "Polling every two seconds"},
  };
  for (const Case& c : cases) {
    Ref<IdentifierTI> id = FindLibraryIdentifier(c.topic, 0);
    ASSERT_TRUE(id) << Utf8(String(c.topic));
    LibraryPageBuilder builder(false, false, 0);
    builder.BuildPage(id.Get());
    const std::string page = Render(builder.Content(), false);
    // The remarks pattern has no closing quote and so matches only their beginning. The caption
    // pattern below includes the closing quote and the button, so there the caption must match in
    // full and be followed by its copy button.
    EXPECT_NE(page.find("['Remarks' [['" + std::string(c.remarks)), std::string::npos) << page;
    EXPECT_NE(page.find("['Examples' [['" + std::string(c.caption) + "' btn:imgClipboard]"), std::string::npos)
        << page;
    // The copy button holds the example; its text copies with CR LF.
    const LibElement* button = nullptr;
    // The walk uses its own stack and visits later children first. Each button with an example
    // replaces the one found before, so on a page with several examples the first one in page
    // order is left at the end. The pointers stay valid because the builder that owns the page
    // lives until the end of the loop body.
    std::vector<const LibElement*> pending{&builder.Content()};
    while (!pending.empty()) {
      const LibElement* e = pending.back();
      pending.pop_back();
      if (e->example)
        button = e;
      for (const LibElement& child : e->children)
        pending.push_back(&child);
    }
    ASSERT_TRUE(button);
    const String copied = ExampleClipboardText(String(button->example->GetText().c_str()));
    EXPECT_TRUE(copied.Find(u"\r\n"));
    EXPECT_FALSE(copied.Find(u"\r\r"));
  }
  // The global interface names the runtime's library as the index's root.
  EXPECT_EQ(Utf8(FindInterfaceTI(nullptr, u"runtime-global")->GetDescription()), "Morvane 1.0 Definitions");
}

}  // namespace
