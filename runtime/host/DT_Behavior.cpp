// Native behaviours.
#include "host/DT_Behavior.h"

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"

// Turns the sys-Behavior children of an element into listeners on its event source.
// AttachBehaviors walks the children, has CreateBehavior build and initialise an object for each,
// and subscribes it; a received event then goes to the running application.
void Behavior_Native::OnEvent(EventRecord& record) {
  // Without an application object the event is dropped.
  if (Ref<PlatformApp> app = GetPlatformApp())
    app->App::OnEvent(record);
}

Ref<Behavior> CreateBehavior(AttributeSet* attributes, NodeId* node) {
  Status::ClearError();
  String type = attributes ? attributes->GetString(u"Type", String()) : String();
  if (!type.EqualsNoCase(u"native")) {
    DT_SET_ERROR(DT_ERR_BHV_UNKNOWN, {u"bhv", type});
    return Ref<Behavior>();
  }
  Ref<Behavior> behavior(DT_NEW Behavior_Native());
  // Without type information the behaviour is returned as it is, and Initialize is not called.
  Ref<InterfaceTI> ti = FindInterfaceTI(node, u"sys-Behavior_" + type);
  if (ti) {
    SetInterfaceTI(behavior.Get(), ti.Get());
    if (!behavior->Initialize(attributes, node))
      return Ref<Behavior>();
  }
  return behavior;
}

bool AttachBehaviors(EventSource* source, NodeId* elementNode, std::vector<Ref<Behavior>>& list) {
  if (!elementNode)
    return true;
  Ref<NodeIdIterator> it = elementNode->GetChildren(u"sys-Behavior", 0);
  for (Ref<NodeId> child = it->GetCurrent(); child; it->MoveNext(), child = it->GetCurrent()) {
    Ref<AttributeSet> attributes = child->GetAttributes();
    Ref<Behavior> behavior = CreateBehavior(attributes.Get(), child.Get());
    if (!behavior)
      return false;
    // "_Any" becomes the empty name, which subscribes to every event; a missing Event falls back
    // to the default, "Clicked" for the native type. Behaviours attached before a failing child
    // stay subscribed and listed.
    String event = attributes ? attributes->GetString(u"Event", String()) : String();
    if (event.EqualsNoCase(u"_Any"))
      event.Empty();
    else if (event.IsEmpty())
      event = behavior->GetDefaultEvent();
    source->AddListener(behavior.Get(), event, false);
    list.push_back(behavior);
  }
  return true;
}
