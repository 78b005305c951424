// Drag and drop: reading a dropped 1 MiB object format with
// DataTransfer::GetData against the binary value reader alone on the same
// bytes (the goal: GetData at least 0.8x the reader's speed).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ui/DT_UI_DropSource_Win32.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"

namespace {

// Rows of an id and a name until the binary form reaches 1 MiB.
std::vector<uint8_t> RowsOfOneMiB() {
  Var rows;
  rows.SetArrayCopy(nullptr);
  Ref<VarArray> list = rows.AsArray();
  Ref<Buffer> out = DT_NEW Buffer();
  for (int32_t i = 0;; ++i) {
    Var& row = list->Append(String());
    row.SetArrayCopy(nullptr);
    row.AsArray()->Append(String(u"id")).SetInt32(i);
    row.AsArray()->Append(String(u"name")).SetStringW(u"a row of the dropped table");
    if (i % 1024 == 1023) {
      out = DT_NEW Buffer();
      rows.Serialize(*out);
      if (out->GetUsedSize() >= (1 << 20))
        break;
    }
  }
  return std::vector<uint8_t>(out->GetData(), out->GetData() + out->GetUsedSize());
}

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes = RowsOfOneMiB();
  return bytes;
}

void BM_BinaryValueReader(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Bytes();
  for (auto _ : state) {
    Ref<Buffer> in = DT_NEW Buffer();
    in->Associate(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    Var v;
    if (!v.Deserialize(*in))
      state.SkipWithError("the bytes do not read back");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BinaryValueReader)->Unit(benchmark::kMicrosecond);

void BM_GetDataOfDroppedObject(benchmark::State& state) {
  auto dropped = std::make_shared<plat::DataObject>();
  dropped->Set(plat::RegisterClipboardFormat("MorvaneObject:Row"), Bytes());
  Ref<DataTransfer> transfer = DT_NEW DataTransfer();
  transfer->SetDataObject(dropped);
  for (auto _ : state) {
    Var v;
    if (!transfer->GetData(u"object:Row", v))
      state.SkipWithError("the drop does not read back");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Bytes().size()));
}
BENCHMARK(BM_GetDataOfDroppedObject)->Unit(benchmark::kMicrosecond);

}  // namespace
