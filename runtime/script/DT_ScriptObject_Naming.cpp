// An object's name on its parent engine object: a read-only property that
// holds the object's engine object, defined once. An object bound without a
// name takes the first free "__unnamed<n>"; a name the parent already has is
// an error, and the object is left without an engine object.
//
// Finding the first free "__unnamed<n>" by trying every n from 1 made the
// binding of many unnamed siblings quadratic. An engine object of ours keeps
// in a reserved slot the n below which every name was taken when it was last
// looked at; only a delete can free such a name, and the class's delete hook
// lowers the mark then. The names given are the same as trying from 1.
#include <jsfriendapi.h>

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

// The n of "__unnamed<n>" (n >= 1), or 0 for any other name.
int32_t UnnamedNumber(JSContext* cx, JS::HandleId id) {
  static constexpr char16_t kPrefix[] = u"__unnamed";
  constexpr size_t prefixLength = sizeof(kPrefix) / sizeof(char16_t) - 1;
  if (!id.isString()) return 0;
  JSString* str = id.toString();
  size_t length = JS_GetStringLength(str);
  if (length <= prefixLength || length > prefixLength + 9) return 0;
  char16_t text[prefixLength + 9];
  if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(text, length), str)) return 0;
  int32_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i < prefixLength) {
      if (text[i] != kPrefix[i]) return 0;
    } else if (text[i] < u'0' || text[i] > u'9' || (i == prefixLength && text[i] == u'0')) {
      return 0;
    } else {
      n = n * 10 + (text[i] - u'0');
    }
  }
  return n;
}

bool ScriptDeleteProperty(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::ObjectOpResult& result) {
  if (int32_t n = UnnamedNumber(cx, id)) {
    JS::Value mark = JS::GetReservedSlot(obj, kUnnamedHintSlot);
    if (mark.isInt32() && mark.toInt32() > n) JS::SetReservedSlot(obj, kUnnamedHintSlot, JS::Int32Value(n));
  }
  return result.succeed();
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
    // Parents of other classes (no slot, no delete hook) are tried from 1.
    bool marked = IsOurClass(JS::GetClass(parent));
    JS::Value mark = marked ? JS::GetReservedSlot(parent, kUnnamedHintSlot) : JS::UndefinedValue();
    for (int32_t i = mark.isInt32() ? mark.toInt32() : 1;; ++i) {
      String candidate;
      candidate.Format(u"__unnamed%d", i);
      std::u16string name = U16(candidate);
      JS::RootedValue v(cx);
      g_lazyOff = true;
      bool ok = JS_GetUCProperty(cx, parent, name.data(), name.size(), &v);
      g_lazyOff = false;
      if (ok && v.isUndefined()) {
        m_scriptName = candidate;
        // Names below i are taken; i itself is, once defined below.
        if (marked) JS::SetReservedSlot(parent, kUnnamedHintSlot, JS::Int32Value(i));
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

