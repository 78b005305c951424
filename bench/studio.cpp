// Opening and saving a 20,000-node application in the studio, headless.
// Goals: opening it (reading it with the load's flags, then a handler for
// every node and the project-tree items the tree shows) within 2x of
// reading it alone; saving it at 0.8x or better of writing the same
// document to memory and replacing the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchFolder.h"
#include "HiveBuild.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "studio/app/AP_App.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Buffer.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/ui/Display.h"

namespace {

// kForms forms of kElementsPerForm buttons: 1 + 100 x (1 + 199) = 20,001 nodes. The open is also
// measured at a tenth and ten times that (the argument is the form count), to show how it grows.
constexpr int kForms = 100, kElementsPerForm = 199;
constexpr int64_t NodesOf(int forms) { return 1 + int64_t(forms) * (1 + kElementsPerForm); }
constexpr uint32_t kLoadFlags = 0x67;

struct Ground {
  // In the run's own folder: another run's documents never take their place.
  std::string source = benchfs::Folder() + "/studio.xml";
  std::string sized = benchfs::Folder() + "/studio-sized.xml";
  int sizedForms = 0;
  std::string target = benchfs::Folder() + "/studio-saved.xml";
  Ref<StudioApp> studio;
  Ref<TreeView> tree;

  Ground() {
    InitEvents();
    SetMainThreadId();
    InitColorSchemes();
    plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
    SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
    std::string error;
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXmlFile(MORVANE_ROOT_DIR "/resources/typelib.xml", &error));
    WriteApplication(source, kForms);
    studio = DT_NEW StudioApp();
    tree = DT_NEW TreeView();
    studio->SetProjectTree(tree.Get());
  }
  static void WriteApplication(const std::string& path, int forms) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<app-Application Name=\"Big\" Target=\"WIN32\" manufacturer=\"Microsoft\" "
           "model=\"WINDESKTOP\">\n";
    for (int f = 0; f < forms; ++f) {
      out << " <ui-Form Name=\"frm" << f << "\" caption=\"Form " << f << "\">\n";
      for (int e = 0; e < kElementsPerForm; ++e)
        out << "  <ui-PushButton Name=\"pb" << e << "\" caption=\"Button " << e << "\"/>\n";
      out << " </ui-Form>\n";
    }
    out << "</app-Application>\n";
  }
  // The document of the given form count (the 20,001-node one unless told).
  const std::string& SourceOf(int forms) {
    if (forms == kForms) return source;
    if (sizedForms != forms) {
      WriteApplication(sized, forms);
      sizedForms = forms;
    }
    return sized;
  }
  Ref<NodeId> Load(int forms = kForms) {
    Ref<Buffer> log(DT_NEW Buffer(0));
    uint32_t result = 0;
    return Repository::LoadXmlDocument(String::FromUtf8(SourceOf(forms).c_str()), kLoadFlags, &result, log.Get());
  }
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void BM_ReadAlone(benchmark::State& state) {
  Ground& g = TheGround();
  int forms = int(state.range(0));
  for (auto _ : state) {
    Ref<NodeId> root = g.Load(forms);
    state.PauseTiming();
    root->Remove();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * NodesOf(forms));
}
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond)->Arg(kForms / 10)->Arg(kForms)->Arg(kForms * 10);

void BM_OpenInStudio(benchmark::State& state) {
  Ground& g = TheGround();
  int forms = int(state.range(0));
  for (auto _ : state) {
    Ref<NodeId> root = g.Load(forms);
    g.studio->OpenApplication(root.Get(), false);
    state.PauseTiming();
    g.studio->RemoveApplication(root.Get());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * NodesOf(forms));
}
BENCHMARK(BM_OpenInStudio)->Unit(benchmark::kMillisecond)->Arg(kForms / 10)->Arg(kForms)->Arg(kForms * 10);

void BM_WriteDocumentAndReplace(benchmark::State& state) {
  Ground& g = TheGround();
  Ref<NodeId> root = g.Load();
  Document* document = static_cast<NodeId_XML*>(root.Get())->GetNode()->GetDocument();
  int64_t bytes = 0;
  for (auto _ : state) {
    Ref<Buffer> text(DT_NEW Buffer(0));
    text->SetOutputMode(StreamNativeOrder | StreamText8Bit);
    document->Write(*text, false);
    plat::WriteFileReplacing(g.target, text->GetData(), size_t(text->GetUsedSize()));
    bytes += text->GetUsedSize();
  }
  state.SetBytesProcessed(bytes);
  root->Remove();
}
BENCHMARK(BM_WriteDocumentAndReplace)->Unit(benchmark::kMillisecond);

void BM_SaveInStudio(benchmark::State& state) {
  Ground& g = TheGround();
  Ref<NodeId> root = g.Load();
  g.studio->OpenApplication(root.Get(), false);
  int32_t index = int32_t(g.studio->GetOpenApps().size()) - 1;
  String target = String::FromUtf8(g.target.c_str());
  int64_t bytes = 0;
  for (auto _ : state) {
    g.studio->WriteApplication(index, target);
    state.PauseTiming();
    std::ifstream written(g.target, std::ios::binary | std::ios::ate);
    bytes += int64_t(written.tellg());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  g.studio->RemoveApplication(root.Get());
}
BENCHMARK(BM_SaveInStudio)->Unit(benchmark::kMillisecond);


}  // namespace
