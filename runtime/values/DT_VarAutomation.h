// Which automation object a runtime object stands for, when a value holding
// it is handed to automation (Var::ToVARIANT), and what happens to a value
// that has none.
//
// Var::ToVARIANT never gives an empty value in place of the one it was
// given: every value it converts comes out as something other than AV_EMPTY
// (Uninit as the omitted argument). A value without an automation form (an
// Object that stands for none, a JSFunction, a JSObjRef, or an array holding
// one of them) comes out AV_EMPTY with DT_ERR_COERCION_NYI recorded, so a
// caller tests the output's type and never passes such a value on.
//
// A script object that wraps an automation object passes as that same object
// (one more reference), so that a connection made by a script reaches a
// recordset's Open or ActiveConnection as itself. The script layer, which
// owns such objects, installs the answer at static initialisation; without
// one, no runtime object has an automation form.
#pragma once

class Object;
namespace plat {
class AutoUnknown;
}  // namespace plat

// The automation object that object stands for, without a reference of its
// own, or null.
using ObjectAutomationHook = plat::AutoUnknown* (*)(Object* object);

void SetObjectAutomationHook(ObjectAutomationHook hook);
ObjectAutomationHook GetObjectAutomationHook();
