// morvane-studio at its default window size under a private X server,
// driven as a user drives it: Find on a script page, a word typed that
// occurs nowhere, then one that occurs twice, then Enter until the search
// has gone round, then the window made narrower. Each status the bar shows
// (known by its colour) fits in the status field, and the bar's captions
// fit their labels: the rectangle the studio reports for each holds its
// text, measured in the font the studio draws it with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StudioSession.h"
#include "platform/gfx/DC.h"
#include "ui/DT_UI_Font.h"

namespace {

using studiotest::ReadAll;

// The width of a single line of text in the labels' font (no font is set
// on the bar, nor on the studio's main form: the runtime's default).
int32_t TextWidth(const std::string& text) {
  FontValue value;
  value.ApplyDefaults();
  Ref<Font> font(DT_NEW Font());
  font->Assign(value);
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(1, 1));
  dc->SelectFont(font->GetPlatformFont());
  String wide = String::FromUtf8(text.c_str());
  plat::Rect r{0, 0, 0, 0};
  dc->DrawText(std::u16string_view(wide.GetWChars(), size_t(wide.Length())), r,
               plat::DtCalcRect | plat::DtNoPrefix | plat::DtSingleLine);
  return r.Width();
}

class SearchBar : public studiotest::UserSession {
protected:
  SearchBar() : UserSession("searchbar") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/script/data/searchbar.mvx", "searchbar.mvx"); }

  // The status field and the labels hold their texts, whole: a label draws
  // its text from its left edge; the status field's frame takes three
  // pixels on its left and one on its right.
  void ExpectWhole(const std::string& status) {
    EXPECT_GE(Line("frmMain", "txtStatus").width - 4, TextWidth(status)) << status << "\n" << ReadAll(rects);
    for (const auto& [name, caption] : {std::pair<std::string, std::string>{"txtScriptSearchFor", "Search for text:"},
                                        {"txtScriptSearchScope", "Search:"}})
      EXPECT_GE(Line("frmMain", name).width, TextWidth(caption)) << name << " \"" << caption << "\"";
  }

  // Waits (generously) until most of the status field's inside shows the
  // colour (0xRRGGBB).
  bool AwaitStatusColour(const Rect& status, uint32_t colour) {
    return uitest::Await([&] {
      std::vector<uint32_t> pixels;
      int32_t width = 0, height = 0;
      if (!x.Screenshot(&pixels, &width, &height))
        return false;
      int inside = 0, same = 0;
      for (int py = status.y + 2; py < status.y + status.height - 2 && py < height; ++py)
        for (int px = status.x + 3; px < status.x + status.width - 2 && px < width; ++px) {
          ++inside;
          same += (pixels[size_t(py) * size_t(width) + size_t(px)] & 0xFFFFFFu) == colour;
        }
      return inside > 0 && same * 2 > inside;
    });
  }
};

TEST_F(SearchBar, EveryStatusAndCaptionShowsWholeAtTheDefaultSize) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - SearchBar - " + document + "$")) << studio.output;
  if (Await("tvDoc").Empty())
    GTEST_SKIP() << "the studio shows no project tree in this layout";
  // The module's page, its caret at the start; then Find.
  ASSERT_TRUE(Click("frmMain", "tvDoc[Main]"));
  ASSERT_TRUE(Click("frmMain", "edit"));
  Xdo({"key", "ctrl+Home"});
  ASSERT_TRUE(Click("frmMain", "\"Find (CTRL+F)\"")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmMain", "efScriptSearch").Empty()) << ReadAll(rects);

  // The module holds recordsEnteredInTheMonth twice, the caret before both: typing
  // searches by itself; Enter steps to the second match, then back to the
  // caret, which completes the search.
  const struct {
    bool clear;          // the entry's text deleted first
    const char* typed;   // into the entry
    int enters;          // Enter presses after it
    uint32_t colour;     // of the status field
    const char* status;  // its caption
  } steps[] = {
      {false, "recordsEnteredInTheWeeks", 0, 0xFFC0C0, "'recordsEnteredInTheWeeks' not found."},
      {true, "recordsEnteredInTheMonth", 0, 0xF0F0F0, "'recordsEnteredInTheMonth' found."},
      {false, "", 2, 0xFFFFC0, "'recordsEnteredInTheMonth' search complete."},
  };
  for (const auto& step : steps) {
    if (step.clear)
      Xdo({"key", "ctrl+a", "BackSpace"});
    if (*step.typed)
      Xdo({"type", "--delay", "60", step.typed});
    for (int i = 0; i < step.enters; ++i)
      Xdo({"key", "Return"});
    Rect status = Await("frmMain", "txtStatus");
    ASSERT_FALSE(status.Empty()) << "no status field in\n" << ReadAll(rects);
    EXPECT_TRUE(AwaitStatusColour(status, step.colour)) << step.status;
    ExpectWhole(step.status);
  }

  // On a narrower window (the page 420 pixels wide, the panels beside it
  // as they were) the bar takes more rows; the last status still shows
  // whole.
  const Rect bar = Line("frmMain", "grpScriptSearch"), main = Line("frmMain", "frmMain");
  std::string window = XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio - SearchBar' | head -1");
  window.erase(window.find_last_not_of("\n") + 1);
  Xdo({"windowsize", window, std::to_string(main.width - (bar.width - 420)), std::to_string(main.height)});
  const Rect narrow = AwaitThat("frmMain", "grpScriptSearch", [&](const Rect& r) { return r.width < bar.width; });
  ASSERT_LT(narrow.width, bar.width) << ReadAll(rects);
  EXPECT_GT(narrow.height, bar.height);
  Rect status = Await("frmMain", "txtStatus");
  EXPECT_TRUE(AwaitStatusColour(status, 0xFFFFC0));
  ExpectWhole(steps[2].status);
}

}  // namespace
