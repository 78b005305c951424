// morvane-studio guest.mvx on a private X server, driven with xdotool as a
// user drives it, finding elements by the element rectangle file (the design
// form's elements included, where they show on the design page): the form's
// design page shows the live form, and gestures on it change the document
// one undo step at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Designer.h"
#include "FormFixture.h"
#include "StudioSession.h"
#include "platform/ui/Display.h"

#include "Shell.h"
namespace {

using studiotest::ReadAll;

// Pixels of a rectangle of the screen, 0xRRGGBB, row by row.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

Picture Cut(const std::vector<uint32_t>& screen, int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y,
            int32_t width, int32_t height) {
  Picture out;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > screenWidth || y + height > screenHeight)
    return out;
  out.width = width;
  out.height = height;
  for (int32_t row = 0; row < height; ++row)
    for (int32_t col = 0; col < width; ++col)
      out.pixels.push_back(screen[size_t(y + row) * size_t(screenWidth) + size_t(x + col)] & 0xFFFFFF);
  return out;
}

// The design page of the document's first form as this process composes it
// on the headless display, the form selected (the studio's own document, its
// settings store and the designer's settings as the studio has them): the
// pixels of the design form's frame rectangle; empty with the reason when
// the page cannot be had.
class HeadlessDesign : public formtest::FormsTest {
public:
  Picture FormPicture(const std::string& xml, std::string* error) {
    Picture out;
    SetUp();
    if (!HasFatalFailure() && designtest::StartStudioGround(error)) {
      designtest::Designer designer;
      if (designer.Open(xml, error)) {
        Pump();
        plat::RECT r{};
        std::vector<uint32_t> screen;
        int32_t w = 0, h = 0;
        if (plat::GetWindowRect(designer.form->GetDesignForm()->GetNativeWindow(), &r) &&
            plat::CaptureScreenPixels(&screen, &w, &h))
          out = Cut(screen, w, h, r.left, r.top, r.Width(), r.Height());
        if (out.pixels.empty())
          *error = "no picture of the form";
      }
      designer.Close();
      designtest::StopStudioGround();
    }
    TearDown();
    return out;
  }

private:
  void TestBody() override {}
};

class FormDesign : public studiotest::UserSession {
protected:
  FormDesign() : UserSession("formdesign") {}
  // Fresh settings: absolute layout, a grid of 10 and snap to grid on.
  void SetUp() override {
    Open(MORVANE_TEST_DATA "/studio/forms/data/guest.mvx", "guest.mvx");
    // The devices of the build's install folder (the handheld's skin).
    env.emplace_back(new uitest::ScopedEnv("MORVANE_HOME", MORVANE_BUILD_HOME));
  }
  // Ends the studio of the test (the next case starts its own).
  void StopStudio() { End(studio); }

  template <class Test>
  bool AwaitFile(Test test) {
    return uitest::Await([&] { return test(ReadAll(document)); });
  }
  // Whether the design page shows pbOK where the file says: the form's
  // magenta left of it, its face inside.
  bool AwaitShownAt(const Rect& ok) {
    return AwaitPixel(ok.x - 2, ok.y + ok.height / 2, 0xFF00FF) &&
           uitest::AwaitPixel(x, ok.x + 6, ok.y + ok.height / 2, 0xFF00FF, false);
  }
  // The studio with frmGuest's design page and pbOK selected by a click on
  // it (its properties show); pbOK's rectangle, empty on failure. The
  // click is at pbOK's left: gestures that follow press elsewhere, or the
  // press would make a double click.
  Rect SelectOkOnSurface() {
    Rect ok = ShowGuestFormOnScreen();
    if (ok.Empty())
      return Rect{};
    ClickAt(ok.x + 20, ok.y + ok.height / 2);
    return Await("frmMain", "Properties[accelerator]").Empty() ? Rect{} : ok;
  }
  // Whether the X screen shows that colour at the point, waiting for it.
  bool AwaitPixel(int px, int py, uint32_t color) { return uitest::AwaitPixel(x, px, py, color); }
  // frmGuest's design page shown; pbOK's rectangle, empty on failure.
  Rect ShowGuestFormOnScreen() {
    if (OpenGuestForm().Empty())
      return Rect{};
    Rect ok = Await("frmGuest", "pbOK");
    return ok.Empty() || !AwaitShownAt(ok) ? Rect{} : ok;
  }
  // Waits until the X screen shows the picture with its top-left at that
  // point; the fewest pixels that differed (the picture is looked for a few
  // pixels around it, so that a misplaced picture says by how much).
  size_t AwaitShown(const Picture& picture, int32_t px, int32_t py) {
    size_t fewest = picture.pixels.size();
    uitest::Await([&] {
      std::vector<uint32_t> screen;
      int32_t w = 0, h = 0;
      if (!x.Screenshot(&screen, &w, &h))
        return false;
      for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx) {
          Picture at = Cut(screen, w, h, px + dx, py + dy, picture.width, picture.height);
          if (at.pixels.empty())
            continue;
          size_t differ = 0;
          for (size_t i = 0; i < at.pixels.size(); ++i)
            differ += at.pixels[i] != picture.pixels[i];
          fewest = std::min(fewest, differ);
        }
      return fewest == 0;
    });
    return fewest;
  }
  // Presses at the source, leaves it, reaches the target and releases
  // there, as fast as xdotool sends it: every step is read where it was
  // made, however late the studio handles it.
  static void DragTo(int sx, int sy, int tx, int ty) {
    Xdo({"mousemove", N(sx), N(sy), "mousedown", "1", "mousemove", N(sx + 20), N(sy + 20), "mousemove", N(tx + 5),
         N(ty + 5), "mousemove", N(tx), N(ty), "mouseup", "1"});
  }
  // Presses at the point and moves by (16, 16) in three steps before the
  // release.
  static void DragBy16(int px, int py) {
    std::vector<std::string> steps{"mousemove", N(px), N(py), "mousedown", "1"};
    for (int step : {12, 14, 16})
      steps.insert(steps.end(), {"mousemove", N(px + step), N(py + step)});
    steps.insert(steps.end(), {"mouseup", "1"});
    Xdo(steps);
  }
  static std::string N(int v) { return std::to_string(v); }
  static void ClickAt(int px, int py) { Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"}); }

  // The document the studio opens from the test data instead of guest.mvx
  // (frmGuest in another arrangement) and, for the layout-mode tests, the
  // stored mode.
  void UseDocument(const std::string& fixture, bool relative) {
    std::filesystem::copy_file(std::string(MORVANE_TEST_DATA "/studio/forms/data/") + fixture, document,
                               std::filesystem::copy_options::overwrite_existing);
    if (relative)
      home.Preset("FormLayoutAbs", "false");
  }
  // The studio with guest.mvx, frmGuest selected in the project tree; the
  // design form's rectangle.
  Rect OpenGuestForm() {
    studio = SpawnStudio({MORVANE_STUDIO, document});
    if (studio.pid <= 0 || !AwaitWindow("^Morvane Studio - Guest"))
      return Rect{};
    Rect item = Await("frmMain", "tvDoc[frmGuest \"Guests\"]");
    if (item.Empty())
      return Rect{};
    // A click on the item's text; on a loaded machine the first click can
    // come before the new window takes input, so it is given again until
    // the page shows.
    for (int attempt = 0; attempt < 4; ++attempt) {
      ClickAt(item.x + 60, item.y + item.height / 2);
      Rect form = Await("frmGuest", "frmGuest", 10);
      if (!form.Empty())
        return form;
    }
    return Rect{};
  }

  // The rectangle of a popup's row (popup lines have no form name, the row
  // is named by its caption in quotes); empty when it is not shown.
  Rect PopupRow(const std::string& caption) {
    std::istringstream lines(ReadAll(rects));
    const std::string head = " \"" + caption + "\" ";
    for (std::string line; std::getline(lines, line);)
      if (line.compare(0, head.size(), head) == 0) {
        Rect r;
        if (std::sscanf(line.c_str() + head.size(), "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) == 4)
          return r;
      }
    return Rect{};
  }
  Rect AwaitPopupRow(const std::string& caption) {
    Rect r;
    uitest::Await([&] { return !(r = PopupRow(caption)).Empty(); });
    return r;
  }
  // Whether the design grid's dots show in a 40 x 40 block of the form's
  // client area, 300 px in from its top-left (found as the first magenta
  // pixel on the screen), where the test forms hold nothing; waits for the
  // answer wanted.
  bool AwaitGridShown(bool wanted) {
    return uitest::Await([&] {
      std::vector<uint32_t> px;
      int32_t w = 0, h = 0;
      if (x.Screenshot(&px, &w, &h)) {
        auto at = [&](int32_t cx, int32_t cy) { return px[size_t(cy) * size_t(w) + size_t(cx)] & 0xFFFFFF; };
        int32_t x0 = -1, y0 = -1;
        for (int32_t cy = 0; cy < h && x0 < 0; ++cy)
          for (int32_t cx = 0; cx < w && x0 < 0; ++cx)
            if (at(cx, cy) == 0xFF00FF) {
              x0 = cx;
              y0 = cy;
            }
        bool dots = false;
        for (int32_t cy = y0 + 300; x0 >= 0 && cy < y0 + 340 && cy < h; ++cy)
          for (int32_t cx = x0 + 300; cx < x0 + 340 && cx < w; ++cx)
            dots = dots || at(cx, cy) == 0;
        if (x0 >= 0 && dots == wanted)
          return true;
      }
      return false;
    });
  }
  // Opens the tree item at that depth (its box sits 11 px + 21 px a level
  // in from the row's left).
  bool Expand(const std::string& item, int depth) {
    Rect r = Await("frmMain", "tvDoc[" + item + "]");
    if (r.Empty())
      return false;
    ClickAt(r.x + 11 + 21 * depth, r.y + r.height / 2);
    return true;
  }
  // The tree items selected: the first by a click, the rest with Ctrl held.
  bool SelectItems(const std::vector<std::string>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      Rect r = Await("frmMain", "tvDoc[" + items[i] + "]");
      if (r.Empty())
        return false;
      if (i == 0)
        ClickAt(r.x + r.width / 2, r.y + r.height / 2);
      else
        Xdo({"keydown", "ctrl", "mousemove", N(r.x + r.width / 2), N(r.y + r.height / 2), "click", "1", "keyup", "ctrl"});
    }
    return true;
  }
  // A command of the Form menu's "Group Elements" submenu.
  bool GroupAlong(const std::string& caption) {
    if (!Click("frmMain", "FormMenu"))
      return false;
    Rect sub = AwaitPopupRow("Group Elements");
    if (sub.Empty())
      return false;
    ClickAt(sub.x + sub.width / 2, sub.y + sub.height / 2);
    Rect row = AwaitPopupRow(caption);
    if (row.Empty())
      return false;
    ClickAt(row.x + row.width / 2, row.y + row.height / 2);
    return true;
  }
  // Ctrl+S from the form's tree item (the application's item shows the
  // application page, whose fields take the keys), then the saved text once
  // it holds (or, with present false, no longer holds) the text (the last
  // text read when that never comes).
  std::string SaveAndAwait(const std::string& text, bool present = true) {
    Rect form = Await("frmMain", "tvDoc[frmGuest \"Guests\"]");
    if (!form.Empty())
      ClickAt(form.x + 60, form.y + form.height / 2);
    Xdo({"key", "ctrl+s"});
    AwaitFile([&](const std::string& saved) { return (saved.find(text) != std::string::npos) == present; });
    return ReadAll(document);
  }

  // A common setting of the studio as stored (empty when there is none).
  std::string Setting(const std::string& name) {
    std::string value = XServer::Output("sqlite3 '" + home.settings + "' \"SELECT value FROM property WHERE name = '~cmn\\" +
                                        name + "'\"");
    return value.substr(0, value.find('\n'));
  }

};

}  // namespace

TEST_F(FormDesign, ADesktopFormWithoutSizeShowsLiveAt500By600) {
  Rect form = OpenGuestForm();
  ASSERT_FALSE(form.Empty()) << studio.output;
  // The live button where the document puts it, inside the design form;
  // the form's client area is 500 x 600 inside its frame.
  Rect ok = Await("frmGuest", "pbOK");
  ASSERT_FALSE(ok.Empty());
  EXPECT_EQ(ok.width, 200);
  int border = ok.x - form.x - 13, top = ok.y - form.y - 27;
  EXPECT_EQ(form.width - 2 * border, 500);
  EXPECT_EQ(form.height - top - border, 600);
  Rect note = Await("frmGuest", "txtNote");
  EXPECT_EQ(note.x - ok.x, 0);
  EXPECT_EQ(note.y - ok.y, 80 - 27);
  // Absolute layout (fresh settings): the grid's dots show.
  EXPECT_TRUE(AwaitGridShown(true));
}

TEST_F(FormDesign, TheShownFormEqualsTheRuntimesHeadlessPictureOfIt) {
  // frmGuest selected in the project tree, the studio's window enlarged (by
  // the window system, as a user drags its corner) until the design page
  // holds the whole form.
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  std::string window = XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio - Guest' | head -1");
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_FALSE(window.empty());
  XServer::Run({"xdotool", "windowsize", window, "1220", "960"});
  Rect form = Await("frmGuest", "frmGuest");
  ASSERT_FALSE(form.Empty());
  Rect emulator = AwaitThat("frmMain", "Emulator", [&](const Rect& r) { return r.height > form.height + 40; });
  ASSERT_GT(emulator.width, form.width + 20) << ReadAll(rects);
  ASSERT_GT(emulator.height, form.height + 40) << ReadAll(rects);
  ok = Await("frmGuest", "pbOK");
  ASSERT_TRUE(AwaitShownAt(ok));
  // The same document's form on its design page, composed by this process
  // on the headless display.
  std::string error;
  Picture drawn = HeadlessDesign().FormPicture(ReadAll(document), &error);
  ASSERT_FALSE(drawn.pixels.empty()) << error;
  ASSERT_EQ(drawn.width, form.width);
  ASSERT_EQ(drawn.height, form.height);
  // The X screen shows exactly those pixels (the marks of the selected form
  // included) where the form is.
  EXPECT_EQ(AwaitShown(drawn, form.x, form.y), 0u) << "pixels differ";
}

TEST_F(FormDesign, DeleteOnTheSurfaceAndCtrlZAreMirroredOntoTheLiveForm) {
  // A click selects pbOK in the tree; Delete removes it from the document
  // and from the surface, Ctrl+Z brings it back to both.
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  Xdo({"key", "Delete"});
  EXPECT_TRUE(Gone("frmGuest", "pbOK"));
  EXPECT_TRUE(Gone("frmMain", "tvDoc[pbOK \"OK\"]"));
  Xdo({"key", "ctrl+z"});
  EXPECT_EQ(Await("frmGuest", "pbOK"), ok);
  EXPECT_FALSE(Await("frmMain", "tvDoc[pbOK \"OK\"]").Empty());
}

TEST_F(FormDesign, DraggingAnElementStoresTheSnappedPointAndSaves) {
  // A selected element drags. The drag starts once the pointer has
  // left the press by more than 10 px (paced as a hand would move), and
  // counts from the press: pbOK (13, 27) dragged by (16, 16) lands on the
  // grid of 10 at (30, 40), under the pointer.
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  int px = ok.x + 60, py = ok.y + ok.height / 2;
  DragBy16(px, py);
  // The drag's last place, not one it passed on the way (a loaded studio
  // may show each of them for a while).
  Rect moved = AwaitThat("frmGuest", "pbOK", [&](const Rect& r) { return r.x - ok.x == 30 - 13 && r.y - ok.y == 40 - 27; });
  EXPECT_EQ(moved.x - ok.x, 30 - 13);
  EXPECT_EQ(moved.y - ok.y, 40 - 27);
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) {
    return text.find("Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C303\" caption=\"OK\" x=\"30\" y=\"40\"") !=
           std::string::npos;
  })) << ReadAll(document);
  // The form keeps its empty size in the document.
  std::string saved = ReadAll(document);
  EXPECT_NE(saved.find("<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C302\" caption=\"Guests\" size=\"Desktop\" bkColor=\"#ff00ff\">"),
            std::string::npos);
}

// An element that is not selected, pressed and dragged away, is selected
// and moved in the same gesture.
TEST_F(FormDesign, DraggingAnElementThatIsNotSelectedSelectsAndMovesIt) {
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  ASSERT_TRUE(Line("frmMain", "Properties[accelerator]").Empty()) << "the form is the selection";
  int px = ok.x + 20, py = ok.y + ok.height / 2;
  DragBy16(px, py);
  // The drag's last place, not one it passed on the way (a loaded studio
  // may show each of them for a while).
  Rect moved = AwaitThat("frmGuest", "pbOK", [&](const Rect& r) { return r.x - ok.x == 30 - 13 && r.y - ok.y == 40 - 27; });
  EXPECT_EQ(moved.x - ok.x, 30 - 13);
  EXPECT_EQ(moved.y - ok.y, 40 - 27);
  EXPECT_FALSE(Await("frmMain", "Properties[accelerator]").Empty()) << "the button is not the selection";
}

TEST_F(FormDesign, TheRightHandleSizesInTheDocumentsUnitAsOneUndoStep) {
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  // First a caption typed into the Properties panel (one step of its own).
  // The text is typed once the row's in-place editor shows (keys before it
  // go to the sheet) and taken with Return, which closes the editor.
  Rect caption = Await("frmMain", "Properties[caption]");
  ASSERT_FALSE(caption.Empty());
  ClickAt(caption.x + 20, caption.y + caption.height / 2);
  ASSERT_TRUE(uitest::Await([&] {
    Rect editor = Line("Grid EF");
    return !editor.Empty() && editor.y < caption.y + caption.height && editor.y + editor.height > caption.y;
  })) << ReadAll(rects);
  Xdo({"type", "--delay", "30", "Hello"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(Gone("Grid EF"));
  // The surface shows the new caption at once: the button's inside (its
  // marks left out) equals the runtime's picture of the form whose button
  // says Hello.
  Rect form = Await("frmGuest", "frmGuest");
  ASSERT_FALSE(form.Empty());
  std::string hello = ReadAll(document);
  const std::string was = "caption=\"OK\"";
  size_t at = hello.find(was);
  ASSERT_NE(at, std::string::npos);
  hello.replace(at, was.size(), "caption=\"Hello\"");
  std::string error;
  Picture drawn = HeadlessDesign().FormPicture(hello, &error);
  ASSERT_FALSE(drawn.pixels.empty()) << error;
  const int32_t inset = 5;
  Picture inside = Cut(drawn.pixels, drawn.width, drawn.height, ok.x - form.x + inset, ok.y - form.y + inset,
                       ok.width - 2 * inset, ok.height - 2 * inset);
  ASSERT_FALSE(inside.pixels.empty());
  EXPECT_EQ(AwaitShown(inside, ok.x + inset, ok.y + inset), 0u) << "the caption is not shown";
  auto n = N;
  // The handle in the middle of the right edge, dragged 20 px further (the
  // caption is shown, so the studio has taken everything before).
  int hx = ok.x + ok.width, hy = ok.y + ok.height / 2;
  Xdo({"mousemove", n(hx), n(hy), "mousedown", "1", "mousemove", n(hx + 10), n(hy), "mousemove", n(hx + 20), n(hy),
       "mouseup", "1"});
  EXPECT_EQ(AwaitThat("frmGuest", "pbOK", [](const Rect& r) { return r.width == 220; }).width, 220);
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) {
    return text.find("caption=\"Hello\" x=\"13\" y=\"27\" Width=\"220px\" Height=\"24\"") != std::string::npos;
  })) << ReadAll(document);
  // One Ctrl+Z takes the width back, on the surface too; the next one the
  // caption.
  Xdo({"key", "ctrl+z"});
  EXPECT_EQ(AwaitThat("frmGuest", "pbOK", [](const Rect& r) { return r.width == 200; }).width, 200);
  Xdo({"key", "ctrl+z"});
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) {
    return text.find("caption=\"OK\" x=\"13\" y=\"27\" Width=\"200px\" Height=\"24\"") != std::string::npos;
  })) << ReadAll(document);
}

TEST_F(FormDesign, ADoubleClickWritesTheDefaultEventsStubOnce) {
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  int px = ok.x + 60, py = ok.y + ok.height / 2;
  Xdo({"mousemove", N(px), N(py), "click", "--repeat", "2", "--delay", "80", "1"});
  // A handler module under pbOK, shown in the project tree, its page open
  // with the caret between the stub's braces: what is typed lands there.
  ASSERT_FALSE(Await("frmMain", "tvDoc[mod1]").Empty());
  ASSERT_FALSE(Await("frmMain", "edit").Empty());
  Xdo({"type", "--delay", "30", "go();"});
  Xdo({"key", "ctrl+s"});
  // The module, its name given by the studio, holds the stub as written
  // (the document escapes the apostrophe, and writes the final line end as a
  // reference so that it reads back) with the typed line.
  const std::string stub =
      "\n\n/**************************************\n"
      " *      Object: pbOK (ui-PushButton)\n"
      " *       Event: onClicked\n"
      " * Description: The button&apos;s down state changed; handlers run before the tap ends\n"
      " *   Arguments:\n"
      " *               ByUser          - \n"
      " */\nfunction onClicked(ByUser)\n{\ngo();\n}&#10;";
  ASSERT_TRUE(AwaitFile([&](const std::string& text) { return text.find("go();") != std::string::npos; }))
      << ReadAll(document);
  std::string saved = ReadAll(document);
  const std::string head = "Width=\"200px\" Height=\"24\">\n            <app-ScriptModule GUID=\"";
  const std::string tail = "</app-ScriptModule>\n        </ui-PushButton>";
  size_t at = saved.find(head);
  ASSERT_NE(at, std::string::npos) << saved;
  at += head.size();
  EXPECT_TRUE(std::regex_match(saved.substr(at, 32), std::regex("[0-9A-F]{32}"))) << saved;
  EXPECT_EQ(saved.substr(at + 32, 14), "\" Name=\"mod1\">");
  size_t end = saved.find(tail, at);
  ASSERT_NE(end, std::string::npos) << saved;
  EXPECT_EQ(saved.substr(at + 46, end - at - 46), stub);
  // Back on the design page (pbOK picked in the project tree), a second
  // double click finds the handler and writes nothing: its page shows
  // again, and what is typed at the end of the caret's line lands in the
  // module, which holds the one stub.
  Rect item = Await("frmMain", "tvDoc[pbOK \"OK\"]");
  ASSERT_FALSE(item.Empty()) << ReadAll(rects);
  ClickAt(item.x + 60, item.y + item.height / 2);
  ASSERT_TRUE(Gone("frmMain", "edit"));
  ASSERT_EQ(Await("frmGuest", "pbOK"), ok);
  Xdo({"mousemove", N(px + 40), N(py), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_FALSE(Await("frmMain", "edit").Empty());
  Xdo({"key", "End"});
  Xdo({"type", "--delay", "30", "again();"});
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(AwaitFile([&](const std::string& text) { return text.find("again();") != std::string::npos; }))
      << ReadAll(document);
  std::string again = ReadAll(document);
  again.erase(again.find("again();"), 8);
  EXPECT_EQ(again, saved);
}

TEST_F(FormDesign, TheToolboxsEntryFieldDropsAtTheFormsEndOnTheSnappedPoint) {
  // The desktop form, and a device's form shown inside its skin, away from
  // the emulator's corner: the same drop lands on the same form point.
  for (const char* fixture : {"guest.mvx", "guest_device.mvx"}) {
    SCOPED_TRACE(fixture);
    UseDocument(fixture, false);
    Rect ok = ShowGuestFormOnScreen();
    ASSERT_FALSE(ok.Empty()) << studio.output;
    Rect button = Await("frmMain", "btnInsUiEntryField");
    ASSERT_FALSE(button.Empty());
    // Dragged from the toolbox to (103, 148) of the form, over nothing in
    // particular: the new field goes last, at (100, 150) on the grid of 10.
    int bx = button.x + button.width / 2, by = button.y + button.height / 2;
    int dx = (ok.x - 13) + 103, dy = (ok.y - 27) + 148;
    DragTo(bx, by, dx, dy);
    Rect field = Await("frmGuest", "ef1");
    ASSERT_FALSE(field.Empty());
    EXPECT_EQ(field.x - (ok.x - 13), 100);
    EXPECT_EQ(field.y - (ok.y - 27), 150);
    Xdo({"key", "ctrl+s"});
    const std::string head = "y=\"80\" Width=\"100\" Height=\"24\"/>\n        <ui-EntryField x=\"100\" y=\"150\" GUID=\"";
    ASSERT_TRUE(AwaitFile([&](const std::string& text) { return text.find("<ui-EntryField") != std::string::npos; }));
    std::string saved = ReadAll(document);
    size_t at = saved.find(head);
    ASSERT_NE(at, std::string::npos) << saved;
    at += head.size();
    EXPECT_TRUE(std::regex_match(saved.substr(at, 32), std::regex("[0-9A-F]{32}"))) << saved;
    EXPECT_EQ(saved.substr(at + 32), "\" Name=\"ef1\"/>\n    </ui-Form>\n</app-Application>\n");
    StopStudio();
  }
}

TEST_F(FormDesign, AToolboxClickWithTheFormSelectedPutsTheElementAtItsCorner) {
  // frmGuest selected (absolute layout): a click on the entry-field button
  // inserts the field first under the form, at the form's top-left corner,
  // shown at its natural size.
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  ASSERT_TRUE(Click("frmMain", "btnInsUiEntryField"));
  Rect field = Await("frmGuest", "ef1");
  ASSERT_FALSE(field.Empty()) << ReadAll(rects);
  EXPECT_EQ(field.x, ok.x - 13);
  EXPECT_EQ(field.y, ok.y - 27);
  SaveAndAwait("<ui-EntryField");
  const std::string head = "bkColor=\"#ff00ff\">\n        <ui-EntryField x=\"0\" y=\"0\" GUID=\"";
  std::string saved = ReadAll(document);
  size_t at = saved.find(head);
  ASSERT_NE(at, std::string::npos) << saved;
  EXPECT_EQ(saved.substr(at + head.size() + 32, 14), "\" Name=\"ef1\"/>") << saved;
}

TEST_F(FormDesign, TheGridDialogStoresItsStepsOnOkAndNothingOnCancel) {
  ASSERT_FALSE(ShowGuestFormOnScreen().Empty()) << studio.output;
  // The Form menu's "Set grid size"; the entries typed; OK or Cancel.
  auto runDialog = [&](const char* x, const char* y, const char* button) {
    ASSERT_TRUE(Click("frmMain", "FormMenu"));
    Rect row = AwaitPopupRow("Set grid size");
    ASSERT_FALSE(row.Empty()) << ReadAll(rects);
    ClickAt(row.x + row.width / 2, row.y + row.height / 2);
    ASSERT_TRUE(AwaitWindow("^Set Grid Size$"));
    // Keys typed before the dialog has the keyboard go to the main window.
    ASSERT_TRUE(uitest::AwaitFocus(uitest::WindowNamed("^Set Grid Size$")));
    for (auto [field, text] : {std::pair<const char*, const char*>{"efX", x}, {"efY", y}}) {
      Rect r = Await("frmGridSize", field);
      ASSERT_FALSE(r.Empty()) << field;
      ClickAt(r.x + r.width / 2, r.y + r.height / 2);
      Xdo({"key", "ctrl+a", "BackSpace"});
      Xdo({"type", "--delay", "30", text});
    }
    Rect pressed = Await("frmGridSize", button);
    ASSERT_FALSE(pressed.Empty()) << button;
    ClickAt(pressed.x + pressed.width / 2, pressed.y + pressed.height / 2);
    ASSERT_TRUE(AwaitWindow("^Set Grid Size$", false));
  };
  // 7.5 px rounds to 8; 300 px is limited to 255.
  runDialog("7.5px", "300", "pbGridOK");
  EXPECT_TRUE(uitest::Await([&] { return Setting("FormGridX") == "8" && Setting("FormGridY") == "255"; }))
      << Setting("FormGridX") << " " << Setting("FormGridY");
  // Cancel stores nothing.
  runDialog("20", "20", "pbGridCancel");
  EXPECT_EQ(Setting("FormGridX"), "8");
  EXPECT_EQ(Setting("FormGridY"), "255");
}

TEST_F(FormDesign, TheEventsPanelOpensTheHandlerAndColoursItsRow) {
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  Rect clicked = Await("frmMain", "Events[Clicked]");
  ASSERT_FALSE(clicked.Empty());
  // No handler yet: the row is white.
  EXPECT_TRUE(AwaitPixel(clicked.x + clicked.width - 20, clicked.y + clicked.height / 2, 0xFFFFFF));
  ClickAt(clicked.x + 20, clicked.y + clicked.height / 2);
  ASSERT_FALSE(Await("frmMain", "tvDoc[mod1]").Empty());
  // Back on pbOK, the row has the colour of a handled event (red 255,
  // green 255, blue 200).
  Rect item = Await("frmMain", "tvDoc[pbOK \"OK\"]");
  ASSERT_FALSE(item.Empty());
  ClickAt(item.x + 60, item.y + item.height / 2);
  clicked = Await("frmMain", "Events[Clicked]");
  ASSERT_FALSE(clicked.Empty());
  EXPECT_TRUE(AwaitPixel(clicked.x + clicked.width - 20, clicked.y + clicked.height / 2, 0xFFFFC8));
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) { return text.find("function onClicked(ByUser)") != std::string::npos; }));
}

TEST_F(FormDesign, TextThatIsNoFragmentDroppedByAnotherProgramChangesNothing) {
  expectedBoxes = {"Morvane Error"};  // the parse error
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  // Another program drags plain text (no document fragment) onto the form.
  const std::string log = root + "/probe.out";
  ASSERT_EQ(testshell::System(("timeout -s KILL 60 '" DND_PROBE "' source text 900 700 >'" + log + "' 2>&1 &").c_str()), 0);
  ASSERT_TRUE(AwaitWindow("DndSource"));
  uitest::Await([&] { return ReadAll(log).find("ready") != std::string::npos; });
  std::string geometry = XServer::Output("xdotool search --onlyvisible --name DndSource getwindowgeometry --shell");
  auto value = [&](const char* key) {
    size_t at = geometry.find(std::string("\n") + key + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::string(key).size() + 2);
  };
  int sx = value("X") + value("WIDTH") / 2, sy = value("Y") + value("HEIGHT") / 2;
  ASSERT_GT(sx, 0) << geometry;
  int dx = (ok.x - 13) + 150, dy = (ok.y - 27) + 300;
  DragTo(sx, sy, dx, dy);
  // The parse error is shown while the drop is taken; once it is dismissed
  // the other program hears that nothing was dropped. The document and the
  // form stay as they were.
  EXPECT_TRUE(AwaitWindow("^Morvane Error$")) << ReadAll(log);
  Xdo({"key", "Return"});
  EXPECT_TRUE(uitest::Await([&] { return ReadAll(log).find("drag 3\n") != std::string::npos; })) << ReadAll(log);
  EXPECT_FALSE(Await("frmMain", "tvDoc[Guest]").Empty()) << "marked changed";
  EXPECT_EQ(ReadAll(document), ReadAll(MORVANE_TEST_DATA "/studio/forms/data/guest.mvx"));
}

TEST_F(FormDesign, AMoveInRelativeLayoutDropsTheFixedPositionInTheSameStep) {
  UseDocument("guest_row.mvx", true);
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  Rect a = Await("frmGuest", "txtA");
  ASSERT_FALSE(a.Empty());
  // pbOK dragged into grpRow over txtA: it goes into the row's flow (before
  // txtA, as the surface's insertion mark shows) and loses x and y.
  DragTo(ok.x + 60, ok.y + ok.height / 2, a.x + a.width - 10, a.y + 5);
  // The moved node stays selected at its new place; the application's item
  // is selected for the save.
  Rect app = Await("frmMain", "tvDoc[Guest*]");
  ASSERT_FALSE(app.Empty());
  ClickAt(app.x + 40, app.y + app.height / 2);
  Xdo({"key", "ctrl+s"});
  const std::string moved =
      "<ui-PushButton Name=\"pbOK\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C303\" caption=\"OK\" Width=\"200px\" "
      "Height=\"24\"/>\n            <ui-StaticText Name=\"txtA\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C306\" "
      "caption=\"a\" Width=\"100\" Height=\"24\"/>";
  EXPECT_TRUE(AwaitFile([&](const std::string& text) { return text.find(moved) != std::string::npos; }))
      << ReadAll(document);
  // One Ctrl+Z gives back both the place and the position (the position's
  // attributes come back last).
  Xdo({"key", "ctrl+z", "key", "ctrl+s"});
  const std::string back = "<ui-Form Name=\"frmGuest\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C302\" caption=\"Guests\" "
                           "size=\"Desktop\" bkColor=\"#ff00ff\">\n        <ui-PushButton Name=\"pbOK\" "
                           "GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C303\" caption=\"OK\" Width=\"200px\" Height=\"24\" "
                           "x=\"13\" y=\"27\"/>\n        <ui-Group Name=\"grpRow\"";
  EXPECT_TRUE(AwaitFile([&](const std::string& text) { return text.find(back) != std::string::npos; }))
      << ReadAll(document);
}

TEST_F(FormDesign, GroupElementsAlignsTheOnlyContainerOrGroupsAnewInOneUndoStep) {
  UseDocument("guest_group.mvx", true);
  ASSERT_FALSE(OpenGuestForm().Empty()) << studio.output;
  // The stored relative layout holds from the first page on: no grid.
  EXPECT_TRUE(AwaitGridShown(false));
  ASSERT_TRUE(Expand("frmGuest \"Guests\"", 1));
  ASSERT_TRUE(Expand("grpRow", 2));
  const std::string row = "<ui-Group Name=\"grpRow\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C305\" Width=\"400\" Height=\"60\"";
  const std::string field =
      "<ui-EntryField Name=\"efOne\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C309\" Width=\"100\" Height=\"24\"/>";
  const std::string group = "<ui-Group childAlign=\"";
  struct Case {
    std::vector<std::string> items;
    std::string command, saved;
  };
  const Case cases[] = {
      // The three only children of a group: the group takes the alignment.
      {{"txtA \"a\"", "txtB \"b\"", "txtC \"c\""}, "Along Middle", row + " ChildAlign=\"Middle\">"},
      // One entry field: a new group holds it, where it stood.
      {{"efOne"}, "Along Top", "        </ui-Group>\n        " + group + "Top\" GUID=\""},
      // The form's only children: never the form, a new group holds them.
      {{"grpRow", "efOne"}, "Along Left", "\">\n        " + group + "Left\" GUID=\""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SelectItems(c.items)) << c.command;
    ASSERT_TRUE(GroupAlong(c.command)) << c.command;
    std::string saved = SaveAndAwait(c.saved);
    EXPECT_NE(saved.find(c.saved), std::string::npos) << c.command << "\n" << saved;
    // One Ctrl+Z takes the whole grouping back.
    Xdo({"key", "ctrl+z"});
    saved = SaveAndAwait(c.saved, false);
    EXPECT_EQ(saved.find(group), std::string::npos) << c.command << "\n" << saved;
    EXPECT_NE(saved.find(row + ">\n            <ui-StaticText Name=\"txtA\""), std::string::npos) << c.command << "\n" << saved;
    EXPECT_NE(saved.find("</ui-Group>\n        " + field + "\n    </ui-Form>"), std::string::npos)
        << c.command << "\n" << saved;
  }
}

TEST_F(FormDesign, APageSwitchThatHidesASelectedElementMovesTheSelection) {
  // pbOK shows on page One only, txtNote on every page; page One is shown.
  UseDocument("guest_pages.mvx", false);
  ASSERT_FALSE(OpenGuestForm().Empty()) << studio.output;
  ASSERT_TRUE(Expand("frmGuest \"Guests\"", 1));
  ASSERT_TRUE(Click("frmMain", "ViewMenu"));
  Rect filters = AwaitPopupRow("Form Filters Panel");
  ASSERT_FALSE(filters.Empty());
  ClickAt(filters.x + filters.width / 2, filters.y + filters.height / 2);
  // One page at a time; a page is switched to by a click on its tick, left
  // of its name.
  ASSERT_TRUE(Click("frmMain", "pbExcFilter"));
  auto showPage = [&](const std::string& page) {
    Rect row = Await("frmMain", "grdPageFilters[" + page + "]");
    ASSERT_FALSE(row.Empty()) << page;
    ClickAt(row.x - 10, row.y + row.height / 2);
  };
  // Two selected, one of them hidden by the switch: the other stays selected.
  ASSERT_TRUE(SelectItems({"pbOK \"OK\"", "txtNote \"note\""}));
  ASSERT_FALSE(Await("frmMain", "\"(multiple)\"").Empty());
  showPage("Two");
  EXPECT_TRUE(Gone("frmGuest", "pbOK"));
  EXPECT_FALSE(Await("frmMain", "\"txtNote\"").Empty());
  EXPECT_TRUE(Gone("frmMain", "\"(multiple)\""));
  // The only selected element hidden: the form is selected.
  showPage("One");
  ASSERT_FALSE(Await("frmGuest", "pbOK").Empty());
  ASSERT_TRUE(SelectItems({"pbOK \"OK\""}));
  ASSERT_FALSE(Await("frmMain", "\"pbOK\"").Empty());
  showPage("Two");
  EXPECT_TRUE(Gone("frmMain", "\"pbOK\""));
  EXPECT_FALSE(Await("frmMain", "Properties[canMaximize]").Empty()) << "the form's properties";
  EXPECT_FALSE(Await("frmMain", "\"frmGuest\"").Empty());
}

TEST_F(FormDesign, ARightClickOnTheSurfaceOffersTheDesignersCommands) {
  // The tree node's commands, and in relative layout the design surface's
  // group commands, in their cascade.
  for (bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    UseDocument("guest.mvx", relative);
    Rect ok = SelectOkOnSurface();
    ASSERT_FALSE(ok.Empty()) << studio.output;
    Xdo({"mousemove", N(ok.x + 60), N(ok.y + ok.height / 2), "click", "3"});
    EXPECT_FALSE(AwaitPopupRow("Delete").Empty()) << ReadAll(rects);
    Rect cascade = PopupRow("Group Elements");
    EXPECT_EQ(cascade.Empty(), !relative) << ReadAll(rects);
    if (!cascade.Empty()) {
      ClickAt(cascade.x + cascade.width / 2, cascade.y + cascade.height / 2);
      for (const char* caption : {"Along Top", "Along Middle", "Along Bottom", "Along Left", "Along Center", "Along Right"})
        EXPECT_FALSE(AwaitPopupRow(caption).Empty()) << caption;
    }
    StopStudio();
  }
}

TEST_F(FormDesign, ACornerDragSizesEverySelectedElementInOneUndoStep) {
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  ASSERT_TRUE(Expand("frmGuest \"Guests\"", 1));
  ASSERT_TRUE(SelectItems({"pbOK \"OK\"", "txtNote \"note\""}));
  ASSERT_FALSE(Await("frmMain", "\"(multiple)\"").Empty());
  Rect note = Await("frmGuest", "txtNote");
  ASSERT_FALSE(note.Empty());
  // The bottom-right handle of the pair's outline (7 px outside their
  // bounds), dragged 20 px right and 10 px down: both elements, both
  // dimensions.
  int hx = ok.x + ok.width + 6, hy = note.y + note.height + 6;
  Xdo({"mousemove", N(hx), N(hy), "mousedown", "1", "mousemove", N(hx + 10), N(hy + 5), "mousemove", N(hx + 20),
       N(hy + 10), "mouseup", "1"});
  auto sized = [](int width, int height) {
    return [=](const Rect& r) { return r.width == width && r.height == height; };
  };
  EXPECT_TRUE(sized(220, 34)(AwaitThat("frmGuest", "pbOK", sized(220, 34))));
  EXPECT_TRUE(sized(note.width + 20, note.height + 10)(AwaitThat("frmGuest", "txtNote", sized(note.width + 20, note.height + 10))));
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) {
    return text.find("x=\"13\" y=\"27\" Width=\"220px\"") != std::string::npos;
  })) << ReadAll(document);
  // One Ctrl+Z gives both elements both sizes back.
  Xdo({"key", "ctrl+z"});
  EXPECT_TRUE(sized(200, 24)(AwaitThat("frmGuest", "pbOK", sized(200, 24))));
  EXPECT_TRUE(sized(note.width, note.height)(AwaitThat("frmGuest", "txtNote", sized(note.width, note.height))));
}

TEST_F(FormDesign, ACopyDraggedInANestedGroupStaysInItAtTheDragOffset) {
  UseDocument("guest_nested.mvx", false);
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  Rect a = Await("frmGuest", "txtA");
  ASSERT_FALSE(a.Empty());
  // txtA selected by a click, then dragged with Ctrl held at the drop (a
  // copy): the drag starts once the pointer has left the press by more than
  // 10 px and counts from the press, (42, 32) in all: (52, 42) from txtA's
  // (10, 10), on the grid of 10 (50, 40).
  // (The click is away from the press, or they would make a double click.)
  int px = a.x + 20, py = a.y + a.height / 2;
  ClickAt(px + 20, py);
  ASSERT_FALSE(Await("frmMain", "\"txtA\"").Empty());
  Xdo({"mousemove", N(px), N(py), "mousedown", "1", "mousemove", N(px + 12), N(py + 12), "mousemove", N(px + 27),
       N(py + 22), "keydown", "ctrl", "mousemove", N(px + 42), N(py + 32), "mouseup", "1", "keyup", "ctrl"});
  // The copy goes into grpBox beside its original, moved by the drag.
  ASSERT_FALSE(Await("frmGuest", "txtA1").Empty()) << ReadAll(rects);
  Xdo({"key", "ctrl+s"});
  const std::string original = "<ui-StaticText Name=\"txtA\" GUID=\"5E0A33B7C1E74F0C9E21D6A8B4F7C306\" caption=\"a\" "
                               "x=\"10\" y=\"10\" Width=\"100\" Height=\"24\"/>\n            <ui-StaticText ";
  EXPECT_TRUE(AwaitFile([&](const std::string& text) { return text.find(original) != std::string::npos; }))
      << ReadAll(document);
  std::string saved = ReadAll(document);
  size_t copy = saved.find(original);
  ASSERT_NE(copy, std::string::npos);
  std::string line = saved.substr(copy + original.size(), saved.find("/>", copy + original.size()) - copy - original.size());
  EXPECT_NE(line.find("Name=\"txtA1\""), std::string::npos) << line;
  EXPECT_NE(line.find("x=\"50\" y=\"40\""), std::string::npos) << line;
  EXPECT_LT(copy, saved.find("</ui-Group>"));
}

// A push button, a static text and a group dragged from the toolbox come
// with a size a user can work with, written to the document as a user
// would set it in the Properties panel; an entry field keeps its natural
// size. A drag of a new element's right handle by 40 px (in two steps)
// makes it 40 px wider, whether it had a size of its own or not.
TEST_F(FormDesign, ADroppedElementHasAUsableSizeAndItsHandleFollowsThePointer) {
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  const struct {
    const char *tool, *name, *saved;
    int top, width, height;
  } cases[] = {
      {"btnInsUiPushButton", "pb1", "<ui-PushButton width=\"75px\" height=\"23px\" x=\"300\" y=\"150\"", 150, 75, 23},
      {"btnInsUiStaticText", "st1", "<ui-StaticText width=\"100px\" height=\"20px\" x=\"300\" y=\"250\"", 250, 100, 20},
      {"btnInsUiGroup", "grp1", "<ui-Group width=\"200px\" height=\"100px\" x=\"300\" y=\"350\"", 350, 200, 100},
      {"btnInsUiEntryField", "ef1", "<ui-EntryField x=\"300\" y=\"500\" GUID", 500, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rect button = Await("frmMain", c.tool);
    ASSERT_FALSE(button.Empty()) << ReadAll(rects);
    DragTo(button.x + button.width / 2, button.y + button.height / 2, (ok.x - 13) + 303,
           (ok.y - 27) + c.top + 3);
    Rect made = Await("frmGuest", c.name);
    ASSERT_FALSE(made.Empty()) << ReadAll(rects);
    if (c.width) {
      EXPECT_EQ(made.width, c.width);
      EXPECT_EQ(made.height, c.height);
    }
  }
  std::string saved = SaveAndAwait("<ui-EntryField");
  for (const auto& c : cases)
    EXPECT_NE(saved.find(c.saved), std::string::npos) << c.saved << "\n" << saved;

  // The right handle of each element with and without a size of its own,
  // selected by a click on the surface.
  for (const char* name : {"pb1", "ef1"}) {
    SCOPED_TRACE(name);
    Rect r = Await("frmGuest", name);
    ASSERT_FALSE(r.Empty());
    ClickAt(r.x + r.width / 2, r.y + r.height / 2);
    int hx = r.x + r.width, hy = r.y + r.height / 2;
    Xdo({"mousemove", N(hx), N(hy), "mousedown", "1", "mousemove", N(hx + 15), N(hy), "mousemove", N(hx + 30), N(hy),
         "mousemove", N(hx + 40), N(hy), "mouseup", "1"});
    // Character widths are kept in half steps: within half of one of them.
    // The size after the last move, not after one of those before it.
    Rect sized = AwaitThat("frmGuest", name, [&](const Rect& now) { return std::abs(now.width - (r.width + 40)) <= 4; });
    EXPECT_NEAR(sized.width, r.width + 40, 4) << ReadAll(document);
  }
  saved = SaveAndAwait("<ui-PushButton width=\"115px\"");
  EXPECT_NE(saved.find("<ui-PushButton width=\"115px\" height=\"23px\""), std::string::npos) << saved;
}

// A drag from the toolbox that a busy studio reads all at once (stopped
// while the press, the move onto the form, the release and a move beyond
// are queued) still drops the element where the pointer was released.
TEST_F(FormDesign, AToolboxDragReadAllAtOnceStillDropsTheElement) {
  Rect ok = ShowGuestFormOnScreen();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  Rect button = Await("frmMain", "btnInsUiEntryField");
  ASSERT_FALSE(button.Empty());
  Xdo({"mousemove", N(button.x + button.width / 2), N(button.y + button.height / 2)});
  ASSERT_TRUE(XServer::WhileStopped(studio.pid, {"mousedown", "1", "mousemove", N((ok.x - 13) + 103),
                                                 N((ok.y - 27) + 148), "mouseup", "1", "mousemove", N(ok.x + 400),
                                                 N(ok.y + 400)}));
  Rect field = Await("frmGuest", "ef1");
  ASSERT_FALSE(field.Empty()) << "the drag was lost";
  EXPECT_EQ(field.x - (ok.x - 13), 100);
  EXPECT_EQ(field.y - (ok.y - 27), 150);
}

// A size drag that a busy studio reads all at once (the press on the right
// handle, moves of 40 px in all, the release and the pointer already gone
// on, queued while it is stopped) counts from the press to the release:
// the width grows by 40 px, in the document's unit, as one undo step.
TEST_F(FormDesign, ASizeDragReadAllAtOnceStillSizesByTheWholeMove) {
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  int hx = ok.x + ok.width, hy = ok.y + ok.height / 2;
  Xdo({"mousemove", N(hx), N(hy)});
  ASSERT_TRUE(XServer::WhileStopped(studio.pid, {"mousedown", "1", "mousemove", N(hx + 15), N(hy), "mousemove",
                                                 N(hx + 40), N(hy), "mouseup", "1", "mousemove", N(hx + 200),
                                                 N(hy + 150)}));
  EXPECT_EQ(AwaitThat("frmGuest", "pbOK", [](const Rect& r) { return r.width == 240; }).width, 240);
  Xdo({"key", "ctrl+s"});
  EXPECT_TRUE(AwaitFile([](const std::string& text) {
    return text.find("caption=\"OK\" x=\"13\" y=\"27\" Width=\"240px\" Height=\"24\"") != std::string::npos;
  })) << ReadAll(document);
  Xdo({"key", "ctrl+z"});
  EXPECT_EQ(AwaitThat("frmGuest", "pbOK", [](const Rect& r) { return r.width == 200; }).width, 200);
}

// A move of a selected element that a busy studio reads all at once (the
// press, three moves, the release and the pointer already gone on, queued
// while it is stopped) counts from the press to the release: pbOK (13, 27)
// dragged by (16, 16) lands on the grid of 10 at (30, 40), as when each
// step is handled before the next is made.
TEST_F(FormDesign, AMoveReadAllAtOnceStillLandsUnderThePointer) {
  Rect ok = SelectOkOnSurface();
  ASSERT_FALSE(ok.Empty()) << studio.output;
  int px = ok.x + 60, py = ok.y + ok.height / 2;
  Xdo({"mousemove", N(px), N(py)});
  ASSERT_TRUE(XServer::WhileStopped(studio.pid, {"mousedown", "1", "mousemove", N(px + 12), N(py + 12), "mousemove",
                                                 N(px + 14), N(py + 14), "mousemove", N(px + 16), N(py + 16),
                                                 "mouseup", "1", "mousemove", N(px + 200), N(py + 150)}));
  // The drag's last place, not one it passed on the way (a loaded studio
  // may show each of them for a while).
  Rect moved = AwaitThat("frmGuest", "pbOK", [&](const Rect& r) { return r.x - ok.x == 30 - 13 && r.y - ok.y == 40 - 27; });
  EXPECT_EQ(moved.x - ok.x, 30 - 13);
  EXPECT_EQ(moved.y - ok.y, 40 - 27);
}
