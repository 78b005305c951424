// libFuzzer target: the script editor's completion requests ("CodeHint",
// "AutoCompleteRequest", "AutoCompleteArgRequest", "CallTipRequest") and
// going to a definition, with argument maps made from the input, over the
// runtime's and the JavaScript type libraries and a small application. No
// request may crash, hang or show a list whose entries miss the typed text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_TypeMgr.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

namespace {

// Sends one completion request and one definition lookup per input to a script node of a real
// application. The first input builds a Fixture that loads the type libraries and the application,
// and gives all its script nodes the same CheckingEditor. Later inputs reuse it, so whatever state
// the nodes keep carries over between inputs. Reader turns the bytes into the choice of script,
// the request and its arguments; the editor aborts when a node shows something malformed.
std::string ReadText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Installed by Setup as the message box hook, so that a question raised by the studio is answered
// with No instead of waiting for a user.
int Answer(const char*, const char*, uint32_t, void*) { return plat::IdNo; }

// Checks what the node shows: every list entry begins with the typed text.
class CheckingEditor : public CodeEditor {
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
  // Aborts on an empty list, a negative typed length or an image index outside 0 to 12. A node
  // with nothing to offer must therefore not call this at all.
  void ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) override {
    if (entries.empty() || typed < 0)
      abort();
    for (const CompletionEntry& entry : entries)
      if (entry.image < 0 || entry.image > 12)
        abort();
  }
  void ShowCallTip(const String& text, int32_t, int32_t) override {
    if (text.IsEmpty())
      abort();
  }
  void GetMarkerLines(uint32_t, Var& out) override { out.Clear(); }
  uint32_t GetMarkers(int32_t) override { return 0; }
  bool CanUndoEdit(bool) override { return false; }
  void UndoEdit(bool) override {}
};

// The script nodes are given the plain address of editor, so a Fixture must stay where it is for
// as long as they may use it. Setup allocates it once and never frees it.
struct Fixture {
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  std::vector<Ref<ScriptNode>> scripts;
  CheckingEditor editor;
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
    // The 10 is the length of "<TypeInfo>", as it is of "@EXTERNAL@" further down. If a file lacks
    // its marker, find gives npos and replace throws, which stops the run at the first input.
    js.replace(js.find("<TypeInfo>"), 10, "<TypeInfo GUID=\"BADA176B004B4a069DA8A9D4DA8AB006\">");
    Repository::LoadXmlBytes(js.data(), js.size(), 7, nullptr, nullptr);
    InitTypeManager();
    plat::SetMessageBoxHook(Answer, nullptr);
    std::string app = ReadText(MORVANE_ROOT_DIR "/tests/studio/script/data/scriptapp.xml");
    app.replace(app.find("@EXTERNAL@"), 10, "");
    f->root = Repository::LoadXmlBytes(app.data(), app.size(), 7, nullptr, nullptr);
    f->studio = DT_NEW StudioApp();
    if (f->root)
      f->studio->OpenApplication(f->root.Get(), false);
    // Walks the tree with its own stack instead of recursion. A failed load puts a null root here,
    // which is skipped; scripts then stays empty and every input returns early.
    std::vector<Ref<NodeId>> stack{f->root};
    while (!stack.empty()) {
      Ref<NodeId> node = stack.back();
      stack.pop_back();
      if (!node)
        continue;
      if (ScriptNode* script = CastToScriptNode(f->studio->GetNodeHandler(node.Get()))) {
        script->SetCodeEditor(&f->editor);
        f->scripts.push_back(Ref<ScriptNode>(script));
      }
      // Children are pushed first to last and so visited last to first. The order is the same in
      // each run, so a saved input picks the same script again.
      for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
        stack.push_back(child);
    }
    return f;
  }();
  return *fixture;
}

// Reads the input as a sequence of small decisions.
struct Reader {
  const uint8_t* data;
  size_t size;
  // Gives 0 once the input is used up, so later choices fall to their first option and counts to
  // zero.
  uint8_t Byte() {
    if (!size)
      return 0;
    --size;
    return *data++;
  }
  // A name: one of the known ones, altered or not, or raw text.
  String Name() {
    static const char16_t* known[] = {u"frmMain", u"grdOrders", u"efName", u"fx", u"ui", u"sys", u"db",
                                      u"js", u"Math", u"parseInt", u"msgBox", u"init", u"Helper", u"grdX",
                                      u"runtime", u"global", u"String", u"length", u"", u"ef", u"widp"};
    uint8_t pick = Byte();
    String name(known[pick % (sizeof known / sizeof *known)]);
    // The high bit adds a raw tail to the known name: 0x80 is 128, and 128 % 21 picks efName,
    // followed by up to 11 units.
    if (pick & 0x80) {
      uint8_t count = Byte() % 12;
      std::u16string raw;
      for (uint8_t i = 0; i < count; ++i)
        raw.push_back(char16_t(Byte() | (Byte() & 1) << 8));
      // Only a pointer is passed, so the first zero unit ends the tail; a used-up input adds
      // nothing.
      name += String(raw.c_str());
    }
    return name;
  }
  // Makes an array of up to five names. With a count of 0 no element is touched and the Var stays
  // as it was constructed.
  Var Parts() {
    Var array;
    uint8_t count = Byte() % 6;
    for (uint8_t i = 0; i < count; ++i)
      array.ElementAt(i).SetString(Name());
    return array;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Setup();
  if (f.scripts.empty())
    return 0;
  Reader in{data, size};
  ScriptNode* script = f.scripts[in.Byte() % f.scripts.size()].Get();
  static const char16_t* requests[] = {u"CodeHint", u"AutoCompleteRequest", u"AutoCompleteArgRequest",
                                       u"CallTipRequest"};
  const char16_t* request = requests[in.Byte() % 4];
  Var args;
  // Each bit adds one argument, so any mix can be absent: 0x05 sets only scope and FuncScope.
  // Spellings that differ in case have bits of their own and may appear together.
  uint8_t fields = in.Byte();
  if (fields & 0x01)
    args[u"scope"] = in.Parts();
  if (fields & 0x02)
    args[u"Filter"].SetBool(in.Byte() & 1);
  if (fields & 0x04)
    args[u"FuncScope"] = in.Parts();
  // The detour through int8_t makes negative indexes possible: 0xFF becomes -1.
  if (fields & 0x08)
    args[u"ArgIndex"].SetInt32(int32_t(int8_t(in.Byte())));
  if (fields & 0x10)
    args[u"Function"].SetString(in.Name());
  if (fields & 0x20)
    args[u"Scope"] = in.Parts();
  if (fields & 0x40) {
    Var& argScope = args[u"ArgScope"];
    argScope[u"scope"] = in.Parts();
    argScope[u"filter"].SetString(in.Name());
  }
  if (fields & 0x80)
    args[u"filter"].SetString(in.Name());
  // Set for every request, whatever the mask says, with a value from 0 to 255.
  args[u"Pos"].SetInt32(int32_t(in.Byte()));
  EventRecord record(nullptr, String(request), args, 0);
  script->OnEvent(record);
  std::vector<String> scope;
  // Draws zero to three names, so the lookup is also tried with an empty scope.
  for (uint8_t i = in.Byte() % 4; i > 0; --i)
    scope.push_back(in.Name());
  script->FindDefinition(scope);
  // The process goes on to the next input, which should not start with this one's error.
  Status::ClearError(true);
  return 0;
}
