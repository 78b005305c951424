// The studio's state word: flag names, requirements texts, reasons, and the
// word for the states an application goes through.
#include <gtest/gtest.h>

#include <string>

#include "studio/tree/AP_Action.h"
#include "studio/commands/AP_State.h"

namespace {

// Checks the studio's state word from several sides: names and requirement texts become bits,
// missing bits become a reason, and a StudioStateContext becomes the whole word. The undo and redo
// bits come from an action history that outlives a single test, so the tests that compute the word
// clear it first. Contexts are plain values, mostly built by copying a simpler one and changing a
// field or two.
std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

TEST(StudioState, RequirementsTextsParseToTheOrOfTheirNames) {
  struct Case {
    const char16_t* text;
    int32_t mask;
  } cases[] = {
      {u"AppExists|AppDirty", 0xA},
      {u" appexists | APPDIRTY ", 0xA},
      {u"", 0},
      {u"|||", 0},
      {u"NoSuchFlag", 0},
      {u"NoSuchFlag|Selection", 0x100},
      {u"FormDesign|FormLayoutAbs|UndoExists", 0x800000 | 0x200000 | 0x40},
      {u"AppUnlocked|AppUnlocked", 0x1},
  };
  // Parts are joined by OR, not added: a repeated AppUnlocked stays 0x1, and AppExists|AppDirty
  // gives 0x8 | 0x2 = 0xA. Empty or unknown parts contribute nothing and do not spoil the others.
  for (const Case& c : cases)
    EXPECT_EQ(ParseRequirements(c.text), c.mask) << Utf8(String(c.text));
  EXPECT_EQ(StateFlagByName(u"NodeNavExists"), 0x80000);
  EXPECT_EQ(StateFlagByName(u"nodenavexists"), 0x80000);
}

TEST(StudioState, TheExplanationIsTheReasonOfTheFirstMissingFlag) {
  EXPECT_EQ(Utf8(GetDisabledExplanation(0x6)),
            "an application is not currently within selection or has not been modified");
  EXPECT_EQ(Utf8(GetDisabledExplanation(0x80000)), "an application node is not currenly selected");
  EXPECT_EQ(Utf8(GetDisabledExplanation(0x2000)), "the application does not target a PDA device");
  // With no bit set, or with a bit that has no reason, the text is empty.
  EXPECT_EQ(Utf8(GetDisabledExplanation(0)), "");
  EXPECT_EQ(Utf8(GetDisabledExplanation(0x1000000)), "");
}

TEST(StudioState, TheTableIsRebuiltAfterItWasReleased) {
  EXPECT_EQ(StateFlagByName(u"DBConnected"), 0x40000);
  ReleaseStateFlagTable();
  EXPECT_EQ(StateFlagByName(u"DBConnected"), 0x40000);
}

TEST(StudioState, TheWordFollowsTheSelectedApplicationsState) {
  // Undo or redo entries left by another test would set 0x40 or 0x80 and break the exact
  // comparisons below.
  ClearActionHistory();
  constexpr int32_t kAppBits = 0x1 | 0x2 | 0x8 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 |
                               0x10000 | 0x20000 | 0x40000 | 0x100000 | 0x800000;
  StudioStateContext none;
  EXPECT_EQ(ComputeStudioStateFlags(none) & kAppBits, 0);
  EXPECT_EQ(ComputeStudioStateFlags(none), 0x400000);  // relative layout

  StudioStateContext idle;
  idle.selectedCount = 1;
  idle.appExists = true;
  StudioStateContext running = idle;
  running.appHasSession = true;
  StudioStateContext paused = running;
  paused.appDebugPaused = true;
  StudioStateContext device = idle;
  device.appTargetsDesktop = false;
  device.appModified = true;
  device.anyAppModified = true;
  StudioStateContext column = idle;
  column.inDatabase = column.inTable = true;
  StudioStateContext connectedForm = idle;
  connectedForm.databaseConnected = true;  // no database shown: not connected
  connectedForm.inForm = true;
  connectedForm.formLayoutAbsolute = true;
  struct Case {
    const char* what;
    // The table holds references, so the contexts must outlive the loop.
    const StudioStateContext& context;
    int32_t word;
  } cases[] = {
      {"idle", idle, 0x1 | 0x8 | 0x100 | 0x200 | 0x400 | 0x400000},
      {"running", running, 0x8 | 0x100 | 0x800 | 0x400000},
      {"paused at a break point", paused, 0x8 | 0x100 | 0x400 | 0x800 | 0x1000 | 0x400000},
      {"modified, for a device", device, 0x1 | 0x2 | 0x4 | 0x8 | 0x100 | 0x200 | 0x400 | 0x2000 | 0x400000},
      {"a table's column", column, 0x1 | 0x8 | 0x100 | 0x200 | 0x400 | 0x10000 | 0x20000 | 0x400000},
      {"a form, absolute", connectedForm, 0x1 | 0x8 | 0x100 | 0x200 | 0x400 | 0x200000 | 0x800000},
  };
  // Words are compared whole. A session takes 0x1, 0x200 and 0x400 from the idle word and adds
  // 0x800; a pause gives 0x400 back and adds 0x1000. An absolute form swaps 0x400000 for 0x200000.
  for (const Case& c : cases)
    EXPECT_EQ(ComputeStudioStateFlags(c.context), c.word) << c.what;
}

TEST(StudioState, UndoAndRedoBitsFollowTheHistory) {
  ClearActionHistory();
  StudioStateContext none;
  PerformAction(DT_NEW Action());
  // 0xC0 covers both history bits, so the check also shows that redo is off while undo is on.
  EXPECT_EQ(ComputeStudioStateFlags(none) & 0xC0, 0x40);
  UndoAction();
  EXPECT_EQ(ComputeStudioStateFlags(none) & 0xC0, 0x80);
  ClearActionHistory();
  EXPECT_EQ(GetStudioStateFlags() & 0xC0, 0);
}

}  // namespace
