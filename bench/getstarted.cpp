// The Get Started page in the studio program itself (its built-in image, the
// headless display): 15 recent and 100 sample applications, each sample with
// its description and picture, from the page's Enter to its first presented
// frame, against creating the same entries' elements with CreateUiElement
// alone (nothing inserted, laid out or drawn). The goal is at most 2x.
//
// The program is the studio: once its main form has opened, the benchmarks
// run inside it, then it ends. Run in a Release build, with the tests' fonts
// (FONTCONFIG_FILE=tests/fonts/fonts.conf) and the sqlite3 tool on the PATH.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "UiBench.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "system/DT_Event.h"
#include "ui/DT_UI.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

#include "platform/ui/Display.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecent = 15, kSamples = 100;

// A 48x48 24-bit picture in one colour.
std::string Bitmap(unsigned colour) {
  const int size = 48, rowBytes = size * 3;
  std::string out = "BM";
  auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  u32(54 + rowBytes * size), u32(0), u32(54);
  u32(40), u32(size), u32(size), u16(1), u16(24), u32(0), u32(rowBytes * size), u32(2835), u32(2835), u32(0), u32(0);
  for (int i = 0; i < size * size; ++i)
    out += char(colour & 0xFF), out += char((colour >> 8) & 0xFF), out += char((colour >> 16) & 0xFF);
  return out;
}

std::string Application(const std::string& name) {
  return "<?xml version=\"1.0\"?>\n<app-Application Name=\"" + name + "\" Target=\"WIN32\" runMode=\"console\"/>\n";
}

std::string Description(int i) {
  return "Sample " + std::to_string(i) + ": keeps orders in a database file and prints a report of the day's work.";
}

// The studio's home: its settings (the Quick Overview counted as shown), the
// install folder's samples and the recent files.
struct Home {
  fs::path root;
  std::vector<std::string> recent;

  Home() {
    char pattern[] = "/tmp/mrv-bench-getstarted-XXXXXX";
    root = mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("MORVANE_HOME", (root / "home").c_str(), 1);
    setenv("MORVANE_DISPLAY", "headless", 0);
    fs::create_directories(root / "config/morvane");
    const std::string settings = (root / "config/morvane/MorvaneStudio_settings.kvd").string();
    const std::string sql =
        "CREATE TABLE [property] ([propid] integer primary key, [user] Text, [name] Text, [value] Text); "
        "INSERT INTO property(name, value) VALUES('~cmn\\lastOverviewVer', '1.0.0.33');";
    if (std::system(("sqlite3 '" + settings + "' \"" + sql + "\"").c_str()) != 0)
      fprintf(stderr, "the sqlite3 tool is needed\n");
    for (int i = 0; i < kSamples; ++i) {
      const std::string name = "sample" + std::to_string(100 + i);
      const fs::path folder = root / "home/Samples" / name;
      fs::create_directories(folder);
      std::ofstream(folder / (name + ".mvx")) << Application(name);
      std::ofstream(folder / (name + "_description.txt")) << Description(i);
      std::ofstream(folder / (name + "_illustration.bmp"), std::ios::binary) << Bitmap(0x204080u + unsigned(i) * 997u);
    }
    for (int i = 0; i < kRecent; ++i) {
      const fs::path file = root / "recent" / ("recent" + std::to_string(10 + i) + ".mvx");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << Application(file.stem().string());
      recent.push_back(file.string());
    }
  }
  void Remove() { fs::remove_all(root); }
};

Home* g_home = nullptr;

// Everything queued and posted is handled and what was drawn presented.
void DrainAndPresent() {
  uibench::Settle();
  plat::FlushDisplay();
}

int32_t ListedEntries() {
  int32_t count = 0;
  if (Ref<Element> content = StudioApp::GetContentGroup()) {
    for (const char16_t* list : {u"grpSamples", u"grpRecent"})
      if (Ref<Element> group = content->FindElement(String(list)))
        for (Element* e = group->GetChildContainer()->GetFirstChild(); e; e = e->GetNextSibling())
          ++count;
  }
  return count;
}

void BM_GetStartedEnterToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Ref<GetStartedNavigation> page(DT_NEW GetStartedNavigation());
    page->Enter(nullptr);
    DrainAndPresent();
    state.PauseTiming();
    page->Leave(nullptr);
    state.ResumeTiming();
  }
  state.counters["entries"] = ListedEntries();
}
BENCHMARK(BM_GetStartedEnterToFirstFrame)->Unit(benchmark::kMillisecond);

// The elements the page makes for its entries, each made alone.
void BM_CreateTheSameElementsAlone(benchmark::State& state) {
  std::vector<String> names, paths, descriptions;
  for (const std::string& path : g_home->recent) {
    paths.push_back(String::FromUtf8(path.c_str()));
    names.push_back(String::FromUtf8(fs::path(path).stem().string().c_str()));
    descriptions.emplace_back();
  }
  for (int i = 0; i < kSamples; ++i) {
    const std::string name = "sample" + std::to_string(100 + i);
    paths.push_back(String::FromUtf8((g_home->root / "home/Samples" / name / (name + ".mvx")).string().c_str()));
    names.push_back(String::FromUtf8(name.c_str()));
    descriptions.push_back(String::FromUtf8(Description(i).c_str()));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) {
      const bool sample = i >= size_t(kRecent);
      benchmark::DoNotOptimize(CreateUiElement(
          nullptr, u"ui-Group", {{u"width", u"100%"}, {u"childAlign", u"Top"}, {u"childPadding", u"2"}, {u"childMargin", u"3"}}));
      if (sample)
        benchmark::DoNotOptimize(CreateUiElement(nullptr, u"ui-Picture"));
      benchmark::DoNotOptimize(CreateUiElement(nullptr, u"ui-Group"));
      benchmark::DoNotOptimize(CreateUiElement(nullptr, u"ui-StaticText",
                                               {{u"link", u"1"},
                                                {u"refuseFocus", u"true"},
                                                {u"font", u"Arial;9pt"},
                                                {u"caption", names[i]},
                                                {u"tooltipText", paths[i]}}));
      if (sample)
        benchmark::DoNotOptimize(CreateUiElement(
            nullptr, u"ui-StaticText",
            {{u"width", u"100%"}, {u"Multiline", u"1"}, {u"font", u";7pt"}, {u"caption", descriptions[i]}}));
    }
  }
}
BENCHMARK(BM_CreateTheSameElementsAlone)->Unit(benchmark::kMillisecond);

// Once the studio's main form has opened: the recent files named in the
// settings, the benchmarks, the end of the program.
class RunBenchmarks : public NativeEventHandlerFn {
public:
  void Handle(EventRecord&, Object*, Object*) override {
    for (int i = 0; i < kRecent; ++i) {
      Var path;
      path.SetStringW(String::FromUtf8(g_home->recent[size_t(i)].c_str()));
      String name;
      name.Format(u"RecentProject_%d", i);
      Settings::Save(nullptr, name, path);
    }
    DrainAndPresent();
    benchmark::RunSpecifiedBenchmarks();
    RequestExit(0, true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Home home;
  g_home = &home;
  static RunBenchmarks run;
  RegisterNativeEventHandler(u"frmMain", u"frmMain", u"AfterOpen", &run);
  char* args[] = {argv[0], nullptr};
  SetCommandLineArguments(1, args);
  SetDefaultApplicationAllowed(false);
  SetStartupTypeInfo(kStudioTypeInfoGuid);
  Entrypoint(nullptr, nullptr, false, nullptr);
  benchmark::Shutdown();
  home.Remove();
  // As the studio program ends: the runtime has shut down, so no static
  // object of ours may release anything after it.
  const int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
