// The dispatching object.
#include "DT_Dispatch.h"

#include "DT_Fatal.h"
#include "DT_TypeInfo.h"
#include "DT_TypeLookup.h"

DispatchObject::DispatchObject() = default;
DispatchObject::~DispatchObject() = default;

Ref<InterfaceTI> DispatchObject::GetInterfaceTI() { return Ref<InterfaceTI>(PeekInterfaceTI()); }

InterfaceTI* DispatchObject::PeekInterfaceTI() {
  // The flag, not m_ti, records that the lookup ran, so a type that was not found stays null and
  // is not searched for again.
  if (!m_tiLooked) {
    m_ti = FindInterfaceTI(nullptr, String(GetScriptTypeName()));
    m_tiLooked = true;
  }
  return m_ti.Get();
}

void DispatchObject::SetInterfaceTI(InterfaceTI* ti) {
  m_ti = ti;
  // Stops the lookup by name from later replacing ti, even when ti is null.
  m_tiLooked = true;
}

bool DispatchObject::Initialize(AttributeSet* attributes, NodeId* node) {
  Ref<InterfaceTI> ti = GetInterfaceTI();
  return ti->RunInitHooks(this, attributes, node);
}

bool DispatchObject::GetProperty(const String& name, Var& out) {
  out.Clear();
  Ref<InterfaceTI> ti = GetInterfaceTI();
  if (!ti)
    return false;
  Ref<PropertyTI> property;
  // A member that exists but is not a property fails the cast and answers false, just as an
  // unknown name does.
  if (!ti->FindMember(name).CastTo(property))
    return false;
  property->CallGetter(this, out);
  return true;
}

bool DispatchObject::SetProperty(const String& name, const Var& in) {
  Ref<InterfaceTI> ti = GetInterfaceTI();
  DT_ASSERT_MSG(ti.Exists(), "Interface not defined while trying to set a property");
  Ref<IdentifierTI> member = ti->FindMember(name);
  // The kind check is what makes the static_cast below valid.
  if (!member || member->GetKind() != IdentifierProperty)
    return false;
  static_cast<PropertyTI*>(member.Get())->CallSetter(this, in);
  // Means that a property of that name was found and its setter called; nothing here looks at the
  // setter's outcome.
  return true;
}

String DispatchObject::GetPropertyString(const String& name) {
  Var value;
  // A missing property and one holding an empty string look the same to the caller; GetProperty
  // tells them apart.
  if (!GetProperty(name, value))
    return String();
  return value.GetStringW();
}
