// Window regions of top-level windows on a real X server: the X window takes
// the region's shape, so the window under it shows (and takes the pointer)
// outside the region, and the screen equals the headless picture.
#include "Fixture.h"
#include "XServer.h"

#include "platform/gfx/Image.h"

using namespace plat;
using namespace uitest;

namespace {

LRESULT Solid(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    ps.dc->FillRect(Rect(r.left, r.top, r.right, r.bottom), static_cast<Color>(GetWindowLongPtr(h, GWLP_USERDATA)));
    EndPaint(h, ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

int g_downs = 0;
HWND g_downIn = nullptr;

LRESULT Counting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) {
    ++g_downs;
    g_downIn = h;
  }
  return Solid(h, m, w, l);
}

// A red window under a blue topmost one shaped as a 10 px ring: the red shows and
// takes clicks inside the ring.
struct Scene {
  HWND under = nullptr, ring = nullptr;
  void Build() {
    WNDCLASS c;
    c.lpfnWndProc = Counting;
    c.lpszClassName = "RegionSolid";
    RegisterClass(c);
    under = CreateWindowEx(0, "RegionSolid", u"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, 0, nullptr);
    SetWindowLongPtr(under, GWLP_USERDATA, static_cast<intptr_t>(Rgb(255, 0, 0)));
    ring = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, "RegionSolid", u"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, 0, nullptr);
    SetWindowLongPtr(ring, GWLP_USERDATA, static_cast<intptr_t>(Rgb(0, 0, 255)));
    RECT band[4] = {{0, 0, 200, 10}, {0, 190, 200, 200}, {0, 10, 10, 190}, {190, 10, 200, 190}};
    SetWindowRegion(ring, band, 4, true);
    InvalidateRect(under, nullptr, true);
    InvalidateRect(ring, nullptr, true);
  }
};

uint32_t At(const std::vector<uint32_t>& px, int32_t width, int x, int y) {
  return px[static_cast<size_t>(y * width + x)] & 0x00FFFFFFu;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* px, int32_t* w, int32_t* h) {
  std::shared_ptr<Bitmap> b = LoadImageFile(path);
  if (!b) return false;
  *w = b->Width();
  *h = b->Height();
  px->clear();
  for (int32_t y = 0; y < *h; ++y) px->insert(px->end(), b->Row(y), b->Row(y) + *w);
  return true;
}

TEST(X11Region, AShapedWindowShowsAndPassesClicksToTheWindowUnderItOutsideItsRegion) {
  if (!XServer::Have("xdotool") || !XServer::Have("xwd")) GTEST_SKIP() << "xdotool or xwd missing";
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "no Xvfb could be started";
  std::string error;
  ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::X11, &error)) << error;
  Scene x;
  x.Build();
  std::vector<uint32_t> screen;
  int32_t sw = 0, sh = 0;
  ASSERT_TRUE(PumpUntil(kEventMs, [&] {
    return server.Screenshot(&screen, &sw, &sh) && At(screen, sw, 200, 200) == 0xFF0000u &&
           At(screen, sw, 105, 200) == 0x0000FFu;
  })) << "inside the ring " << std::hex << At(screen, sw, 200, 200) << ", on it " << At(screen, sw, 105, 200);
  // A click inside the ring reaches the red window.
  g_downs = 0;
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "200", "200", "click", "1"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [] { return g_downs > 0; }));
  EXPECT_EQ(g_downIn, x.under);
  g_downs = 0;
  ASSERT_EQ(XServer::Run({"xdotool", "mousemove", "105", "200", "click", "1"}), 0);
  ASSERT_TRUE(PumpUntil(kEventMs, [] { return g_downs > 0; }));
  EXPECT_EQ(g_downIn, x.ring);
  // Removing the region makes the window whole again.
  SetWindowRegion(x.ring, nullptr, 0, true);
  EXPECT_TRUE(PumpUntil(kEventMs, [&] {
    return server.Screenshot(&screen, &sw, &sh) && At(screen, sw, 200, 200) == 0x0000FFu;
  }));
  RECT band[4] = {{0, 0, 200, 10}, {0, 190, 200, 200}, {0, 10, 10, 190}, {190, 10, 200, 190}};
  SetWindowRegion(x.ring, band, 4, true);
  ASSERT_TRUE(PumpUntil(kEventMs, [&] {
    return server.Screenshot(&screen, &sw, &sh) && At(screen, sw, 200, 200) == 0xFF0000u;
  }));
  CloseDisplay();
  server.Stop();

  // The headless picture of the same scene is the same.
  ASSERT_TRUE(OpenDisplayOfKind(DisplayKind::Headless));
  Scene h;
  h.Build();
  Pump();
  std::string path = ::testing::TempDir() + "/region.png";
  ASSERT_TRUE(WriteScreenPng(path.c_str()));
  std::vector<uint32_t> picture;
  int32_t pw = 0, ph = 0;
  ASSERT_TRUE(ReadPng(path, &picture, &pw, &ph));
  size_t differing = 0;
  for (int y = 100; y < 300; ++y)
    for (int xx = 100; xx < 300; ++xx) differing += At(picture, pw, xx, y) != At(screen, sw, xx, y);
  EXPECT_EQ(differing, 0u);
  CloseDisplay();
}

}  // namespace
