// Events reaching script handlers: each bound object has a relay that hears
// its events (and those of the XML node or document a binding wraps) and
// calls the script handler "on" + the event's name, with the declared
// arguments in order and then the unnamed ones. waitUntil runs nested wait
// steps until one of the named events arrives.
#include <js/CallAndConstruct.h>

#include <vector>

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "types/DT_TypeInfo.h"
#include "values/DT_Var.h"

using namespace script_objects;

void ScriptObject::RelayEvents() {
  m_relay = DT_NEW MessageRelay(this);
  AddListener(m_relay.Get(), String(), false);
  // A script that holds an XML node or document hears its events; the
  // listener also turns the node's change tracking on, so that edits made
  // by scripts mark the document dirty.
  if (EventSource& events = ScriptEvents(); &events != this) events.AddListener(m_relay.Get(), String(), false);
}

void ScriptObject::DispatchScriptEvent(const EventRecord& record, InterfaceTI* ifaceArg) {
  ScriptEngine* engine = GetScriptEngine();
  JSContext* cx = Cx();
  if (!engine || !cx || engine->IsShuttingDown()) return;
  JS::RootedObject target(cx, m_data->object ? m_data->object : m_data->parent);
  if (!target) return;
  // The handler's script may release the object.
  KeepAlive<ScriptObject> keep(this);
  JSAutoRealm ar(cx, target);
  String handler = String(u"on") + record.GetName();
  std::u16string h = U16(handler);
  JS::RootedValue fval(cx);
  if (!JS_GetUCProperty(cx, target, h.data(), h.size(), &fval)) {
    engine->ReportPendingException(true);
    return;
  }
  if (!fval.isObject() || !JS_ObjectIsFunction(&fval.toObject())) return;
  Ref<InterfaceTI> iface(ifaceArg);
  if (!iface) GetTypeNamespace().CastTo(iface);
  Ref<EventTI> decl;
  if (iface) {
    decl = iface->FindEvent(handler);
    if (!decl) decl = iface->FindEvent(record.GetName());
  }
  JS::RootedValueVector argv(cx);
  Ref<VarArray> block = record.GetArgs().AsArray();
  if (block && block->GetValueCount() > 0) {
    int32_t declared = decl ? decl->GetArgCount() : 0;
    JS::RootedValue v(cx);
    for (int32_t i = 0; i < declared; ++i) {
      Ref<ArgTI> arg = decl->GetArg(i);
      v.setUndefined();
      for (int32_t e = 0; arg && e < block->GetValueCount(); ++e) {
        const String& elementName = block->GetName(e);
        if (elementName.IsEmpty() || !elementName.EqualsNoCase(arg->GetName())) continue;
        VarToVal(cx, block->GetValue(e), v.address());
        break;
      }
      if (!argv.append(v)) return;
    }
    for (int32_t e = 0; e < block->GetValueCount(); ++e) {
      if (!block->GetName(e).IsEmpty()) continue;
      VarToVal(cx, block->GetValue(e), v.address());
      if (!argv.append(v)) return;
    }
  }
  JS::RootedValue rval(cx);
  if (!JS_CallFunctionValue(cx, target, fval, JS::HandleValueArray(argv), &rval))
    engine->ReportPendingException(true);
}

void MessageRelay::OnEvent(EventRecord& record) {
  if (m_owner) m_owner->DispatchScriptEvent(record, nullptr);
}

EventSource* NativeObjectBinding::GetTargetEvents() const {
  Object* target = m_target.Get();
  if (target->IsKindOf(u"AttributeSet")) return &static_cast<AttributeSet*>(target)->Events();
  if (target->IsKindOf(u"Document")) return &static_cast<Document*>(target)->Events();
  return nullptr;
}

EventSource& ScriptObject::ScriptEvents() {
  if (IsNativeBinding())
    if (EventSource* events = static_cast<NativeObjectBinding*>(this)->GetTargetEvents()) return *events;
  return *this;
}

void ScriptObject::WaitUntil(const String& events, Var& result) {
  result.Clear();
  // "onA | b": each part trimmed of blanks, without its "on".
  std::vector<String> names;
  const char16_t* text = events.GetWChars();
  int length = events.Length();
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && text[end] != u'|') ++end;
    int from = start, to = end;
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    if (to - from >= 2 && text[from] == u'o' && text[from + 1] == u'n') from += 2;
    names.push_back(String(text + from, to - from));
    start = end + 1;
  }
  // Waiting for the events runs other scripts, which may release the object.
  KeepAlive<ScriptObject> keep(this);
  EventWaiter* waiter = AddEventWaiter(&ScriptEvents(), names.data(), names.size());
  if (!waiter) return;
  String name;
  Var data;
  bool received = false;
  // Handlers and other scripts run re-entrantly in the nested steps.
  for (;;) {
    bool goesOn = RunScriptWaitStep();
    if (TakeEventWaiterResult(waiter, name, data)) {
      received = true;
      break;
    }
    if (!goesOn || !Status::IsOK()) break;
  }
  RemoveEventWaiter(waiter);
  if (!received) return;
  result.Coerce(VarTypeJSObj);
  Ref<VarArray> response = result.AsArray();
  response->Append(u"event").SetStringW(String(u"on") + name);
  response->Append(u"data", data);
}

