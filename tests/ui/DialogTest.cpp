// The common dialogs: answered by the hook, cancelled when no one could
// answer, and as windows driven by injected input.
#include "Fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/gfx/Printer.h"
#include "platform/ui/Dialogs.h"

using namespace plat;
using namespace uitest;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder with three files and a subfolder, which the file and folder
// dialogs then list. The row numbers and names used in the tests depend on exactly this content.
class Dialogs : public UiTest {
protected:
  fs::path dir;
  void SetUp() override {
    UiTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's folders.
    dir = fs::path(::testing::TempDir()) / ("dialogs-" + std::to_string(::getpid()));
    // Clears whatever an earlier run left under the same name, since an extra file would shift the
    // list rows.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // Each temporary stream is closed at the end of its statement, so the files are complete on
    // disk before a dialog reads the folder.
    for (const char* n : {"a.txt", "b.csv", "c.txt"}) std::ofstream(dir / n) << "x";
  }
  void TearDown() override {
    fs::remove_all(dir);
    UiTest::TearDown();
  }
  // Widens byte by byte, which gives the right text for ASCII paths only.
  std::u16string W(const fs::path& p) {
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  }
};

// The timer callback has no parameter for user data, so the steps travel through this global. Only
// one set can be pending: a second Later replaces the first.
std::function<void()> g_steps;
void RunSteps(HWND, UINT, uintptr_t id, uint32_t) {
  // Stopped before the steps run, so that messages handled during them cannot start the same steps
  // again.
  KillTimer(nullptr, id);
  g_steps();
}
// Call this just before opening a dialog. The Show functions return only once the dialog is
// answered, so its input has to come from a timer that fires inside the dialog's own message loop.
void Later(std::function<void()> steps) {
  g_steps = std::move(steps);
  SetTimer(nullptr, 0, 1, RunSteps);
}

// Clicks the list row `index` of the active dialog.
// The top of the active dialog's list: below the folder field where the
// dialog has one (the file dialogs), else 10 pixels into the client area.
int ListTop() {
  HWND dialog = GetActiveWindow();
  HWND folder = GetDlgItem(dialog, DialogIdFolder);
  if (!folder)
    return 10;
  RECT r;
  GetWindowRect(folder, &r);
  // The field's rectangle is in screen coordinates, while ClickRow reckons in the dialog's client
  // area, hence the conversion.
  POINT bottom{r.left, r.bottom};
  ScreenToClient(dialog, &bottom);
  return bottom.y + 6;
}

void ClickRow(int index, bool doubleClick = false, bool ctrl = false) {
  // Rows are 18 pixels high and the click lands in the middle of one. In a dialog without a folder
  // field, row 5 gives y = 10 + 1 + 90 + 9 = 110.
  POINT p{40, ListTop() + 1 + index * 18 + 9};
  ClientToScreen(GetActiveWindow(), &p);
  if (ctrl) headless::Key(VK_CONTROL, true);
  // Moves the clock on so that this click is not paired with an earlier one as a double click. The
  // second click below follows without such a step, because there the pairing is wanted.
  headless::AdvanceClock(1000);
  headless::Click(p.x, p.y);
  if (doubleClick) headless::Click(p.x, p.y);
  if (ctrl) headless::Key(VK_CONTROL, false);
}

struct HookLog {
  // Has no initial value, so read it only after a dialog has gone through the hook.
  DialogKind kind;
  uint32_t flags = 0;
  size_t filters = 0;
};

bool AnswerFile(DialogKind kind, const void* request, DialogAnswer* answer, void* context) {
  auto* log = static_cast<HookLog*>(context);
  log->kind = kind;
  if (kind == DialogKind::File) {
    // What the request points to depends on the kind, so the cast is valid only inside this
    // branch.
    auto* r = static_cast<const FileDialogRequest*>(request);
    log->flags = r->flags;
    log->filters = r->filters.size();
    answer->paths = {u"/data/one.csv", u"/data/two.csv"};
    return true;
  }
  return false;  // everything else: cancelled
}

TEST_F(Dialogs, TheHookAnswersAndHeadlessWithoutAHookCancels) {
  HookLog log;
  SetDialogHook(AnswerFile, &log);
  FileDialogRequest r;
  r.flags = FileDialogMulti | FileDialogMustExist;
  r.filters = {{u"CSV", {u"*.csv"}}, {u"All", {u"*"}}};
  std::vector<std::u16string> chosen;
  ASSERT_TRUE(RunFileDialog(r, &chosen));
  EXPECT_EQ(chosen, (std::vector<std::u16string>{u"/data/one.csv", u"/data/two.csv"}));
  EXPECT_EQ(log.flags, static_cast<uint32_t>(FileDialogMulti | FileDialogMustExist));
  EXPECT_EQ(log.filters, 2u);
  // The 5 is a marker: it must still be there after the cancelled dialog, which shows that the
  // result is left untouched.
  Color c = 5;
  EXPECT_FALSE(RunColorDialog(nullptr, Rgb(1, 2, 3), &c));
  EXPECT_EQ(log.kind, DialogKind::Color);
  EXPECT_EQ(c, 5u);
  // From here on no hook can answer, so the Run functions must return false without opening a
  // window. It also drops the hook's pointer to the local log.
  SetDialogHook(nullptr, nullptr);
  EXPECT_FALSE(RunFileDialog(r, &chosen));
  std::string printer;
  EXPECT_FALSE(RunPrinterDialog(nullptr, &printer));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // nothing was shown
}

TEST_F(Dialogs, OpenFileByTypingAndByChoosingSeveral) {
  FileDialogRequest r;
  r.path = W(dir);
  r.filters = {{u"Text", {u"*.txt"}}, {u"All", {u"*"}}};
  r.flags = FileDialogMustExist;
  std::vector<std::u16string> chosen;
  Later([] {
    // Only the bare name is typed; the expected result shows that it is resolved against the
    // folder in r.path.
    headless::TypeText(u"a.txt");
    headless::KeyPress(VK_RETURN);
  });
  ASSERT_TRUE(ShowFileDialogWindow(r, &chosen));
  EXPECT_EQ(chosen, (std::vector<std::u16string>{W(dir / "a.txt")}));
  // A name that does not exist is refused with a message; Escape then cancels.
  Later([] {
    headless::TypeText(u"zzz.txt");
    headless::KeyPress(VK_RETURN);
    headless::KeyPress(VK_ESCAPE);  // the message
    headless::KeyPress(VK_ESCAPE);  // the dialog
  });
  EXPECT_FALSE(ShowFileDialogWindow(r, &chosen));
  // Rows: "../", "sub/", "a.txt", "c.txt" (the filter hides b.csv).
  r.flags = FileDialogMulti;
  Later([] {
    // The plain click selects a.txt alone, and the Ctrl click then adds c.txt without dropping it.
    ClickRow(2);
    ClickRow(3, false, true);
    headless::KeyPress(VK_RETURN);
  });
  ASSERT_TRUE(ShowFileDialogWindow(r, &chosen));
  EXPECT_EQ(chosen, (std::vector<std::u16string>{W(dir / "a.txt"), W(dir / "c.txt")}));
}

TEST_F(Dialogs, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  FileDialogRequest r;
  r.path = W(dir / "new.txt");
  r.defaultExt = u"txt";
  r.flags = FileDialogSave | FileDialogPromptOverwrite;
  std::vector<std::u16string> chosen;
  Later([] {
    // End puts the caret behind the seven characters of "new.txt", so seven backspaces empty the
    // field. The typed "a" becomes "a.txt" through the default extension, and as SetUp created
    // that file, the question about replacing it appears.
    headless::KeyPress(VK_END);
    for (int i = 0; i < 7; ++i) headless::KeyPress(VK_BACK);  // clear "new.txt"
    headless::TypeText(u"a");
    headless::KeyPress(VK_RETURN);
    headless::KeyPress(VK_RETURN);  // "Yes" to replacing a.txt
  });
  ASSERT_TRUE(ShowFileDialogWindow(r, &chosen));
  EXPECT_EQ(chosen, (std::vector<std::u16string>{W(dir / "a.txt")}));
}

TEST_F(Dialogs, FolderColourAndPrinterWindows) {
  FolderDialogRequest f;
  f.path = W(dir);
  f.newFolderButton = true;
  std::u16string folder;
  Later([] {
    ClickRow(1);  // "sub/"
    headless::KeyPress(VK_RETURN);
  });
  ASSERT_TRUE(ShowFolderDialogWindow(f, &folder));
  EXPECT_EQ(folder, W(dir / "sub"));

  Color c = 0;
  Later([] {
    headless::KeyPress(VK_END);
    for (int i = 0; i < 7; ++i) headless::KeyPress(VK_BACK);
    headless::TypeText(u"#102030");
    headless::KeyPress(VK_RETURN);
  });
  ASSERT_TRUE(ShowColorDialogWindow(nullptr, Rgb(255, 0, 0), &c));
  EXPECT_EQ(c, Rgb(0x10, 0x20, 0x30));
  // c still holds 0x10, 0x20, 0x30 from the previous dialog, so finding red afterwards proves that
  // this one wrote its result.
  Later([] { ClickRow(5, true); });  // a palette row, double-clicked
  ASSERT_TRUE(ShowColorDialogWindow(nullptr, Rgb(255, 0, 0), &c));
  EXPECT_EQ(c, Rgb(255, 0, 0));  // the sixth colour is red

  std::string printer;
  // Return alone accepts the printer selected at the start, which must be the default one.
  Later([] { headless::KeyPress(VK_RETURN); });
  ASSERT_TRUE(ShowPrinterDialogWindow(nullptr, &printer));
  EXPECT_EQ(printer, DefaultPrinterName());
}

}  // namespace
