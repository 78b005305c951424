// Another program's clipboard text pasted into an entry field under X: a
// text of 10 MB comes in pieces (the INCR protocol) and arrives whole.
#include "WidgetX11.h"


using widgettest::N;
using widgettest::Xdo;

using ClipboardX11 = widgettest::WidgetX11;

TEST_F(ClipboardX11, ATenMegabyteTextFromAnotherProgramIsPastedWhole) {
  if (!uitest::XServer::Have("xclip"))
    GTEST_SKIP() << "xclip missing";
  widgettest::Scratch s("paste_x11.xml");
  // "start" + 10,485,750 letters + "final": 10 MiB, far above what one
  // property change can carry, so xclip sends it incrementally.
  const std::string text = s.Path("big.txt");
  widgettest::Sh("{ printf start; head -c 10485750 /dev/zero | tr '\\0' x; printf final; } > '" + text + "'");
  m_run.Start(s.Path("paste_x11.xml"));
  ASSERT_TRUE(formtest::X11App::WaitForCaption("Paste ready"));
  // xclip owns the selection until the server goes; the paste waits until it
  // answers.
  uitest::XServer::Output("timeout 120 xclip -i -selection clipboard '" + text + "' >/dev/null 2>&1 &");
  ASSERT_TRUE(uitest::Await([] {
    return uitest::XServer::Output("timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null")
               .find("UTF8_STRING") != std::string::npos;
  })) << "xclip never took the clipboard";
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindClient(cx, cy));
  Xdo({"mousemove", N(cx + 60), N(cy + 22)});
  Xdo({"click", "1"});
  Xdo({"key", "ctrl+v"});
  EXPECT_TRUE(formtest::X11App::WaitForCaption("Pasted 10485760")) << m_run.Err();
  Xdo({"key", "Escape"});
  EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
  EXPECT_EQ(m_run.Out(), "close 10485760 start final\n");
}
