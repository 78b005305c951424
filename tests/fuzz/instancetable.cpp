// Fuzzes the running-application table reader: any bytes in the shared
// section must be read or refused cleanly, never read past their end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Status::ClearError();
  // A copy of exactly the given size, so reads past the end are caught.
  std::vector<uint8_t> bytes(data, data + size);
  Ref<Document> doc = ReadInstanceTableBytes(bytes.data(), bytes.size());
  Status::ClearError();
  return 0;
}
