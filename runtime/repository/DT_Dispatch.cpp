// The dispatching object.
#include "repository/DT_Dispatch.h"

#include "core/DT_Fatal.h"
#include "values/DT_Var.h"

namespace {
DispatchTypes* g_types = nullptr;
}

void SetDispatchTypes(DispatchTypes* types) { g_types = types; }

DispatchObject::DispatchObject() = default;
DispatchObject::~DispatchObject() = default;

Object* DispatchObject::LookUpTypeInfo() {
  DT_ASSERT_MSG(g_types != nullptr, "No type layer is installed to dispatch through");
  // The answer is stored with m_tiLooked set even when it is null, so an unknown script type costs
  // one lookup and PeekTypeInfo does not come back here for it.
  m_ti = g_types->FindInterface(String(GetScriptTypeName()));
  m_tiLooked = true;
  return m_ti.Get();
}

void DispatchObject::SetTypeInfo(Object* ti) {
  m_ti = ti;
  m_tiLooked = true;
}

bool DispatchObject::Initialize(AttributeSet* attributes, NodeId* node) {
  Object* ti = PeekTypeInfo();
  DT_ASSERT_MSG(ti != nullptr, "Interface not defined while trying to initialise an object");
  // Relies on SetDispatchTypes having run: an interface put in by SetTypeInfo skips
  // LookUpTypeInfo, and with it the assertion on g_types.
  return g_types->RunInitHooks(ti, this, attributes, node);
}

bool DispatchObject::GetProperty(const String& name, Var& out) {
  // Cleared before the lookup, so that a false answer for want of an interface does not leave the
  // caller's earlier value in place.
  out.Clear();
  Object* ti = PeekTypeInfo();
  return ti && g_types->GetProperty(ti, this, name, out);
}

bool DispatchObject::SetProperty(const String& name, const Var& in) {
  Object* ti = PeekTypeInfo();
  DT_ASSERT_MSG(ti != nullptr, "Interface not defined while trying to set a property");
  return g_types->SetProperty(ti, this, name, in);
}

String DispatchObject::GetPropertyString(const String& name) {
  Var value;
  if (!GetProperty(name, value))
    return String();
  return value.GetStringW();
}
