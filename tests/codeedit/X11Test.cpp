// The code editor on a real X server (Xvfb), driven by xdotool: clicks and
// typing reach it as on the headless display, keywords show in their colour
// on the screen, and a click in the folding margin reaches the parent.
#include "Host.h"
#include "XServer.h"

using namespace plat;
using namespace cetest;

namespace {

class CodeEditX11 : public CodeEditTest {
protected:
  uitest::XServer server;
  void SetUp() override {
    if (!uitest::XServer::Have("xdotool") || !uitest::XServer::Have("xwd")) GTEST_SKIP() << "xdotool or xwd missing";
    if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
    std::string error;
    ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::X11, &error)) << error;
    PrepareHost();
  }
  void TearDown() override {
    CloseDisplay();
    server.Stop();
  }
  // Whether the X screen shows the host window (at 100, 100) as the window
  // system composed it: its paints have reached the server.
  bool ShownOnScreen() {
    RECT r{};
    if (!GetWindowRect(host, &r)) return false;
    std::vector<uint32_t> composed(size_t(r.Width()) * size_t(r.Height())), screen;
    int32_t sw = 0, sh = 0;
    if (!CaptureWindowPixels(host, composed.data(), r.Width(), r.Height()) || !server.Screenshot(&screen, &sw, &sh) ||
        r.right > sw || r.bottom > sh)
      return false;
    for (int32_t y = 0; y < r.Height(); ++y)
      for (int32_t x = 0; x < r.Width(); ++x)
        if ((composed[size_t(y) * size_t(r.Width()) + size_t(x)] & 0xFFFFFF) !=
            (screen[size_t(r.top + y) * size_t(sw) + size_t(r.left + x)] & 0xFFFFFF))
          return false;
    return true;
  }
};

TEST_F(CodeEditX11, TypingClickingAndColoursOnTheScreen) {
  ASSERT_EQ(GetDisplayKind(), DisplayKind::X11);
  Make(500, 300);
  SendText(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(SCI_SETLEXER, SCLEX_ESCRIPT);
  SendText(SCI_SETKEYWORDS, 0, "function return");
  Send(SCI_STYLESETFORE, 11, 0x008000);
  Send(SCI_STYLESETBOLD, 11, 1);
  Send(SCI_SETMARGINWIDTHN, 2, 16);
  Send(SCI_SETMARGINMASKN, 2, static_cast<LPARAM>(SC_MASK_FOLDERS));
  Send(SCI_SETMARGINSENSITIVEN, 2, 1);
  Send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDEROPEN, SC_MARK_BOXMINUS);
  Send(SCI_MARKERSETBACK, SC_MARKNUM_FOLDEROPEN, 0x808080);
  ASSERT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return ShownOnScreen(); })) << "the editor never showed";
  // A click in the text focuses the control; typing fills it.
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "mousemove", "300", "200", "click", "1"}), 0);
  ASSERT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return GetFocus() == ed; }));
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "type", "--delay", "15", "function f() {"}), 0);
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "type", "--delay", "15", "return 1;"}), 0);
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "key", "Return", "braceright"}), 0);
  const std::string want = "function f() {\nreturn 1;\n}";
  ASSERT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return Text() == want; })) << "text so far: " << Text();
  EXPECT_EQ(Send(SCI_GETFOLDLEVEL, 0), SC_FOLDLEVELBASE | SC_FOLDLEVELHEADERFLAG);
  // Shift+Home selects the last line; the click at its start puts the caret there.
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "key", "shift+Home"}), 0);
  ASSERT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return Send(SCI_GETSELECTIONSTART) == 25; }));
  EXPECT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return ShownOnScreen(); }));

  // The screen shows the keyword "function" in green at the first line.
  std::vector<uint32_t> screen;
  int32_t sw = 0, sh = 0;
  ASSERT_TRUE(server.Screenshot(&screen, &sw, &sh));
  const int lh = static_cast<int>(Send(SCI_TEXTHEIGHT));
  const int x0 = 110 + static_cast<int>(Send(SCI_POINTXFROMPOSITION, 0, 0));
  const int x1 = 110 + static_cast<int>(Send(SCI_POINTXFROMPOSITION, 0, 8));
  int green = 0, elsewhere = 0;
  for (int y = 110; y < 110 + lh; ++y)
    for (int x = x0; x < x1; ++x) green += (screen[size_t(y * sw + x)] & 0xFFFFFF) == 0x008000;
  for (int y = 110 + lh; y < 110 + 2 * lh; ++y)
    for (int x = x0; x < x1 + 40; ++x) elsewhere += (screen[size_t(y * sw + x)] & 0xFFFFFF) == 0x008000;
  EXPECT_GT(green, 10) << "the keyword is drawn in its colour";
  EXPECT_GT(elsewhere, 10) << "\"return\" on the second line too";
  // The fold margin shows a box on the header; a click there reaches the
  // parent, which folds the block: the closing brace's line is hidden.
  const int foldX = 110 + static_cast<int>(Send(SCI_GETMARGINWIDTHN, 1)) + 8;
  int boxes = 0;
  for (int y = 110; y < 110 + lh; ++y)
    for (int x = foldX - 8; x < foldX + 8; ++x) boxes += (screen[size_t(y * sw + x)] & 0xFFFFFF) == 0x808080;
  EXPECT_GT(boxes, 4);
  ASSERT_EQ(uitest::XServer::Run({"xdotool", "mousemove", std::to_string(foldX), std::to_string(110 + lh / 2),
                                  "click", "1"}),
            0);
  ASSERT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return !NotesOf(SCN_MARGINCLICK).empty(); }));
  EXPECT_EQ(NotesOf(SCN_MARGINCLICK)[0].margin, 2);
  Send(SCI_TOGGLEFOLD, static_cast<WPARAM>(Send(SCI_LINEFROMPOSITION, static_cast<WPARAM>(NotesOf(SCN_MARGINCLICK)[0].position))));
  EXPECT_EQ(Send(SCI_GETLINEVISIBLE, 2), 0);
  EXPECT_TRUE(uitest::PumpUntil(uitest::kEventMs, [&] { return ShownOnScreen(); }));
  ASSERT_TRUE(server.Screenshot(&screen, &sw, &sh));
  elsewhere = 0;
  for (int y = 110 + lh; y < 110 + 2 * lh; ++y)
    for (int x = x0; x < x1 + 40; ++x) elsewhere += (screen[size_t(y * sw + x)] & 0xFFFFFF) == 0x008000;
  EXPECT_EQ(elsewhere, 0) << "the folded block's lines are gone from the screen";
}

}  // namespace
