// The script-object table: it leads from an engine object back to the
// runtime object bound to it, and finalisation gives the slot back.
//
// Table invariants:
//  - slot 0 is taken when the table is made and never used, so no bound
//    object has index 0 and private value 0 means "no runtime object";
//  - a used slot is on the used chain (first..last), a freed slot on the free
//    chain (head = most recently freed), never both;
//  - an engine object's private value is its index * 2 from AllocTableSlot
//    until its finalisation frees the slot.
#include <jsfriendapi.h>
#include <js/GCAPI.h>
#include <js/TracingAPI.h>

#include <set>
#include <vector>

#include "core/DT_Fatal.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptModule.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"

using namespace script_objects;

namespace {

struct Slot {
  int32_t next = -1;
  int32_t prev = -1;
  ScriptObject* object = nullptr;
};

struct Table {
  std::vector<Slot> slots;
  int32_t firstUsed = -1, lastUsed = -1, firstFree = -1, used = 0;
  Table() {
    slots.reserve(4);
    slots.push_back(Slot{});  // slot 0 is never used
  }
};

// The binding's process-wide state is never destroyed: the engine host can
// shut down from an exit handler, after function-local statics are gone.
// Made by the first binding, on the main thread; every native member call
// reads it, so it is a plain pointer rather than a guarded static.
Table* g_table = nullptr;
Table& GetTable() {
  if (!g_table) g_table = new Table();
  return *g_table;
}

// The private value and the bound object go together: both set, or both cleared.
void SetPrivate(JSObject* obj, int32_t value, ScriptObject* object) {
  JS::SetReservedSlot(obj, kTableSlot, JS::Int32Value(value));
  JS::SetReservedSlot(obj, kBoundObjectSlot, object ? JS::PrivateValue(object) : JS::UndefinedValue());
}

}  // namespace

namespace script_objects {

// Every script object that holds an engine object or a parent engine object.
std::set<ScriptObjectEngineData*>& LiveData() {
  static auto* live = new std::set<ScriptObjectEngineData*>();
  return *live;
}

void AllocTableSlot(ScriptObject* object, ScriptObjectEngineData* data) {
  Table& table = GetTable();
  int32_t index;
  if (table.firstFree >= 0) {
    index = table.firstFree;
    table.firstFree = table.slots[(size_t)index].next;
  } else {
    DT_ASSERT_MSG(table.slots.size() < (size_t(1) << 31) - 1, "Too many script objects allocated");
    index = (int32_t)table.slots.size();
    if (table.slots.size() == table.slots.capacity()) table.slots.reserve(table.slots.capacity() * 2);
    table.slots.push_back(Slot{});
  }
  Slot& slot = table.slots[(size_t)index];
  slot.next = slot.prev = -1;
  if (table.lastUsed >= 0) {
    table.slots[(size_t)table.lastUsed].next = index;
    slot.prev = table.lastUsed;
  }
  table.lastUsed = index;
  if (table.firstUsed < 0) table.firstUsed = index;
  ++table.used;
  slot.object = object;
  data->index = index;
  SetPrivate(data->object, index * 2, object);
}

void ScriptFinalize(JS::GCContext*, JSObject* obj) {
  JS::Value value = JS::GetReservedSlot(obj, kTableSlot);
  if (!value.isInt32() || value.toInt32() == 0) return;
  int32_t index = value.toInt32() / 2;
  Table& table = GetTable();
  if (index <= 0 || (size_t)index >= table.slots.size()) return;
  ScriptObject* object = table.slots[(size_t)index].object;
  if (!object || object->GetTableIndex() != index) return;
  object->OnFinalize();
}

}  // namespace script_objects

void ScriptObject::FreeTableSlot() {
  Table& table = GetTable();
  int32_t index = m_data->index;
  if (index <= 0) return;
  if (JSObject* obj = m_data->object.unbarrieredGet()) SetPrivate(obj, 0, nullptr);
  Slot& slot = table.slots[(size_t)index];
  if (slot.next >= 0) table.slots[(size_t)slot.next].prev = slot.prev;
  if (slot.prev >= 0) table.slots[(size_t)slot.prev].next = slot.next;
  if (table.firstUsed == index) table.firstUsed = slot.next;
  if (table.lastUsed == index) table.lastUsed = slot.prev;
  slot.object = nullptr;
  slot.prev = -1;
  slot.next = table.firstFree;
  table.firstFree = index;
  --table.used;
  m_data->index = 0;
}

void ScriptObject::OnFinalize() {
  BeforeFinalize();
  // The automation object goes with the engine object: its events must not
  // reach an unbound object, and it must not live on until this object dies.
  DetachCOMObject();
  FreeTableSlot();
  m_data->object.unbarrieredSet(nullptr);
  m_data->parent.unbarrieredSet(nullptr);
  LiveData().erase(m_data.get());
  m_resolved.clear();
  m_modules.clear();
  if (m_relay) {
    m_relay->Detach();
    m_relay->DetachAll();
    m_relay.Release();
  }
  m_flags &= ~(uint32_t)ScriptFlagBound;
  Release();
}

int32_t ScriptObjectTableUsedCount() { return GetTable().used; }
int32_t ScriptObjectTableSize() { return (int32_t)GetTable().slots.size(); }

ScriptObject* FindScriptObject(JSContext*, JSObject* obj) { return BoundScriptObject(obj); }

ScriptObject* ToScriptObject(JSContext*, JSObject* obj) {
  ScriptObject* object = BoundScriptObject(obj);
  return (object && object->IsScriptObjectType()) ? object : nullptr;
}

std::vector<JSObject*> ScopeChainOf(JSContext* cx, JSObject* scope, JSObject* global) {
  std::vector<JSObject*> chain;
  // Each object names its parent engine object; a cycle cannot arise (a
  // parent is bound before its children), but the walk is bounded all the same.
  for (JSObject* obj = scope; obj && obj != global && chain.size() < 4096;) {
    chain.push_back(obj);
    ScriptObject* object = FindScriptObject(cx, obj);
    obj = object ? object->GetParentEngineObject() : nullptr;
  }
  return chain;
}

void ScriptObject::HoldEngineObject() {
  // Read through the barrier: a collection under way keeps the object too.
  if (JSObject* obj = m_data->object.unbarrieredGet()) JS::ExposeObjectToActiveJS(obj);
  ++m_holds;
}

bool ScriptObject::IsEngineObjectRooted() const {
  if ((m_flags & ScriptFlagRooted) || m_holds > 0) return true;
  return (m_flags & ScriptFlagHandlersKept) && static_cast<const NativeObjectBinding*>(this)->IsTargetHeldElsewhere();
}

void NativeObjectBinding::KeepForHandlers() {
  if (GetTargetEvents()) AddBindFlags(ScriptFlagHandlersKept);
}

void ScriptObject::ReleaseEngineObject() {
  if (m_holds > 0) --m_holds;
}

void ScriptObjectsTraceRoots(JSTracer* trc) {
  for (ScriptObjectEngineData* data : LiveData()) {
    if (data->owner && data->owner->IsEngineObjectRooted() && data->object)
      JS::TraceEdge(trc, &data->object, "script object root");
  }
}

void ScriptObjectsUpdateWeak(JSTracer* trc) {
  for (ScriptObjectEngineData* data : LiveData()) {
    if (data->object && !(data->owner && data->owner->IsEngineObjectRooted()))
      JS_UpdateWeakPointerAfterGC(trc, &data->object);
    if (data->parent) JS_UpdateWeakPointerAfterGC(trc, &data->parent);
  }
}

void ScriptObjectsEngineGone() {
  // Whatever the engine did not finalise loses its engine objects now; the
  // table starts empty with the next engine.
  for (ScriptObjectEngineData* data : LiveData()) {
    data->object.unbarrieredSet(nullptr);
    data->parent.unbarrieredSet(nullptr);
    data->index = 0;
  }
  LiveData().clear();
  GetTable() = Table();
  ForgetPropertyAccesses();
}

