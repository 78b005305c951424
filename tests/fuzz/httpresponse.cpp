// libFuzzer target: the HTTP client's response reader. The input arrives in
// pieces whose sizes the first byte chooses (as the socket's chunks would);
// the header block, the status line and the body framing (lengths, chunks) are read as they
// come. Nothing may crash, keep more than the bytes that arrived (plus the
// bounded reservation of an announced length), or go on after a failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "comm/DT_Sock_HTTPClient_Parse.h"
#include "core/DT_Status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const size_t piece = size_t(data[0] % 64) + 1;
  ++data;
  --size;
  HTTPResponseReader reader;
  reader.Reset(nullptr);
  bool failed = false;
  for (size_t at = 0; at < size; at += piece) {
    HTTPResponseReader::Step step = reader.Feed(data + at, std::min(piece, size - at));
    if (failed && (step.headersParsed || step.bodyStored))
      abort();
    failed = failed || !step.error.IsEmpty();
    // A body framed by its length ends exactly there; a chunked one at its last chunk.
    if (step.lengthReached && !reader.Chunked() && reader.BodyBytes() != reader.ContentLength())
      abort();
    if (reader.ContentLength() > 0 && reader.BodyBytes() > reader.ContentLength())
      abort();
  }
  if (reader.Body().size() > size)
    abort();
  if (reader.Body().capacity() > std::max(size * 2 + 64, size_t(HTTPResponseReader::kMaxReserve) + 64))
    abort();
  // A code has at most three digits and a length 63 bits: past that the
  // reader has failed instead of taking a wrapped or saturated number.
  if (reader.HeadersParsed() && (reader.Status().code < 0 || reader.Status().code > 999))
    abort();
  if (reader.ContentLength() < 0)
    abort();
  if (reader.BodyEnded() && !reader.EndAtClose().IsEmpty())
    abort();
  // The body as text, by whatever charset the response declared.
  (void)DecodeHTTPBody(reader.Body(), reader.Headers().Value("Content-Type"));
  Status::ClearError(true);
  return 0;
}
