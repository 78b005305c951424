// The sink that a script object advises to the connection point of its
// automation object: every event becomes the script event "DispatchEvent"
// of the owner, whose handler (onDispatchEvent) receives the event's member
// id and then the event's parameters in call order.
//
// The connection point holds the sink counted; the owner holds it counted
// too, only to cut it loose when it detaches. The owner itself is not
// counted: DetachCOMObject (run also by the owner's destructor) clears it, so
// a source that outlives the owner never reaches it.
//
// Script handlers run on the main thread. An event raised there calls the
// owner's handler at once; one raised on another thread is fired on the
// owner's event part, whose queue carries it to the main loop and the
// owner's relay. The owner is only ever set and cleared on the main thread;
// the lock keeps it alive for a worker's fire.
#pragma once

#include <mutex>

#include "platform/automation/AutoEventSink.h"

class ScriptObject;

class ComEventSink : public plat::AutoEventSink {
public:
  ComEventSink(const plat::ClassId& iid, ScriptObject* owner) : m_iid(iid), m_owner(owner) {}

  const char16_t* ClassName() const override { return u"ComEventSink"; }
  // Answers the counted-object and automation interfaces and the event
  // interface with itself.
  int32_t QueryInterface(const plat::ClassId& iid, plat::AutoEventSink** out) override;
  // Events come by member id: the sink has no members to call by name.
  int32_t Invoke(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override;
  int32_t OnEvent(int32_t id, const plat::AutoValue* params, size_t count) override;

  ScriptObject* GetOwner() const { return m_owner; }
  void ClearOwner();

private:
  plat::ClassId m_iid;
  std::mutex m_lock;      // held by workers while they use the owner
  ScriptObject* m_owner;  // not counted
};
