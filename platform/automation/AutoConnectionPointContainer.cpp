// The connection points of an event-raising automation object.
#include "platform/automation/AutoConnectionPointContainer.h"

namespace plat {

AutoConnectionPointContainer::~AutoConnectionPointContainer() {
  for (AutoConnectionPoint* point : m_points)
    point->Release();
}

bool AutoConnectionPointContainer::AddConnectionPoint(const ClassId& iid) {
  for (AutoConnectionPoint* point : m_points)
    if (point->GetInterfaceId() == iid)
      return false;
  m_points.push_back(new AutoConnectionPoint(iid));
  return true;
}

int32_t AutoConnectionPointContainer::FindConnectionPoint(const ClassId& iid, AutoConnectionPoint** out) const {
  if (!out)
    return AR_POINTER;
  *out = nullptr;
  for (AutoConnectionPoint* point : m_points) {
    if (!(point->GetInterfaceId() == iid))
      continue;
    point->AddRef();
    *out = point;
    return AR_OK;
  }
  return AR_NOCONNECTION;
}

void AutoConnectionPointContainer::Fire(const ClassId& iid, int32_t id, const AutoValue* params,
                                        size_t count) const {
  AutoConnectionPoint* point = nullptr;
  if (FindConnectionPoint(iid, &point) != AR_OK)
    return;
  point->Fire(id, params, count);
  point->Release();
}

}  // namespace plat
