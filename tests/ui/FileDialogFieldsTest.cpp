// The file dialog's own fields, driven by injected input: the filter button
// shows each filter's whole caption, and Ctrl+A in the name field selects
// the name so that typing replaces it.
#include "Fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/gfx/DC.h"
#include "platform/ui/Dialogs.h"

using namespace plat;
using namespace uitest;
namespace fs = std::filesystem;

namespace {

class FileDialogFields : public UiTest {
protected:
  fs::path dir;
  void SetUp() override {
    UiTest::SetUp();
    dir = fs::path(::testing::TempDir()) / ("filedialog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* n : {"a.txt", "old.txt"}) std::ofstream(dir / n) << "x";
  }
  void TearDown() override {
    fs::remove_all(dir);
    UiTest::TearDown();
  }
  static std::u16string W(const fs::path& p) {
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  }
};

std::function<void()> g_steps;
void RunSteps(HWND, UINT, uintptr_t id, uint32_t) {
  KillTimer(nullptr, id);
  // The steps may queue later ones of their own.
  std::function<void()> steps = std::move(g_steps);
  steps();
}
void Later(std::function<void()> steps) {
  g_steps = std::move(steps);
  SetTimer(nullptr, 0, 1, RunSteps);
}

// The width the caption takes in the buttons' font.
int32_t CaptionWidth(const std::u16string& caption) {
  std::unique_ptr<DC> dc = DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(1, 1));
  dc->SelectFont(Font());
  Rect r(0, 0, 0, 0);
  dc->DrawText(caption, r, DtLeft | DtSingleLine | DtNoPrefix | DtCalcRect);
  return r.Width();
}

RECT ClientRectOf(HWND h, HWND dialog) {
  RECT r;
  GetWindowRect(h, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

TEST_F(FileDialogFields, TheFilterButtonHoldsEachFiltersWholeCaption) {
  FileDialogRequest r;
  r.path = W(dir);
  r.filters = {{u"Morvane Applications (*.xml;*.mvx;*.mvh)", {u"*.xml", u"*.mvx", u"*.mvh"}},
               {u"Every file, whatever its kind or extension (*)", {u"*"}},
               {u"Text", {u"*.txt"}}};
  std::vector<std::u16string> chosen;
  struct Seen {
    std::u16string caption;
    RECT button, ok, client;
  };
  std::vector<Seen> seen;
  Later([&] {
    HWND dialog = GetActiveWindow();
    for (size_t i = 0; i < r.filters.size(); ++i) {
      HWND filter = GetDlgItem(dialog, DialogIdFilter);
      RECT client;
      GetClientRect(dialog, &client);
      seen.push_back({GetWindowText(filter), ClientRectOf(filter, dialog),
                      ClientRectOf(GetDlgItem(dialog, DialogIdOk), dialog), client});
      SendMessage(dialog, WM_COMMAND, DialogIdFilter, 0);  // as its click does
    }
    headless::KeyPress(VK_ESCAPE);
  });
  EXPECT_FALSE(ShowFileDialogWindow(r, &chosen));
  ASSERT_EQ(seen.size(), r.filters.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const Seen& s = seen[i];
    EXPECT_EQ(s.caption, r.filters[i].desc);
    EXPECT_GT(s.button.right - s.button.left, CaptionWidth(s.caption) + 8) << "the caption is cut";
    EXPECT_LE(s.button.right, s.ok.left) << "the button runs under OK";
    EXPECT_GE(s.button.left, s.client.left);
    EXPECT_LE(s.ok.right, s.client.right);
  }
}

TEST_F(FileDialogFields, CtrlASelectsTheNameSoTypingReplacesIt) {
  FileDialogRequest r;
  r.path = W(dir / "old.txt");  // the name field starts with "old.txt"
  r.flags = FileDialogMustExist;
  std::vector<std::u16string> chosen;
  std::u16string before;
  Later([&] {
    before = GetWindowText(GetDlgItem(GetActiveWindow(), DialogIdName));
    headless::Key(VK_CONTROL, true);
    headless::KeyPress('A');
    headless::Key(VK_CONTROL, false);
    headless::TypeText(u"a.txt");
    headless::KeyPress(VK_RETURN);
    // Without the selection the name would be "old.txta.txt": the message
    // that it does not exist, then the dialog, are closed.
    headless::KeyPress(VK_ESCAPE);
    headless::KeyPress(VK_ESCAPE);
  });
  ASSERT_TRUE(ShowFileDialogWindow(r, &chosen));
  EXPECT_EQ(before, u"old.txt");
  EXPECT_EQ(chosen, (std::vector<std::u16string>{W(dir / "a.txt")}));
}

// The folder field names the folder whose files the list shows, from the
// start and after a folder is entered.
TEST_F(FileDialogFields, TheFolderFieldNamesTheFolderTheListShows) {
  fs::create_directories(dir / "sub");
  FileDialogRequest r;
  r.path = W(dir);
  r.flags = FileDialogSave;
  std::vector<std::u16string> chosen;
  std::u16string before, after;
  Later([&] {
    HWND dialog = GetActiveWindow();
    before = GetWindowText(GetDlgItem(dialog, DialogIdFolder));
    headless::TypeText(u"sub");
    headless::KeyPress(VK_RETURN);  // a typed folder is entered
    Later([&, dialog] {
      after = GetWindowText(GetDlgItem(dialog, DialogIdFolder));
      headless::KeyPress(VK_ESCAPE);
    });
  });
  EXPECT_FALSE(ShowFileDialogWindow(r, &chosen));
  EXPECT_EQ(before, W(dir));
  EXPECT_EQ(after, W(fs::canonical(dir / "sub")));
}

}  // namespace
