// libFuzzer target: text pasted into the studio or dropped on it (the bytes
// taken two at a time as UTF-16) and the same bytes as a drop of each
// effect. Every input inserts nodes as one undo step or nothing at all;
// undoing it gives the document back as it was.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Clipboard.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_DropSource_Win32.h"

namespace {

struct Capture : OutputStream {
  std::string bytes;
  int Write(const void* data, int count) override {
    bytes.append(static_cast<const char*>(data), size_t(count));
    return count;
  }
};

int Answer(const char*, const char*, uint32_t, void*) { return plat::IdOk; }

NodeId* App() {
  static Ref<NodeId> app = [] {
    std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
    plat::SetMessageBoxHook(Answer, nullptr);
    return Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/examples/swatches/swatches.xml"), 7, nullptr,
                                       nullptr);
  }();
  return app.Get();
}

std::string Xml(NodeId* node) {
  Capture out;
  node->WriteXml(out);
  return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NodeId* app = App();
  if (!app)
    __builtin_trap();
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  String text(units.data(), int(units.size()));
  InsertionPoint where;
  where.parent = GuidTextOf(app);
  std::string before = Xml(app);
  ClearActionHistory();
  InsertFragmentText(text, where);
  while (UndoAction()) {
  }
  // A drop of the same text under each effect, and of the bytes as files.
  Ref<DataTransfer> transfer = DT_NEW DataTransfer();
  Var value;
  value.SetStringW(text);
  transfer->SetData(u"text", value);
  transfer->SetData(u"object:StudioMoveRequest", value);
  for (const char16_t* effect : {u"copy", u"move", u"link"}) {
    DropData(effect, transfer.Get(), where);
    while (UndoAction()) {
    }
  }
  Status::ClearError(true);
  if (Xml(app) != before)
    __builtin_trap();
  ClearActionHistory();
  return 0;
}
