// libFuzzer target: bytes dropped under an object format, read by
// DataTransfer::GetData. Every input gives a value or fails cleanly, and no
// value read carries a function text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/DT_Status.h"
#include "ui/DT_UI_DropSource_Win32.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"

namespace {

bool HasFunction(const Var& v, int depth) {
  if (v.GetType() == VarTypeJSFunction)
    return true;
  if (!v.IsArray() || depth > 600)
    return false;
  Ref<VarArray> list = v.AsArray();
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
    if (HasFunction(list->GetValue(i), depth + 1))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  auto dropped = std::make_shared<plat::DataObject>();
  dropped->Set(plat::RegisterClipboardFormat("MorvaneObject:Row"), std::vector<uint8_t>(data, data + size));
  Ref<DataTransfer> transfer = DT_NEW DataTransfer();
  transfer->SetDataObject(dropped);
  Var value;
  if (transfer->GetData(u"object:Row", value) && HasFunction(value, 0))
    abort();
  Status::ClearError();
  return 0;
}
