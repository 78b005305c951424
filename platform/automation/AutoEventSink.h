// The receiving end of an automation object's events. A sink is advised to a
// connection point of the source (AutoConnectionPoint), which then calls its
// event entry for every event the source raises through that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"

namespace plat {

// The interface ids every sink answers besides its own event interface: the
// counted-object interface and the automation interface. Bytes are in the
// order ParseClassId stores them (the first three groups little-endian).
constexpr ClassId IidUnknown = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x46}};
constexpr ClassId IidDispatch = {{0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x46}};

class AutoEventSink : public AutoObject {
public:
  // AR_OK with one more reference on the sink in *out when it takes the
  // interface; AR_NOINTERFACE and a null *out otherwise. A connection point
  // asks for its event interface before it connects the sink.
  virtual int32_t QueryInterface(const ClassId& iid, AutoEventSink** out) = 0;

  // One event: the member id the source gave it and the parameters in call
  // order. The answer is the sink's; sources do not act on it.
  virtual int32_t OnEvent(int32_t id, const AutoValue* params, size_t count) = 0;

protected:
  AutoEventSink() = default;
};

}  // namespace plat
