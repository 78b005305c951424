// libFuzzer target: the signature stroke stream reader, from armoured text.
// What reads must write and read back to the same signature; what fails must
// leave the signature untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/DT_Status.h"
#include "widgets/DT_UI_SignatureStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  Signature sig;
  sig.entries.push_back({SigMarker, 0, 0});
  // Raw records too, so the decoder is reached without a valid digest.
  Signature raw = sig;
  if (!DecodeSignatureBytes(data, size, raw) && raw.entries.size() != 1)
    abort();
  Status::ClearError();
  if (!ReadSignatureText(StringA::FromBytes(reinterpret_cast<const char*>(data), int(size)), sig)) {
    if (sig.entries.size() != 1 || sig.entries[0].type != SigMarker)
      abort();
    Status::ClearError();
    return 0;
  }
  StringA text;
  Signature back;
  if (!WriteSignatureText(sig, text) || (!sig.entries.empty() && !ReadSignatureText(text, back)))
    abort();
  if (!sig.entries.empty() && (back.entries != sig.entries || back.penThickness != sig.penThickness))
    abort();
  return 0;
}
