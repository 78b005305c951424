// One outgoing event interface of an automation object: the sinks advised to
// it, each under the cookie Advise answered, and the firing of events to them.
//
// A point is counted like an object (its count starts at 1, the creator's
// reference). It holds one reference on each advised sink until Unadvise or
// its own end. Firing calls the sinks on the firing thread, in advise order;
// a sink may unadvise itself or others during the call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/automation/AutoEventSink.h"

namespace plat {

class AutoConnectionPoint : public AutoUnknown {
public:
  explicit AutoConnectionPoint(const ClassId& iid) : m_iid(iid) {}

  uint32_t AddRef() override;
  uint32_t Release() override;

  const ClassId& GetInterfaceId() const { return m_iid; }

  // Connects the sink when it answers the point's interface; *cookie (never
  // 0) names the connection. AR_POINTER for a null sink or cookie,
  // AR_CANNOTCONNECT when the sink refuses the interface.
  int32_t Advise(AutoUnknown* sink, uint32_t* cookie);
  // Disconnects and releases the sink of the cookie; AR_NOCONNECTION when no
  // connection has that cookie.
  int32_t Unadvise(uint32_t cookie);
  size_t GetSinkCount() const;

  // Calls every connected sink's event entry with the member id and the
  // parameters in call order.
  void Fire(int32_t id, const AutoValue* params, size_t count);

private:
  ~AutoConnectionPoint() override;
  AutoConnectionPoint(const AutoConnectionPoint&) = delete;
  AutoConnectionPoint& operator=(const AutoConnectionPoint&) = delete;

  struct Connection {
    uint32_t cookie;
    AutoEventSink* sink;  // counted
  };

  ClassId m_iid;
  std::atomic<uint32_t> m_refs{1};
  mutable std::mutex m_lock;  // guards the two fields below
  std::vector<Connection> m_connections;
  uint32_t m_lastCookie = 0;
};

}  // namespace plat
