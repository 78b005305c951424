// Script editing in the studio, in-process over an application of about 500
// nodes and 50 script modules:
//  - Completion after "frmMain." (a code hint listing the form's members and
//    children) against one pass of the identifier walker from the same
//    script node with a visitor that only counts (items per second; the goal
//    is at least half the walk's rate).
//  - The function list of a 20,000-line module rebuilt after a change
//    against the function scanner alone on the same text (the goal is at
//    least 0.8 of the scanner's rate).
//  - A keystroke in a module's line editor on the headless display, each
//    followed by the restyle the editor runs once the caret rests, with the
//    module's node listening (the restyle's "BeforeStyle" gives the editor
//    the names of the application's nodes and functions) against the same
//    keystrokes with nobody listening (the goal is at least half its rate).
// Run in a Release build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "HiveBuild.h"
#include "UiBench.h"
#include "host/DT_Timer.h"
#include "platform/codeedit/CodeEdit.h"
#include "platform/ui/Window.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Display.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/script/AP_FunctionScan.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_ScriptWalker.h"
#include "studio/script/AP_TypeMgr.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

namespace {

std::string ReadText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An editor that takes the lists and shows nothing.
class QuietEditor : public CodeEditor {
public:
  void StyleLine(int32_t, const String&) override {}
  void SetLanguage(const String&) override {}
  void DefineBackgroundMarker(int32_t, ColorRef) override {}
  void DefineMarker(int32_t, int32_t, ColorRef) override {}
  void AddMarker(int32_t, int32_t) override {}
  void DeleteMarker(int32_t, int32_t) override {}
  void DeleteAllMarkers(int32_t) override {}
  void SetKeywords1(const std::vector<String>&) override {}
  void SetKeywords2(const std::vector<String>&) override {}
  void GoToLine(int32_t) override {}
  void GoToPos(int32_t) override {}
  int32_t GetCurrentLine() override { return 0; }
  int32_t GetCurrentColumn() override { return 0; }
  void AppendText(const String&, bool) override {}
  void SetReadOnly(bool) override {}
  void ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t) override { shown += entries.size(); }
  void ShowCallTip(const String&, int32_t, int32_t) override {}
  void GetMarkerLines(uint32_t, Var& out) override { out.Clear(); }
  uint32_t GetMarkers(int32_t) override { return 0; }
  bool CanUndoEdit(bool) override { return false; }
  void UndoEdit(bool) override {}
  size_t shown = 0;
};

struct Counter : IdentifierVisitor {
  size_t count = 0;
  bool VisitFunction(ScriptNode*, const FunctionDeclaration&) override { return ++count, true; }
  bool VisitIdentifier(IdentifierTI*) override { return ++count, true; }
  bool VisitNode(DefaultNode*) override { return ++count, true; }
};

// 9 forms of 40 elements, 50 modules of 20 functions, one 20,000-line module.
std::string Application() {
  std::string xml = "<?xml version=\"1.0\"?>\n<app-Application Name=\"Bench\" Target=\"WIN32\">\n";
  for (int f = 0; f < 9; ++f) {
    xml += "<ui-Form Name=\"" + std::string(f == 0 ? "frmMain" : "frm" + std::to_string(f)) + "\">\n";
    for (int e = 0; e < 40; ++e)
      xml += "<ui-EntryField Name=\"ef" + std::to_string(f) + "_" + std::to_string(e) + "\"/>\n";
    xml += "</ui-Form>\n";
  }
  for (int m = 0; m < 50; ++m) {
    xml += "<app-ScriptModule Name=\"mod" + std::to_string(m) + "\">";
    for (int i = 0; i < 20; ++i)
      xml += "function f" + std::to_string(m) + "_" + std::to_string(i) + "(a) { return a + 1; }\n";
    xml += "</app-ScriptModule>\n";
  }
  xml += "<app-ScriptModule Name=\"big\" prefix=\"big\">";
  for (int i = 0; i < 20000; ++i)
    xml += i % 4 == 0 ? "function step" + std::to_string(i) + "(x) {\n" : i % 4 == 3 ? "}\n" : "  x = x + 1; // add\n";
  xml += "</app-ScriptModule>\n</app-Application>\n";
  return xml;
}

struct Fixture {
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  ScriptNode* module = nullptr;
  ScriptNode* big = nullptr;
  QuietEditor editor;
};

Fixture& Setup() {
  static Fixture* fixture = [] {
    auto* f = new Fixture();
    std::string error;
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXml(ReadText(MORVANE_ROOT_DIR "/resources/typelib.xml"), "typelib.xml", &error));
    std::string js = ReadText(MORVANE_ROOT_DIR "/studio/resources/jstypes.xml");
    js.replace(js.find("<TypeInfo>"), 10, "<TypeInfo GUID=\"BADA176B004B4a069DA8A9D4DA8AB006\">");
    Repository::LoadXmlBytes(js.data(), js.size(), 7, nullptr, nullptr);
    InitTypeManager();
    std::string app = Application();
    f->root = Repository::LoadXmlBytes(app.data(), app.size(), 7, nullptr, nullptr);
    f->studio = DT_NEW StudioApp();
    f->studio->OpenApplication(f->root.Get(), false);
    f->module = CastToScriptNode(f->studio->GetNodeHandler(f->root->FindNamed(String(u"mod25")).Get()));
    f->big = CastToScriptNode(f->studio->GetNodeHandler(f->root->FindNamed(String(u"big")).Get()));
    f->module->SetCodeEditor(&f->editor);
    return f;
  }();
  return *fixture;
}

void BM_CompletionAfterFrmMainDot(benchmark::State& state) {
  Fixture& f = Setup();
  Var args;
  args[u"Scope"].ElementAt(0).SetString(String());
  args[u"Scope"].ElementAt(1).SetString(String(u"frmMain"));
  args[u"Filter"].SetBool(false);
  for (auto _ : state) {
    EventRecord record(nullptr, String(u"CodeHint"), args, 0);
    f.module->OnEvent(record);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["listed"] = double(f.editor.shown) / double(state.iterations());
}
BENCHMARK(BM_CompletionAfterFrmMainDot);

void BM_WalkFromTheSameNode(benchmark::State& state) {
  Fixture& f = Setup();
  size_t visited = 0;
  for (auto _ : state) {
    Counter counter;
    WalkIdentifiers(counter, f.module, nullptr, true);
    visited = counter.count;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["visited"] = double(visited);
}
BENCHMARK(BM_WalkFromTheSameNode);

void BM_FunctionListOf20000Lines(benchmark::State& state) {
  Fixture& f = Setup();
  for (auto _ : state) {
    f.big->MarkFunctionsStale();
    benchmark::DoNotOptimize(f.big->GetFunctionCount());
  }
  DispatchQueuedEvents();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FunctionListOf20000Lines);

void BM_ScannerAloneOn20000Lines(benchmark::State& state) {
  Fixture& f = Setup();
  String text = f.big->GetScriptText();
  for (auto _ : state) {
    std::vector<FunctionDeclaration> out;
    ScanFunctionDeclarations(text.GetWChars(), out);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScannerAloneOn20000Lines);

// A line editor on a form of the headless display holding mod25's text,
// its caret inside the text; the restyle timer runs on the bench's clock.
uint32_t g_now = 1000;
uint32_t BenchClock() { return g_now; }

struct EditorGround {
  Ref<CommonForm> form;
  Ref<LineEdit> edit;
  Ref<NodeId> node;
};

// The caret rests: the restyle timer fires and its events arrive.
void Rest() {
  g_now += 600;
  while (GetTimerQueue()->FireDueTimer() >= 0) {
  }
  uibench::Settle();
}

EditorGround& Editor() {
  static EditorGround* ground = [] {
    Fixture& f = Setup();
    auto* g = new EditorGround();
    InitColorSchemes();
    SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
    StartOpenForms();
    plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
    plat::RegisterCodeEditClass();
    SetTimerClock(&BenchClock);
    InitTimers();
    const std::string xml = "<ui-LineEdit Name=\"edit\"/>";
    Ref<Document> doc = Document::Create();
    doc->ParseBytes(xml.data(), xml.size());
    g->node = Repository::AddXmlDocument(doc.Get(), 0x5, nullptr, nullptr);
    g->form = DT_NEW CommonForm();
    g->form->Width().SetPixels(800);
    g->form->Height().SetPixels(600);
    g->form->InitFromAttributes(nullptr, nullptr);
    g->edit = DT_NEW LineEdit();
    g->edit->SetName(String(u"edit"));
    g->edit->SetNode(g->node.Get());
    g->edit->Width().SetPixels(780);
    g->edit->Height().SetPixels(580);
    g->edit->SetLanguage(String(u"javascript"));
    g->form->ChildInsert(g->edit.Get(), nullptr, true);
    Var result;
    g->form->Open(result, false, nullptr, String());
    uibench::Settle();
    g->edit->PutCaption(f.module->GetScriptText());
    const int32_t middle = f.module->GetScriptText().Length() / 2;
    g->edit->SetSelection(middle, middle);
    Rest();
    return g;
  }();
  return *ground;
}

// A character typed and taken back with Backspace, each followed by the
// restyle: two keystrokes an iteration.
void Keystrokes(benchmark::State& state) {
  plat::HWND h = Editor().edit->GetControlWindow();
  for (auto _ : state) {
    plat::SendMessage(h, plat::WM_CHAR, 'x', 0);
    Rest();
    plat::SendMessage(h, plat::WM_KEYDOWN, plat::VK_BACK, 0);
    Rest();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_KeystrokeWithTheModuleListening(benchmark::State& state) {
  Fixture& f = Setup();
  EditorGround& g = Editor();
  // As the module's page attaches it: the node hears the editor's events
  // and is the editor's code editor.
  g.edit->AddListener(f.module, String(), false);
  f.module->SetCodeEditor(g.edit.Get());
  Keystrokes(state);
  g.edit->RemoveListener(f.module, String());
  f.module->SetCodeEditor(&f.editor);
}
BENCHMARK(BM_KeystrokeWithTheModuleListening);

void BM_KeystrokeWithoutAListener(benchmark::State& state) {
  Editor();
  Keystrokes(state);
}
BENCHMARK(BM_KeystrokeWithoutAListener);

}  // namespace
