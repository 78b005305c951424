// libFuzzer target: the SOAP client's description reader. The input is read
// as a WSDL text; every service, operation and type of the model is then
// walked. Nothing may crash, hang or loop on types that name each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "comm/DT_Sock_SOAPClient_Model.h"
#include "core/DT_Status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SOAPModel model;
  if (model.Load(data, size)) {
    for (auto& service : model.Services()) {
      for (auto& entry : service.second.methods) {
        for (const SOAPParam& p : entry.second.params) {
          const SOAPType& type = model.Type(p.type);
          if (type.kind < 0 || type.kind > 3)
            abort();
        }
      }
    }
  }
  Status::ClearError(true);
  return 0;
}
