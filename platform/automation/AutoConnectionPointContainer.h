// The connection points of an automation object that raises events: one per
// outgoing event interface. An object offers its container through
// AutoObject::GetConnectionPointContainer and raises an event with Fire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/automation/AutoConnectionPoint.h"

namespace plat {

class AutoConnectionPointContainer {
public:
  AutoConnectionPointContainer() = default;
  ~AutoConnectionPointContainer();
  AutoConnectionPointContainer(const AutoConnectionPointContainer&) = delete;
  AutoConnectionPointContainer& operator=(const AutoConnectionPointContainer&) = delete;

  // Adds a point for the event interface; false when there is one already.
  bool AddConnectionPoint(const ClassId& iid);
  // AR_OK with a new reference on the point of the interface in *out;
  // AR_NOCONNECTION and a null *out when the object has no such point.
  int32_t FindConnectionPoint(const ClassId& iid, AutoConnectionPoint** out) const;
  // Raises the event on the interface's point (nothing when there is none).
  void Fire(const ClassId& iid, int32_t id, const AutoValue* params, size_t count) const;

private:
  std::vector<AutoConnectionPoint*> m_points;  // counted; fixed once the object is built
};

}  // namespace plat
