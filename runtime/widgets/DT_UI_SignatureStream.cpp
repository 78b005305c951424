// The signature stroke stream: one writer and one bounded reader. Runs of
// consecutive points (type 3) and offsets (type 4) are grouped into one
// record each; every entry, whatever record carries it, counts one against
// the header's entry count.
#include "widgets/DT_UI_SignatureStream.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "platform/kernel/ByteReader.h"
#include "values/DT_Buffer.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr uint16_t kVersion = 1;

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The length of the run of `type` entries that starts at `at`.
size_t RunLength(const std::vector<SignatureEntry>& entries, size_t at, uint32_t type) {
  size_t end = at;
  while (end < entries.size() && entries[end].type == type)
    ++end;
  return end - at;
}

bool Invalid() {
  DT_SET_ERROR(DT_ERR_SIG_INVALID);
  return false;
}

}  // namespace

void EncodeSignatureBytes(const Signature& sig, std::vector<uint8_t>& out) {
  const std::vector<SignatureEntry>& e = sig.entries;
  DT_ASSERT_MSG(e.size() <= kSignatureMaxEntries, "a signature holds at most 65535 entries");
  out.clear();
  out.reserve(kHeaderSize + e.size() * 4);
  PutU16(out, kVersion);
  PutU16(out, sig.width);
  PutU16(out, sig.height);
  out.push_back(uint8_t(sig.penThickness));
  out.push_back(sig.baseline < 0 ? kSignatureNoBaseline : uint8_t(sig.baseline));
  PutU16(out, 0);
  PutU16(out, uint32_t(e.size()));
  for (size_t i = 0; i < e.size();) {
    const uint32_t type = e[i].type;
    out.push_back(uint8_t(type));
    if (type == SigStrokeStart) {
      PutU16(out, uint16_t(e[i].x));
      PutU16(out, uint16_t(e[i].y));
      ++i;
    } else if (type == SigPoint || type == SigOffset) {
      const size_t n = RunLength(e, i, type);
      PutU16(out, uint32_t(n));
      for (size_t k = i; k < i + n; ++k) {
        if (type == SigPoint) {
          PutU16(out, uint16_t(e[k].x));
          PutU16(out, uint16_t(e[k].y));
        } else {
          out.push_back(uint8_t(e[k].x));
          out.push_back(uint8_t(e[k].y));
        }
      }
      i += n;
    } else {
      ++i;  // ends and markers carry nothing
    }
  }
}

bool DecodeSignatureBytes(const uint8_t* data, size_t size, Signature& out) {
  Status::ClearError();
  plat::ByteReader r(data, size);
  Signature sig;
  const uint16_t version = r.ReadU16();
  sig.width = r.ReadU16();
  sig.height = r.ReadU16();
  sig.penThickness = r.ReadU8();
  const uint8_t baseline = r.ReadU8();
  r.ReadU16();  // reserved
  size_t count = r.ReadU16();
  if (!r.Ok() || version != kVersion)
    return Invalid();
  sig.baseline = baseline == kSignatureNoBaseline ? -1 : baseline;
  sig.entries.reserve(count);
  while (count > 0) {
    const uint8_t type = r.ReadU8();
    if (!r.Ok())
      return Invalid();
    switch (type) {
      case SigStrokeStart: {
        const int16_t x = int16_t(r.ReadU16());
        const int16_t y = int16_t(r.ReadU16());
        if (!r.Ok())
          return Invalid();
        sig.entries.push_back({SigStrokeStart, x, y});
        --count;
        break;
      }
      case SigStrokeEnd:
      case SigMarker:
        sig.entries.push_back({type, 0, 0});
        --count;
        break;
      case SigPoint:
      case SigOffset: {
        const size_t n = r.ReadU16();
        const size_t width = type == SigPoint ? 4 : 2;
        // The run must fit both the entries left and the bytes left.
        if (!r.Ok() || n > count || n * width > r.Remaining())
          return Invalid();
        for (size_t k = 0; k < n; ++k) {
          if (type == SigPoint) {
            const int16_t x = int16_t(r.ReadU16());
            sig.entries.push_back({SigPoint, x, int16_t(r.ReadU16())});
          } else {
            const int16_t dx = int8_t(r.ReadU8());
            sig.entries.push_back({SigOffset, dx, int16_t(int8_t(r.ReadU8()))});
          }
        }
        count -= n;
        break;
      }
      default:
        return Invalid();
    }
  }
  out = std::move(sig);
  return true;
}

bool WriteSignatureText(const Signature& sig, StringA& out) {
  Status::ClearError();
  if (sig.entries.empty()) {
    out = StringA();
    return true;
  }
  std::vector<uint8_t> bytes;
  EncodeSignatureBytes(sig, bytes);
  Ref<Buffer> buffer = DT_NEW Buffer(0);
  buffer->Associate(bytes.data(), int32_t(bytes.size()));
  StringA text;
  buffer->ToArmouredText(text);
  buffer->FreeData();
  if (!Status::IsOK())
    return false;
  out = text;
  return true;
}

bool ReadSignatureText(const StringA& text, Signature& out) {
  Ref<Buffer> buffer = DT_NEW Buffer(0);
  // A record is never longer than its format allows: a text that declares
  // more is refused before it is inflated.
  buffer->FromArmouredText(text, int64_t(kSignatureMaxBytes), u"signature");
  if (!Status::IsOK())
    return false;
  return DecodeSignatureBytes(buffer->GetData(), size_t(buffer->GetUsedSize()), out);
}
