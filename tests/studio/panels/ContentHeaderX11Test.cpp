// The content header's caret position as a user meets it: morvane-studio
// on a private X server, a script module's page opened from the project
// tree and left again, the header's position field looked at on screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class ContentHeader : public studiotest::UserSession {
protected:
  ContentHeader() : UserSession("contentheader") {}
  void SetUp() override { Open(MORVANE_TEST_DATA "/studio/panels/data/header.mvx", "header.mvx"); }
  void ClickOffset(const std::string& name, int dx) {
    Rect r = Await(name);
    ASSERT_FALSE(r.Empty()) << name << "\n" << ReadAll(rects);
    Xdo({"mousemove", std::to_string(r.x + dx), std::to_string(r.y + r.height / 2)});
    Xdo({"click", "1"});
  }
  // Whether the position field shows any text: a pixel of its rectangle
  // that is not the colour of its first.
  bool ShowsText(const Rect& field) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!x.Screenshot(&px, &w, &h) || field.x + field.width > w || field.y + field.height > h)
      return false;
    const uint32_t ground = px[size_t(field.y) * size_t(w) + size_t(field.x)] & 0xFFFFFF;
    for (int row = field.y; row < field.y + field.height; ++row)
      for (int col = field.x; col < field.x + field.width; ++col)
        if ((px[size_t(row) * size_t(w) + size_t(col)] & 0xFFFFFF) != ground)
          return true;
    return false;
  }
  // Waits (generously) until the field, where it stands now, shows text or
  // none; the header is laid out anew with each page.
  bool AwaitText(bool shown) {
    return uitest::Await([&] {
      Rect field = Line("frmMain", "txtLineCol");
      return !field.Empty() && ShowsText(field) == shown;
    });
  }
};

TEST_F(ContentHeader, TheCaretPositionShowsOnAScriptPageOnlyAndGoesWithIt) {
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(AwaitWindow("^Morvane Studio - Header - ")) << studio.output << ReadAll(rects);

  // Each way of leaving the script page takes its caret position along.
  struct Leave {
    const char* element;
    int dx;
  };
  for (const Leave& leave : {Leave{"tvDoc[frmMain \"Main\"]", 40}, Leave{"btnClose", 10}}) {
    SCOPED_TRACE(leave.element);
    ClickOffset("tvDoc[Main]", 40);
    ASSERT_FALSE(Await("frmMain", "edit").Empty()) << ReadAll(rects);
    EXPECT_TRUE(AwaitText(true)) << "no caret position on the script page";
    ClickOffset(leave.element, leave.dx);
    EXPECT_TRUE(Gone("frmMain", "edit")) << ReadAll(rects);
    EXPECT_TRUE(AwaitText(false)) << "the caret position stays after the page is left";
  }
}

}  // namespace
