// The back/forward history of the studio's main area, with pages that
// record when they are entered and left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/panels/AP_Navigate.h"

namespace {

// Checks the page history by the exact sequence of Enter and Leave calls it makes. Each Page
// appends a line to the shared calls vector and Current() names the page now shown, so a test sees
// both where the history stands and how it got there. SetUp empties calls, while TearDown clears
// the history, which outlives a single test. What that clearing records is dropped by the next
// SetUp.
std::vector<std::string> calls;

class Page : public Navigation {
public:
  explicit Page(const char* name) : m_name(name) {}
  String GetTitle() override { return String::FromUtf8(m_name); }
  void Enter(Navigation* previous) override {
    calls.push_back(std::string("enter ") + m_name + " from " + NameOf(previous));
  }
  void Leave(Navigation* next) override { calls.push_back(std::string("leave ") + m_name + " to " + NameOf(next)); }
  // Node-like pages never take another in.
  bool Absorb(Navigation*) override { return false; }

private:
  // A null page is recorded as "-", as when the first page is entered or the history is cleared.
  static std::string NameOf(Navigation* page) { return page ? page->GetTitle().ToUtf8().GetChars() : "-"; }
  // Only the pointer is kept, so the name must outlive the page; the tests pass string literals.
  const char* m_name;
};

std::string Current() {
  Ref<Navigation> page = GetCurrentNavigation();
  return page ? page->GetTitle().ToUtf8().GetChars() : "-";
}

class History : public testing::Test {
protected:
  void SetUp() override { calls.clear(); }
  void TearDown() override { ClearNavigationHistory(); }
  static void Show(const char* name) { Navigate(Ref<Navigation>(DT_NEW Page(name)), true); }
};

TEST_F(History, ANewPageAfterGoingBackDropsThePagesAhead) {
  Show("A");
  Show("B");
  Show("C");
  NavigateBack();
  NavigateBack();
  EXPECT_EQ(Current(), "A");
  EXPECT_TRUE(CanNavigateNext());
  Show("D");
  EXPECT_EQ(Current(), "D");
  EXPECT_FALSE(CanNavigateNext());
  // D is the newest page, so going forward does nothing and adds no line to calls.
  NavigateNext();
  EXPECT_EQ(Current(), "D");
  NavigateBack();
  EXPECT_EQ(Current(), "A");
  EXPECT_FALSE(CanNavigateBack());
  NavigateBack();
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(calls, (std::vector<std::string>{"enter A from -", "leave A to B", "enter B from A", "leave B to C",
                                             "enter C from B", "leave C to B", "enter B from C", "leave B to A",
                                             "enter A from B", "leave A to D", "enter D from A", "leave D to A",
                                             "enter A from D"}));
}

TEST_F(History, APageOfTheCurrentPagesClassIsTakenInWithoutEnteringOrLeaving) {
  // Start keeps the inherited Absorb, while Page overrides it to refuse, so the second Start is
  // taken into the first and the current object stays the same.
  struct Start : Navigation {
    void Enter(Navigation*) override { calls.push_back("enter start"); }
    void Leave(Navigation*) override { calls.push_back("leave start"); }
  };
  Navigate(Ref<Navigation>(DT_NEW Start()), true);
  Ref<Navigation> first = GetCurrentNavigation();
  Navigate(Ref<Navigation>(DT_NEW Start()), true);
  EXPECT_EQ(GetCurrentNavigation().Get(), first.Get());
  EXPECT_FALSE(CanNavigateBack());
  EXPECT_EQ(calls, (std::vector<std::string>{"enter start"}));
}

TEST_F(History, ClearingLeavesTheCurrentPageAndForgetsEveryPage) {
  Show("A");
  Show("B");
  ClearNavigationHistory();
  EXPECT_EQ(Current(), "-");
  EXPECT_FALSE(CanNavigateBack());
  EXPECT_EQ(calls.back(), "leave B to -");
  // Showing nothing when there is no page does nothing.
  Navigate(nullptr, true);
  EXPECT_EQ(Current(), "-");
}

}  // namespace
