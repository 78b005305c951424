// The script search bar over the fixture application: matches found in
// closed pages, stepping and wrapping, the statuses and their colours, a lone
// match, and the pause after typing measured on the test's own tick.
#include "ScriptStudio.h"

#include <functional>

#include "repository/DT_Repository.h"
#include "studio/script/AP_ScriptSearch.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"

namespace {

using namespace scripttest;

// The bar asks for the current node through a plain function, so the answer sits at file scope,
// where a test can change it between calls. Null stands for no selection.
NodeHandler* selected = nullptr;
NodeHandler* Selected() { return selected; }

// Milliseconds that move only when a test moves them, so no test sleeps. The type is unsigned
// 32-bit, so additions wrap past the top as the wrap test needs.
uint32_t tick = 0;
uint32_t Tick() { return tick; }

class ScriptSearching : public ScriptStudio {
protected:
  void SetUp() override {
    ScriptStudio::SetUp();
    Open("");
    ScriptSearch::SetSelectionQuery(Selected);
    bar = DT_NEW ScriptSearch();
    bar->SetTickSource(Tick);
    tick = 0;
  }
  void TearDown() override {
    // The bar goes before the base class shuts down the repository and the type library. The
    // selection query is static and would outlive the bar, so it is reset as well.
    bar = nullptr;
    ScriptSearch::SetSelectionQuery(nullptr);
    selected = nullptr;
    ScriptStudio::TearDown();
  }
  // Turns the records into plain numbers to compare. A record with end -1 is the caret's mark, not
  // a match, and is moved below zero: a caret at 0 reads -100, one at 7 would read -107, so it
  // can't be confused with a match at 0.
  std::vector<int32_t> Starts() const {
    std::vector<int32_t> starts;
    for (const ScriptSearch::Record& record : bar->GetResults())
      starts.push_back(record.end == -1 ? -100 - record.start : record.start);
    return starts;
  }
  // Searches at once: Rebuild(true) gives results although the tick has not moved since the text
  // was set, where Rebuild(false) would wait for the pause.
  void Search(const char16_t* text, const char16_t* scope) {
    bar->SetScope(String(scope));
    bar->SetSearchText(String(text));
    bar->ResetProgress();
    bar->Rebuild(true);
  }
  Ref<ScriptSearch> bar;
};

TEST_F(ScriptSearching, MatchesStartOneCharacterApartInClosedPages) {
  selected = Script(u"search");
  Search(u"aa", u"Module");
  // Matches may overlap: skipping past each match would find only 0 and 2 in "aaaa". No page is
  // open, so no caret mark is among the records.
  EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 1, 2, 6, 10})) << "\"aa\" in \"aaaa\" at 0, 1 and 2, case ignored";
}

TEST_F(ScriptSearching, ScopesCoverTheModuleTheApplicationOrEverything) {
  selected = Script(u"formcode");
  Search(u"function", u"Module");
  EXPECT_EQ(bar->GetResults().size(), 1u);
  Search(u"function", u"Application");
  EXPECT_EQ(bar->GetResults().size(), 8u) << "every module, in tree order, inline text included";
  Search(u"function", u"All");
  EXPECT_EQ(bar->GetResults().size(), 8u);
  // A scope name the bar doesn't know yields no records, rather than falling back to a wider
  // scope.
  Search(u"function", u"Nowhere");
  EXPECT_TRUE(bar->GetResults().empty());
  selected = nullptr;
  Search(u"function", u"Module");
  EXPECT_TRUE(bar->GetResults().empty()) << "no script node selected";
}

TEST_F(ScriptSearching, StepsWrapAndShowTheirStatus) {
  // The application node, not a script, is selected: this scope needs no script node, unlike
  // Module below a null selection.
  selected = app.Get();
  Search(u"init", u"Application");
  ASSERT_EQ(bar->GetResults().size(), 3u);  // init, init and Init
  bar->FindNext(false);
  EXPECT_EQ(bar->GetCurrent(), 0);
  EXPECT_EQ(U(bar->GetStatusText()), "'init' found.");
  EXPECT_EQ(U(bar->GetStatusColor()), "#f0f0f0");
  // From record 0 two steps reach 2, the last of three; the third step wraps to 0, and a step back
  // from there wraps to 2.
  bar->FindNext(false);
  bar->FindNext(false);
  EXPECT_EQ(bar->GetCurrent(), 2);
  bar->FindNext(false);
  EXPECT_EQ(bar->GetCurrent(), 0) << "after the last, the first";
  bar->FindNext(true);
  EXPECT_EQ(bar->GetCurrent(), 2) << "before the first, the last";
}

TEST_F(ScriptSearching, ALoneMatchIsShownNotReportedMissing) {
  selected = app.Get();
  Search(u"query", u"Application");
  ASSERT_EQ(bar->GetResults().size(), 1u);
  // With one record, the first and the last are the same, so this step must still count as a find.
  bar->FindNext(false);
  EXPECT_EQ(bar->GetCurrent(), 0);
  EXPECT_EQ(U(bar->GetStatusText()), "'query' found.");
}

TEST_F(ScriptSearching, WithOnlyTheCaretMarkTheTextIsNotFound) {
  // The search module's page open (its editor answers caret 0 here).
  Ref<Element> container = StudioElement(u"grpBlank");
  ASSERT_TRUE(container);
  ScriptNode* script = Script(u"search");
  // The page must be open for the script to have an editor, and with it a caret that adds its own
  // record to the results.
  script->SetDesignOpen(true);
  script->OpenDesign(nullptr, container.Get());
  ASSERT_TRUE(script->GetEditor());
  selected = script;
  Search(u"zz", u"Module");
  ASSERT_EQ(Starts(), std::vector<int32_t>{-100}) << "the caret mark alone";
  bar->FindNext(false);
  EXPECT_EQ(U(bar->GetStatusText()), "'zz' not found.");
  EXPECT_EQ(U(bar->GetStatusColor()), "#ffc0c0");

  Search(u"aa", u"Module");
  EXPECT_EQ(Starts(), (std::vector<int32_t>{0, -100, 1, 2, 6, 10})) << "the mark before the first match after the caret";
  // The match at 0 is not after the caret at 0, so it sorts ahead of the mark. That puts the mark
  // at index 1, and the search begins there.
  EXPECT_EQ(bar->GetCurrent(), 1);
  selected = app.Get();  // step from the current record
  bar->FindNext(true);
  EXPECT_EQ(bar->GetCurrent(), 0);
  // Going forward from the match at index 0 lands on the caret mark at index 1. Reaching the mark
  // while matches exist means the search has gone round, hence "complete" and not "found".
  bar->FindNext(false);
  EXPECT_EQ(bar->GetCurrent(), 1);
  EXPECT_EQ(U(bar->GetStatusText()), "'aa' search complete.");
  EXPECT_EQ(U(bar->GetStatusColor()), "#ffffc0");
  script->CloseDesign();
  script->SetDesignOpen(false);
}

TEST_F(ScriptSearching, TypingWaitsForAPauseAcrossTheTickWrap) {
  selected = Script(u"search");
  bar->SetScope(String(u"Module"));
  // Adding 399 leaves the counter at 143, yet the unsigned difference from the start is still 399,
  // one short of the 400 ms pause. One more tick makes it 400 and the rebuild runs.
  tick = 0xFFFFFF00u;  // 256 ms before the counter wraps
  bar->SetSearchText(String(u"aa"));
  bar->ResetProgress();
  tick += 399;  // wrapped, 399 ms later
  EXPECT_FALSE(bar->Rebuild(false));
  EXPECT_TRUE(bar->GetResults().empty());
  tick += 1;
  EXPECT_TRUE(bar->Rebuild(false));
  EXPECT_EQ(bar->GetResults().size(), 5u);
  EXPECT_FALSE(bar->Rebuild(false)) << "nothing changed since";
  EventRecord timer(nullptr, String(u"NodesAdded"), Var(), 0);
  // The event makes the results stale and starts the pause anew. The tick hasn't moved since, so
  // the Rebuild(false) below has to decline.
  bar->OnEvent(timer);
  EXPECT_TRUE(bar->GetStatusText().IsEmpty());
  EXPECT_FALSE(bar->Rebuild(false)) << "a change restarts the pause";
}

// Needs neither an application nor a bar: StudioElement loads the studio's own document by itself.
class SearchBarGroup : public ScriptStudio {};

TEST_F(SearchBarGroup, TheStudiosGroupHoldsTheBarsControlsInOrder) {
  Ref<Element> group = StudioElement(u"grpScriptSearch");
  ASSERT_TRUE(group);
  // The controls in document order, through the groups that keep a label
  // with its field when the bar wraps onto more rows.
  std::vector<std::string> names;
  // A std::function, because the lambda calls itself by name. Nested groups are entered but not
  // listed, so only the controls they hold appear in the names.
  std::function<void(Element*)> collect = [&](Element* parent) {
    Element* inner = parent->GetChildContainer();
    for (int32_t i = 0; i < inner->GetChildCount(); ++i) {
      Element* child = inner->GetChild(i);
      if (child->IsKindOf(u"Group"))
        collect(child);
      else
        names.push_back(U(child->GetName()));
    }
  };
  collect(group.Get());
  EXPECT_EQ(names, (std::vector<std::string>{"pbCancelScriptSearch", "sepScriptSearch1", "picScriptSearch",
                                             "txtScriptSearchFor", "efScriptSearch", "pbScriptSearchNext",
                                             "pbScriptSearchBack", "sepScriptSearch2", "txtScriptSearchScope",
                                             "cbSearchScope", "txtStatus"}));
}

// Makes its own bar over the studio's real group, since the events here must pass through the
// bar's actual entry.
class SearchWhileTyping : public ScriptStudio {};

TEST_F(SearchWhileTyping, OnlyTypingInTheBarSearchesByItself) {
  Open("");
  NodeHandler* search = Script(u"search");
  selected = search;
  ScriptSearch::SetSelectionQuery(Selected);
  Ref<Element> group = StudioElement(u"grpScriptSearch");
  ASSERT_TRUE(group);
  Ref<ScriptSearch> bar(DT_NEW ScriptSearch());
  bar->SetTickSource(Tick);
  tick = 1000;
  bar->Init(group.Get());
  bar->SetScope(String(u"Module"));
  Element* entry = FindElementNamed(group.Get(), u"efScriptSearch");
  ASSERT_TRUE(entry);

  // An edit of a script while the bar is shown: stale results, no step.
  bar->SetSearchText(String(u"aa"));
  bar->ResetProgress();
  // Well past the 400 ms pause, so it isn't the wait that keeps the timer from stepping to a
  // match.
  tick += 1000;
  EventRecord timer(nullptr, String(u"Timer"), Var(), 0);
  bar->OnEvent(timer);
  EXPECT_EQ(bar->GetCurrent(), -1);
  EXPECT_TRUE(bar->GetStatusText().IsEmpty());

  // Typing in the bar's entry: after the pause the first match is shown.
  entry->SetProperty(String(u"caption"), Var::VarFromString(String(u"xaa")));
  // The test does by hand what typing would do: new caption, dirty flag, then Changed. The status
  // later quotes 'xaa', which shows that the text came from the entry and replaced the "aa" set
  // before.
  entry->SetDirty(true);
  EventRecord changed(nullptr, String(u"Changed"), Var(), 0);
  bar->OnEvent(changed);
  tick += 399;
  bar->OnEvent(timer);
  EXPECT_EQ(bar->GetCurrent(), -1) << "still typing";
  // Now 400 ms after the change: the same timer event that did nothing at 399 both searches and
  // steps to the first match.
  tick += 1;
  bar->OnEvent(timer);
  EXPECT_EQ(bar->GetCurrent(), 0);
  EXPECT_EQ(U(bar->GetStatusText()), "'xaa' found.");
  // This fixture has no TearDown of its own, so the static query and the selection are cleared
  // here, or they would reach into the next test.
  ScriptSearch::SetSelectionQuery(nullptr);
  selected = nullptr;
  bar->DetachAll();
}

}  // namespace
