// Connection points: advising, unadvising and firing to sinks.
#include "platform/automation/AutoConnectionPoint.h"

#include <cassert>

namespace plat {

AutoConnectionPoint::~AutoConnectionPoint() {
  for (Connection& connection : m_connections)
    connection.sink->Release();
}

uint32_t AutoConnectionPoint::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t AutoConnectionPoint::Release() {
  uint32_t before = m_refs.fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "connection point released more often than referenced");
  if (before == 1)
    delete this;
  return before - 1;
}

int32_t AutoConnectionPoint::Advise(AutoUnknown* sink, uint32_t* cookie) {
  if (cookie)
    *cookie = 0;
  if (!sink || !cookie)
    return AR_POINTER;
  // Only sinks have an event entry; the sink itself says whether it takes
  // this point's interface (and its answer carries the point's reference).
  auto* candidate = dynamic_cast<AutoEventSink*>(sink);
  AutoEventSink* typed = nullptr;
  if (!candidate || candidate->QueryInterface(m_iid, &typed) != AR_OK || !typed)
    return AR_CANNOTCONNECT;
  std::lock_guard<std::mutex> hold(m_lock);
  // Cookies are never reused while the point lives; 0 stays "no connection".
  if (++m_lastCookie == 0)
    ++m_lastCookie;
  m_connections.push_back({m_lastCookie, typed});
  *cookie = m_lastCookie;
  return AR_OK;
}

int32_t AutoConnectionPoint::Unadvise(uint32_t cookie) {
  AutoEventSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
      if (it->cookie != cookie)
        continue;
      sink = it->sink;
      m_connections.erase(it);
      break;
    }
  }
  if (!sink)
    return AR_NOCONNECTION;
  // Released outside the lock: the sink's end may run code of its own.
  sink->Release();
  return AR_OK;
}

size_t AutoConnectionPoint::GetSinkCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_connections.size();
}

void AutoConnectionPoint::Fire(int32_t id, const AutoValue* params, size_t count) {
  // The sinks of this moment, each held for its call: a sink that unadvises
  // during the event (its own or another's) is still called this once and
  // not destroyed under the call.
  std::vector<AutoEventSink*> sinks;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    sinks.reserve(m_connections.size());
    for (Connection& connection : m_connections) {
      connection.sink->AddRef();
      sinks.push_back(connection.sink);
    }
  }
  AddRef();
  for (AutoEventSink* sink : sinks) {
    sink->OnEvent(id, params, count);
    sink->Release();
  }
  Release();
}

}  // namespace plat
