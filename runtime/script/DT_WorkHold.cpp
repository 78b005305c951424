/*
 * Listens to its own event, so that Ended leads to the owner's release in OnEvent.
 */
#include "script/DT_WorkHold.h"

#include "script/DT_ScriptObject.h"

WorkHold::WorkHold(ScriptObject* owner) : m_owner(owner) { AddListener(this, u"WorkEnded", false); }

WorkHold::~WorkHold() { EventListener::DetachAll(); }

void WorkHold::Started() {
  m_owner->HoldEngineObject();
  ++m_held;
}

void WorkHold::Ended() { FireEventNoArgs(u"WorkEnded"); }

void WorkHold::OnEvent(EventRecord&) {
  // An event without a matching start releases nothing.
  if (m_held > 0) {
    --m_held;
    m_owner->ReleaseEngineObject();
  }
}
