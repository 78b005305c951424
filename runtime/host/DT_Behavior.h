// Behaviours: sys-Behavior child nodes that react to an element's events
// without script. The one behaviour type is the native behaviour, which hands
// each event it receives to the application object (its native handlers, then
// its script handler).
#pragma once

#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"

#include <vector>

class AttributeSet;
class NodeId;

class Behavior : public ScriptObject, public EventListener {
  DT_OBJECT(Behavior, ScriptObject)
  DT_SCRIPT_TYPE("sys-Behavior", ScriptObject)

public:
  // The event listened to when the node names none.
  virtual String GetDefaultEvent() { return String(); }
  void OnEvent(EventRecord&) override {}
};

class Behavior_Native : public Behavior {
  DT_OBJECT(Behavior_Native, Behavior)
  DT_SCRIPT_TYPE("sys-Behavior_Native", Behavior)

public:
  String GetDefaultEvent() override { return String(u"Clicked"); }
  void OnEvent(EventRecord& record) override;
};

// A behaviour for the node, or null with DT_ERR_BHV_UNKNOWN when its Type is
// not "native".
Ref<Behavior> CreateBehavior(AttributeSet* attributes, NodeId* node);
// Creates the behaviours of the element's sys-Behavior children in document
// order, subscribes each to its event of the source ("_Any": every event) and
// appends it to the list. Stops at the first error (left in the status).
bool AttachBehaviors(EventSource* source, NodeId* elementNode, std::vector<Ref<Behavior>>& list);
