// A device application as its user sees it: the morvane program shows it in
// the emulator's frame, its default form in the skin's screen area at the
// device's size, on a private X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "WidgetX11.h"
#include "X11App.h"
#include "XServer.h"

using formtest::X11App;
using uitest::XServer;

namespace {

uint32_t At(const std::vector<uint32_t>& px, int32_t w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }

// The first pixel of a colour, row by row.
bool Find(const std::vector<uint32_t>& px, int32_t w, int32_t h, uint32_t colour, int& fx, int& fy) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (At(px, w, x, y) == colour) {
        fx = x;
        fy = y;
        return true;
      }
  return false;
}


// Waits until the application's output holds the text.
bool WaitForOut(X11App& run, const std::string& text) {
  return uitest::Await([&] { return run.Out().find(text) != std::string::npos; });
}

// Waits until no shown window has the caption.
bool WaitGone(const std::string& caption) {
  return uitest::Await([&] { return uitest::WindowNamed("^" + caption + "$").empty(); });
}

// Takes screenshots until the condition holds of one.
template <class Condition>
bool WaitForScreen(X11App& run, std::vector<uint32_t>& px, int32_t& w, int32_t& h, Condition holds) {
  return uitest::Await([&] { return run.Server().Screenshot(&px, &w, &h) && holds(); });
}

// Where the only shown window with the caption lies: left, top, width, height.
bool WindowPlace(X11App& run, const std::string& caption, int place[4]) {
  const std::string where = widgettest::Sh("DISPLAY='" + run.Server().Name() + "' xdotool search --onlyvisible --name '^" +
                                           caption + "$' getwindowgeometry --shell");
  return std::sscanf(where.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &place[0], &place[1], &place[2],
                     &place[3]) == 4;
}

// Clicks at an offset from the window's right and bottom edges.
void ClickFromBottomRight(const int place[4], int fromRight, int fromBottom) {
  XServer::Run({"xdotool", "mousemove", std::to_string(place[0] + place[2] - fromRight),
                std::to_string(place[1] + place[3] - fromBottom), "click", "1"});
}

// The frame's close button, at the right end of its caption.
void CloseFrame(X11App& run, const std::string& caption) {
  int place[4] = {};
  ASSERT_TRUE(WindowPlace(run, caption, place));
  XServer::Run({"xdotool", "mousemove", std::to_string(place[0] + place[2] - 11), std::to_string(place[1] + 10),
                "click", "1"});
}

// Clicks a scan button and types into the scan form it opens.
bool TypeIntoScanForm(const std::string& x, const std::string& y, const std::string& text) {
  XServer::Run({"xdotool", "mousemove", x, y, "click", "1"});
  if (!X11App::WaitForCaption("Morvane Scanner Emulator"))
    return false;
  XServer::Run({"xdotool", "type", text});
  return true;
}

// Runs device_scan.xml until its form shows; where its skin lies (the form
// fills the screen area at 10,20 of the skin).
bool StartScanApp(X11App& run, int& skinX, int& skinY) {
  run.Start("device_scan.xml");
  if (!X11App::WaitForCaption("Morvane PDA Simulator - Scan") || !WaitForOut(run, "simulated true\n"))
    return false;
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  if (!WaitForScreen(run, px, w, h, [&] { return Find(px, w, h, 0xFF0000, skinX, skinY); }))
    return false;
  skinX -= 10;
  skinY -= 20;
  return true;
}

}  // namespace

TEST(DeviceEmulatorApps, ADeviceApplicationOpensItsFormInTheSkinsScreenAreaAtTheDevicesSize) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  run.Start("device.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Morvane PDA Simulator - Pad"));
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  int skinX = 0, skinY = 0, formX = 0, formY = 0;
  // The skin is green; the form's client, red, fills the 100 x 120 screen at (10, 20) of the skin.
  ASSERT_TRUE(WaitForScreen(run, px, w, h, [&] {
    return Find(px, w, h, 0x008000, skinX, skinY) && Find(px, w, h, 0xFF0000, formX, formY);
  }));
  EXPECT_EQ(formX - skinX, 10);
  EXPECT_EQ(formY - skinY, 20);
  EXPECT_EQ(At(px, w, formX + 99, formY + 119), 0xFF0000u);
  EXPECT_EQ(At(px, w, formX + 100, formY + 60), 0x008000u) << "the skin right of the screen";
  EXPECT_EQ(At(px, w, formX + 50, formY + 120), 0x008000u) << "the skin below the screen";
  // The form does not scan: its scanner stands by, and the scan button
  // (20 x 12 at 10,143 of the skin) opens no scan form. The button shows
  // its pressed picture while held and loses it once the release is handled.
  XServer::Run({"xdotool", "mousemove", std::to_string(skinX + 20), std::to_string(skinY + 149), "mousedown", "1"});
  EXPECT_TRUE(WaitForScreen(run, px, w, h, [&] { return At(px, w, skinX + 20, skinY + 149) == 0x0000FF; }));
  XServer::Run({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(WaitForScreen(run, px, w, h, [&] { return At(px, w, skinX + 20, skinY + 149) == 0x008000; }));
  EXPECT_NE(XServer::Run({"xdotool", "search", "--name", "^Morvane Scanner Emulator$"}), 0);
  // The frame's close button ends the application.
  CloseFrame(run, "Morvane PDA Simulator - Pad");
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Err(), "");
  EXPECT_EQ(run.Out(),
            "Init true\n"
            "frame Morvane PDA Simulator - Pad true 3C5E7A9B1D2F44608A2C4E6A8C0E2F02 true\n"
            "form 100 120\n"
            "guid 3C5E7A9B1D2F44608A2C4E6A8C0E2F02\n"
            "Close true\n"
            "Term\n");
}

// The skin's scan buttons (blue pictures of 20 x 12 at 10,143 and 90,143 of
// the skin) ask for a bar code in the scan form; what is typed there reaches
// the scanning form as "GotScan", Cancel gives none, and a press released
// outside its button still scans.
TEST(DeviceEmulatorApps, ScanButtonsSimulateTheScannerThroughTheScanForm) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  int skinX = 0, skinY = 0;
  ASSERT_TRUE(StartScanApp(run, skinX, skinY));
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  const std::string button1x = std::to_string(skinX + 20), button2x = std::to_string(skinX + 100),
                    buttonY = std::to_string(skinY + 149);

  // Button 1 shows its pressed picture while held; the scan form opens on the release.
  XServer::Run({"xdotool", "mousemove", button1x, buttonY, "mousedown", "1"});
  EXPECT_TRUE(WaitForScreen(run, px, w, h, [&] { return At(px, w, skinX + 20, skinY + 149) == 0x0000FF; }));
  XServer::Run({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Morvane Scanner Emulator"));
  XServer::Run({"xdotool", "type", "12345"});
  XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitForOut(run, "GotScan [12345]\n"));
  ASSERT_TRUE(WaitGone("Morvane Scanner Emulator"));

  // Button 2 released far outside it: the scan form opens all the same; Cancel scans nothing.
  XServer::Run({"xdotool", "mousemove", button2x, buttonY, "mousedown", "1", "mousemove", std::to_string(skinX + 300),
                std::to_string(skinY + 300), "mouseup", "1"});
  ASSERT_TRUE(X11App::WaitForCaption("Morvane Scanner Emulator"));
  XServer::Run({"xdotool", "type", "999"});
  // Cancel, at the bottom right of the scan form.
  int scanForm[4] = {};
  ASSERT_TRUE(WindowPlace(run, "Morvane Scanner Emulator", scanForm));
  ClickFromBottomRight(scanForm, 45, 21);
  ASSERT_TRUE(WaitGone("Morvane Scanner Emulator"));

  // A press beside the buttons opens nothing; the next scan is the one written out.
  XServer::Run({"xdotool", "mousemove", std::to_string(skinX + 55), buttonY, "click", "1"});
  ASSERT_TRUE(TypeIntoScanForm(button1x, buttonY, "7"));
  XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitForOut(run, "GotScan [7]\n"));

  CloseFrame(run, "Morvane PDA Simulator - Scan");
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "simulated true\nGotScan [12345]\nGotScan [7]\n");
  EXPECT_EQ(run.Err(), "");
}

// Escape on the scan form closes it like Cancel: nothing reaches the form.
TEST(DeviceEmulatorApps, EscapeClosesTheScanFormWithoutAScan) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  int skinX = 0, skinY = 0;
  ASSERT_TRUE(StartScanApp(run, skinX, skinY));
  const std::string buttonX = std::to_string(skinX + 20), buttonY = std::to_string(skinY + 149);
  ASSERT_TRUE(TypeIntoScanForm(buttonX, buttonY, "555"));
  XServer::Run({"xdotool", "key", "Escape"});
  ASSERT_TRUE(WaitGone("Morvane Scanner Emulator"));
  // The next scan is the only one written.
  ASSERT_TRUE(TypeIntoScanForm(buttonX, buttonY, "7"));
  XServer::Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitForOut(run, "GotScan [7]\n"));
  CloseFrame(run, "Morvane PDA Simulator - Scan");
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "simulated true\nGotScan [7]\n");
}

// A skin whose picture cannot be loaded: the emulator says so in a warning
// box; its default answer, Yes (quit and fix it), ends the run with 1 before
// the device's forms open, even though the frame form, the main form, closes.
TEST(DeviceEmulatorApps, AMissingSkinPictureWarnsAndYesEndsTheRunWithOne) {
  const formtest::AppOutcome r = formtest::RunAppHeadless("device_nopicture.xml");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE((r.out + r.err).find("Warning! There was error loading the PDA emulator skin as follows:\n\n"
                                 "Warning! Unable to locate skin image specified for: imgPad\n\n"
                                 "Would you like to quit and fix the problem now?"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(r.out.find("form "), std::string::npos) << r.out;
}

// A Pocket PC device's taskbar (orange, 32 px high) lies at the top of the
// skin's screen area, inside it; the work area, and so a full-workspace form,
// is the rest of the screen area below it.
TEST(DeviceEmulatorApps, APocketPCTaskbarTopsTheScreenAreaOutsideTheWorkArea) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  run.Start("device_pocketpc.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Morvane PDA Simulator - Pocket"));
  ASSERT_TRUE(WaitForOut(run, "form 100 88\n")) << run.Out();
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  int skinX = 0, skinY = 0, barX = 0, barY = 0, formX = 0, formY = 0;
  ASSERT_TRUE(WaitForScreen(run, px, w, h, [&] {
    return Find(px, w, h, 0x008000, skinX, skinY) && Find(px, w, h, 0xFF8000, barX, barY) &&
           Find(px, w, h, 0xFF0000, formX, formY);
  }));
  // The screen area is at 10,20 of the skin: the taskbar at its top, the form below the bar.
  EXPECT_EQ(barX - skinX, 10);
  EXPECT_EQ(barY - skinY, 20);
  EXPECT_EQ(At(px, w, barX + 31, barY + 31), 0xFF8000u);
  EXPECT_EQ(formX - skinX, 10);
  EXPECT_EQ(formY - skinY, 20 + 32);
  EXPECT_EQ(At(px, w, formX + 99, formY + 87), 0xFF0000u);
  EXPECT_EQ(At(px, w, formX + 50, formY + 88), 0x008000u) << "the skin below the screen area";
  CloseFrame(run, "Morvane PDA Simulator - Pocket");
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Err(), "");
}

// A device whose Skin names no skin node: the emulator keeps no HAL, and
// the start-up reports the missing skin and ends the run with 1 instead of
// opening the device's forms on the desktop.
TEST(DeviceEmulatorApps, ASkinNamingNoNodeEndsTheRunWithTheMissingSkinError) {
  const formtest::AppOutcome r = formtest::RunAppHeadless("device_noskin.xml");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("DT_ERR_MISSING_SKIN"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Missing skin for device 'noSuchSkin'.  You will need to rebuild your application to fix "
                       "this problem."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("form "), std::string::npos) << r.out;
}

// An emulator larger than its skin picture centres the skin's screen area
// (at 20,40 of the 120 x 160 picture, 100 x 120) in its client area, not the
// picture: the picture starts 20 px left of the screen area.
TEST(DeviceEmulatorApps, ASkinPictureOfAnotherSizeIsPlacedWithItsScreenAreaCentred) {
  X11App run;
  std::string why;
  if (!run.Prepare(&why))
    GTEST_SKIP() << why;
  run.Start("device_centred.xml");
  ASSERT_TRUE(X11App::WaitForCaption("Centred skin"));
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  int skinX = 0, skinY = 0;
  ASSERT_TRUE(WaitForScreen(run, px, w, h, [&] { return Find(px, w, h, 0x008000, skinX, skinY); }));
  // The emulator's outer edges on the picture's row: the form around it is yellow.
  const int row = skinY + 5;
  int left = skinX, right = skinX;
  while (left > 0 && At(px, w, left - 1, row) != 0xFFFF00)
    --left;
  while (right + 1 < w && At(px, w, right + 1, row) != 0xFFFF00)
    ++right;
  const int clientLeft = left + 1, clientWidth = right - left + 1 - 2;
  EXPECT_EQ(right - left + 1, 301);
  EXPECT_EQ(skinX + 20 - clientLeft, (clientWidth - 100) / 2);
  EXPECT_EQ(At(px, w, skinX + 119, row), 0x008000u) << "the picture's right column";
  EXPECT_NE(At(px, w, skinX + 120, row), 0x008000u) << "right of the picture";
  CloseFrame(run, "Centred skin");
  EXPECT_EQ(run.Join(), 0) << run.Err();
  EXPECT_EQ(run.Err(), "");
}
