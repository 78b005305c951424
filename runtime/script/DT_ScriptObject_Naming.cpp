// An object's name on its parent engine object: a read-only property that
// holds the object's engine object, defined once. An object bound without a
// name takes the first free "__unnamed<n>"; a name the parent already has is
// an error, and the object is left without an engine object.
#include "core/DT_Status.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"

using namespace script_objects;

namespace script_objects {

bool g_lazyOff = false;

String HolderName(JSContext* cx, JSObject* holderObject) {
  ScriptObject* holder = ToScriptObject(cx, holderObject);
  return holder ? (holder->GetName().IsEmpty() ? String(u"(") + holder->GetClassName() + u")" : holder->GetName())
                : String(u"(unknown)");
}

}  // namespace script_objects

void ScriptObject::ReleaseScriptObject(bool collect) {
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx) return;
  if ((m_flags & ScriptFlagNamed) && !engine->IsShuttingDown()) {
    if (m_data->parent && !engine->IsCollecting()) {
      JS::RootedObject parent(cx, m_data->parent);
      JSAutoRealm ar(cx, parent);
      std::u16string name = U16(m_scriptName);
      JS::ObjectOpResult result;
      JS_DeleteUCProperty(cx, parent, name.data(), name.size(), result);
    }
    m_data->parent = nullptr;
    m_flags &= ~(uint32_t)ScriptFlagNamed;
  }
  m_flags &= ~(uint32_t)ScriptFlagRooted;
  if (collect && !engine->IsShuttingDown()) engine->MaybeCollectGarbage(true);
}

bool ScriptObject::DefineName() {
  JSContext* cx = Cx();
  JS::RootedObject parent(cx, m_data->parent);
  JS::RootedObject self(cx, m_data->object);
  if (!parent || !self) return false;
  if (m_scriptName.IsEmpty()) {
    for (int i = 1;; ++i) {
      String candidate;
      candidate.Format(u"__unnamed%d", i);
      std::u16string name = U16(candidate);
      JS::RootedValue v(cx);
      g_lazyOff = true;
      bool ok = JS_GetUCProperty(cx, parent, name.data(), name.size(), &v);
      g_lazyOff = false;
      if (ok && v.isUndefined()) {
        m_scriptName = candidate;
        break;
      }
    }
  }
  std::u16string name = U16(m_scriptName);
  JS::RootedValue existing(cx);
  g_lazyOff = true;
  bool found = JS_GetUCProperty(cx, parent, name.data(), name.size(), &existing);
  g_lazyOff = false;
  if (found && !existing.isUndefined()) {
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP, {u"parent", HolderName(cx, parent)}, {u"prop", m_scriptName});
    m_data->object = nullptr;
    return false;
  }
  JS::RootedValue value(cx, JS::ObjectValue(*self));
  if (!JS_DefineUCProperty(cx, parent, name.data(), name.size(), value, JSPROP_READONLY | JSPROP_ENUMERATE)) {
    JS_ClearPendingException(cx);
    DT_SET_ERROR(DT_ERR_JS_OBJECT_PROP_DUP);
    m_data->object = nullptr;
    return false;
  }
  m_flags |= ScriptFlagNamed;
  return true;
}

