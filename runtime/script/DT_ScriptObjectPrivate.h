// What the sources of the script objects share, and nothing else includes:
// the engine data of a script object and the helpers one area of the binding
// offers another. The areas, one source each:
//   DT_ScriptObject.cpp           the engine classes and binding an object (InitScript)
//   DT_ScriptObject_Table.cpp     the script-object table and finalisation
//   DT_ScriptObject_Naming.cpp    an object's name on its parent engine object
//   DT_ScriptObject_Binding.cpp   members, prototypes and classes from type information
//   DT_ScriptObject_Dispatch.cpp  native members and the automation fallback
//   DT_ScriptObject_Events.cpp    events reaching script handlers, waitUntil
//   DT_ScriptObject_Children.cpp  named, automatic and module children of the node
#pragma once

#include <jsapi.h>
#include <js/Object.h>

#include <cstdint>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "values/DT_Var.h"

class PropertyTI;

// The names a shared prototype's members define, in the order they are
// defined when all are: the type's member list, an enumeration standing for
// its constants, instances and namespaces left out (they are the objects',
// not the prototype's). Each name is defined on its first lookup; a listing
// of the prototype's names gives them in this order whichever were looked up
// first, so scripts, the debugger and the studio list them as if all had
// been defined at once.
struct PrototypeMembers {
  enum State : uint8_t { kPending, kDefined, kDeleted };
  struct Entry {
    std::u16string name;
    int32_t member = 0;     // index in the type's member list
    int32_t constant = -1;  // the constant of an enumeration, or -1
    int32_t next = -1;      // the next entry of the same name, or -1
    bool enumerable = true;
    State state = kPending;
  };
  std::vector<Entry> entries;
  // The first entry of each name, found by a name's units without a copy.
  struct UnitsHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
  };
  std::unordered_map<std::u16string, int32_t, UnitsHash, std::equal_to<>> first;
  size_t pending = 0;
  // A bit for each name's length, first and last unit: most names a script
  // looks up through the prototype are none of its members', and are told
  // so here without reading the rest of the name.
  uint64_t filter[4] = {};
  static uint32_t FilterBit(size_t length, char16_t first, char16_t last) {
    return uint32_t(length * 131u + first * 31u + last) & 255u;
  }
  void AddToFilter(std::u16string_view name) {
    const uint32_t bit = name.empty() ? 0 : FilterBit(name.size(), name.front(), name.back());
    filter[bit >> 6] |= uint64_t(1) << (bit & 63);
  }
  bool MayHave(size_t length, char16_t first, char16_t last) const {
    const uint32_t bit = length ? FilterBit(length, first, last) : 0;
    return (filter[bit >> 6] >> (bit & 63)) & 1;
  }
  // The first entry of the name, or -1.
  int32_t Find(std::u16string_view name) const {
    auto found = first.find(name);
    return found == first.end() ? -1 : found->second;
  }
};

struct ScriptObjectEngineData {
  JS::Heap<JSObject*> object;
  JS::Heap<JSObject*> parent;
  ScriptObject* owner = nullptr;
  int32_t index = 0;
};

namespace script_objects {

// --- Engine classes (DT_ScriptObject.cpp) ---
// Every engine object of a script object is of one of these classes (a
// constructor's class is a copy of kObjectClass under the type's name).
// Slot 0 holds the bound runtime object itself, so that a native member finds
// its receiver without the table (the engine hands a typed getter what this
// slot holds); slot 1 the first "__unnamed<n>" a child bound without a name
// may take (see DefineName); slot 2 the object's table slot (its private
// value), set and cleared with slot 0.
constexpr uint32_t kBoundObjectSlot = 0;
constexpr uint32_t kUnnamedHintSlot = 1;
constexpr uint32_t kTableSlot = 2;
constexpr uint32_t kReservedSlots = 3;
extern const JSClass kObjectClass;
extern const JSClass kGlobalClass;
// The class of the types' shared prototypes: kObjectClass whose members are
// defined when the prototype is first reached.
extern const JSClass kPrototypeClass;
// A constructor's class is a copy of kObjectClass: classes are ours by
// their operations.
inline bool IsOurClass(const JSClass* clasp) {
  // The two classes themselves first: one load less on the hot paths.
  if (clasp == &kObjectClass || clasp == &kGlobalClass) return true;
  return clasp && (clasp->cOps == kObjectClass.cOps || clasp->cOps == kGlobalClass.cOps ||
                   clasp == &kPrototypeClass);
}
// The runtime object bound to an engine object of our classes, or null. The
// pointer is valid while the slot holds it: the table's reference keeps the
// object alive until the engine object's finalisation clears the slot.
// The slot holds the object as a private value, or undefined (never set, or
// cleared). BoundSlotObject takes the slot's raw bits, which is what the
// engine hands a typed getter (a private value's bits are the pointer).
inline ScriptObject* BoundSlotObject(JSObject* obj, const void* slotBits) {
  const uint64_t bits = reinterpret_cast<uintptr_t>(slotBits);
  if (bits == 0 || JS::Value::fromRawBits(bits).isUndefined()) return nullptr;
  auto* object = static_cast<ScriptObject*>(const_cast<void*>(slotBits));
  // A binding that lost its engine object (a failed rename) no longer answers;
  // a pointer comparison needs no read barrier.
  return object->EngineData()->object.unbarrieredGet() == obj ? object : nullptr;
}
inline ScriptObject* BoundScriptObject(JSObject* obj) {
  if (!obj || !IsOurClass(JS::GetClass(obj))) return nullptr;
  const JS::Value& bound = JS::GetReservedSlot(obj, kBoundObjectSlot);
  return BoundSlotObject(obj, reinterpret_cast<const void*>(uintptr_t(bound.asRawBits())));
}
JSContext* Cx();
// An Int32 value as scripts get it, without the conversion's switch (a
// native getter's usual answer): integers of 31 bits as integers, wider ones
// as numbers. False for a value of another type.
constexpr int32_t kScriptIntMin = -(1 << 30);
constexpr int32_t kScriptIntMax = (1 << 30) - 1;
inline bool Int32ToVal(const Var& in, JS::Value* out) {
  const int32_t* number = in.PeekInt32();
  if (!number) return false;
  if (*number >= kScriptIntMin && *number <= kScriptIntMax) out->setInt32(*number);
  else out->setDouble(double(*number));
  return true;
}
std::u16string U16(const String& s);

// --- Table (DT_ScriptObject_Table.cpp) ---
// Every script object that holds an engine object or a parent engine object.
std::set<ScriptObjectEngineData*>& LiveData();
// Gives the object a slot and its engine object the slot's private value.
void AllocTableSlot(ScriptObject* object, ScriptObjectEngineData* data);
void ScriptFinalize(JS::GCContext* gcx, JSObject* obj);

// --- Naming (DT_ScriptObject_Naming.cpp) ---
// Set while the binding reads its own properties: resolution stays off, so
// that looking a name up does not define it.
extern bool g_lazyOff;
// How a duplicate-property error names the object that holds the property.
String HolderName(JSContext* cx, JSObject* holder);
// The class hook of every delete: a deleted "__unnamed<n>" frees that name
// for the next child bound without a name.
bool ScriptDeleteProperty(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::ObjectOpResult& result);

// --- Binding from type information (DT_ScriptObject_Binding.cpp) ---
bool ScriptResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
// The class hooks of a shared prototype: a name looked up on it defines the
// members of that name; a listing gives the names of the members in their
// order (pending ones included), a deleted member's name no more.
bool ScriptPrototypeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool ScriptPrototypeEnumerate(JSContext* cx, JS::HandleObject obj, JS::MutableHandleIdVector properties,
                              bool enumerableOnly);
bool ScriptPrototypeDelete(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::ObjectOpResult& result);
// A property added to an engine object: a handler ("on" + a name) set on a
// wrapped XML node or document keeps the binding's engine object alive while
// the node lives.
bool ScriptAddProperty(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue v);
// Defines a property on the target: with an undefined value, a native
// property whose getter and setter reach the runtime object.
bool DefineScriptProperty(JSContext* cx, JS::HandleObject target, const String& name, unsigned attrs,
                          JS::HandleValue value, bool readOnly, PropertyTI* member = nullptr);
// The shared prototype of the interface's objects, made on first use.
JSObject* GetTypePrototype(JSContext* cx, JSObject* parent, InterfaceTI* iface);
// Defines the constructor name on parent with a class of that name; null
// with the status set when the engine refuses.
JSObject* InitTypeClass(JSContext* cx, JS::HandleObject parent, const String& name);

// --- Member dispatch (DT_ScriptObject_Dispatch.cpp) ---
bool ScriptGetProperty(JSContext* cx, unsigned argc, JS::Value* vp);
bool ScriptSetProperty(JSContext* cx, unsigned argc, JS::Value* vp);
bool ScriptCallMethod(JSContext* cx, unsigned argc, JS::Value* vp);
bool ScriptConstruct(JSContext* cx, unsigned argc, JS::Value* vp);
// The accessor cache entry of a property member, kept by the engine
// functions of its accessors until the engine goes.
struct PropertyAccess;
PropertyAccess* PropertyAccessFor(PropertyTI* member);
// The typed entry point of the entry's getter (see InstallTypedAccess), or
// null when the entry has none.
const JSJitInfo* TypedGetterInfo(const PropertyAccess* entry);
void ForgetPropertyAccesses();
// Engine functions that stand for members of an attached automation object.
bool HasComMethodPrefix(const String& name);
bool ComMethodFunction(JSContext* cx, JS::HandleObject target, const String& name, JS::MutableHandleValue out);

}  // namespace script_objects
