// The studio under a private X server with MORVANE_ELEMENT_RECTS set: the
// file names the main form where the X server has its window, and follows
// the layout when the window changes size. On the headless display: the
// file's text lists only what a scrolling group leaves visible.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Await.h"
#include "Child.h"
#include "PropsFixture.h"
#include "StudioHome.h"
#include "XServer.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_ElementRects.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"

namespace {

struct Rect {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The rectangle of one line of the file ("<form> <name> x y w h"), or an
// empty rectangle when the file or the line is not there.
Rect Line(const std::string& file, const std::string& form, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f, n;
    Rect r;
    if (fields >> f >> n >> r.x >> r.y >> r.width >> r.height && f == form && n == name)
      return r;
  }
  return Rect{};
}

// Waits (generously) until the line reads as the predicate wants.
template <class Test>
Rect Await(const std::string& file, const std::string& form, const std::string& name, Test test) {
  Rect r;
  uitest::Await([&] { return test(r = Line(file, form, name)); });
  return r;
}

// x, y, width and height of the window as the X server has it.
Rect Geometry(const std::string& window) {
  std::string out = uitest::XServer::Output("xdotool getwindowgeometry --shell " + window);
  Rect r;
  auto value = [&](const char* key) {
    size_t at = out.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::string(key).size() + 1);
  };
  r.x = value("X");
  r.y = value("Y");
  r.width = value("WIDTH");
  r.height = value("HEIGHT");
  return r;
}

}  // namespace

TEST(ElementRects, TheFileNamesTheMainFormWhereTheWindowIsAndFollowsItsSize) {
  uitest::XServer x;
  if (!x.Start(1280, 1024) || !uitest::XServer::Have("xdotool"))
    GTEST_SKIP() << "no Xvfb or xdotool";
  studiotest::Home home("rects");
  std::string file = home.root + "/rects.txt";
  uitest::ScopedEnv display("MORVANE_DISPLAY", "x11");
  uitest::ScopedEnv rects("MORVANE_ELEMENT_RECTS", file);
  debugtest::Child studio = debugtest::Spawn({MORVANE_STUDIO});
  ASSERT_GT(studio.pid, 0);

  Rect form = Await(file, "frmMain", "frmMain", [](const Rect& r) { return r.width > 0; });
  ASSERT_GT(form.width, 0) << studio.output;
  std::string window = uitest::XServer::Output("xdotool search --onlyvisible --name '^Morvane Studio$' | head -1");
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(form, Geometry(window));
  // Every element lies inside its form.
  Rect button = Line(file, "frmMain", "btnGetStarted");
  ASSERT_GT(button.width, 0);
  EXPECT_GE(button.x, form.x);
  EXPECT_LE(button.x + button.width, form.x + form.width);

  // A wider window: the line follows once the layout has.
  Rect middle = Line(file, "frmMain", "grpMiddle");
  uitest::XServer::Run({"xdotool", "windowsize", window, std::to_string(form.width + 200), std::to_string(form.height)});
  Rect wider = Await(file, "frmMain", "frmMain", [&](const Rect& r) { return r.width == form.width + 200; });
  EXPECT_EQ(wider.width, form.width + 200);
  Rect moved = Await(file, "frmMain", "grpMiddle", [&](const Rect& r) { return r.width == middle.width + 200; });
  EXPECT_EQ(moved.width, middle.width + 200);

  kill(studio.pid, SIGTERM);
  EXPECT_EQ(debugtest::Finish(studio, 60), 0) << studio.output;
}

namespace {

// A form whose group shows two and a half of its six buttons and scrolls.
const char kScrolled[] = R"(<app-Application Name="rects">
  <ui-Form Name="frmRects" Width="300" Height="240" ChildAlign="top">
    <ui-Group Name="grpList" Width="200" Height="100" ChildAlign="left" overflow="scroll">
      <ui-PushButton Name="pb1" Width="100%" Height="40" caption="1"/>
      <ui-PushButton Name="pb2" Width="100%" Height="40" caption="2"/>
      <ui-PushButton Name="pb3" Width="100%" Height="40" caption="3"/>
      <ui-PushButton Name="pb4" Width="100%" Height="40" caption="4"/>
      <ui-PushButton Name="pb5" Width="100%" Height="40" caption="5"/>
      <ui-PushButton Name="pb6" Width="100%" Height="40" caption="6"/>
    </ui-Group>
  </ui-Form>
</app-Application>)";

class ScrolledRects : public propstest::PropsTest {
protected:
  // The listed rectangle of an element of frmRects; empty when not listed.
  Rect Listed(const std::string& name) {
    const std::string text = ElementRectText();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string f, n;
      Rect r;
      if (fields >> f >> n >> r.x >> r.y >> r.width >> r.height && f == "frmRects" && n == name)
        return r;
    }
    return Rect{};
  }
};

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

TEST_F(ScrolledRects, OnlyTheVisiblePartsOfAScrolledGroupsElementsAreListed) {
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(kScrolled, sizeof kScrolled - 1));
  Ref<NodeId> app = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
  ASSERT_TRUE(app);
  Ref<NodeId> node = app->FindByName(String(u"frmRects"), String(u"ui-Form"));
  ASSERT_TRUE(node);
  Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
  ASSERT_TRUE(made && made->IsKindOf(u"Form"));
  Form* form = static_cast<Form*>(made.Get());
  Var result;
  form->Open(result, false, nullptr, String());
  Pump();

  // Each listed button lies inside the group; the first shows, the last is
  // scrolled out and not listed.
  Rect group = Listed("grpList");
  ASSERT_GT(group.width, 0) << ElementRectText();
  auto check = [&](const char* visible, const char* hidden) {
    Rect shown = Listed(visible);
    EXPECT_GT(shown.width, 0) << visible << "\n" << ElementRectText();
    EXPECT_GT(shown.height, 0) << visible;
    EXPECT_EQ(Listed(hidden).width, -1) << hidden << "\n" << ElementRectText();
    for (const char* name : {"pb1", "pb2", "pb3", "pb4", "pb5", "pb6"}) {
      Rect r = Listed(name);
      if (r.width >= 0)
        EXPECT_TRUE(Inside(r, group)) << name << "\n" << ElementRectText();
    }
  };
  check("pb1", "pb6");
  // Scrolled to the end: the last shows, the first has gone.
  Ref<Element> last = form->FindElement(u"pb6");
  ASSERT_TRUE(last && last->IsWindow());
  static_cast<Window*>(last.Get())->ScrollIntoView();
  Pump();
  check("pb6", "pb1");
  form->Destroy();
}
