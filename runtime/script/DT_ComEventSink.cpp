// Automation events delivered to script handlers.
#include "script/DT_ComEventSink.h"

#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

int32_t ComEventSink::QueryInterface(const plat::ClassId& iid, plat::AutoEventSink** out) {
  if (!out)
    return plat::AR_POINTER;
  *out = nullptr;
  if (!(iid == plat::IidUnknown || iid == plat::IidDispatch || iid == m_iid))
    return plat::AR_NOINTERFACE;
  AddRef();
  *out = this;
  return plat::AR_OK;
}

int32_t ComEventSink::Invoke(const char16_t*, uint32_t, const plat::AutoValue*, size_t, plat::AutoValue*) {
  return plat::AR_NOTIMPL;
}

void ComEventSink::ClearOwner() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_owner = nullptr;
}

int32_t ComEventSink::OnEvent(int32_t id, const plat::AutoValue* params, size_t count) {
  // The main thread is the only writer of the owner: it reads it unlocked, so
  // that a handler may detach (and clear it) during the call.
  bool main = IsMainThread();
  std::unique_lock<std::mutex> hold(m_lock, std::defer_lock);
  if (!main)
    hold.lock();
  if (!m_owner)
    return plat::AR_OK;
  Var args;
  args.Coerce(VarTypeArray);
  Var member;
  member.SetInt32(id);
  args.AsArray()->Append(u"id", member);
  for (size_t i = 0; i < count; ++i)
    args.AsArray()->Append(String(), Var::VarFromVARIANT(params[i]));
  if (!main) {
    m_owner->FireEvent(u"DispatchEvent", args);
    return plat::AR_OK;
  }
  EventRecord record(nullptr, u"DispatchEvent", args, 0);
  m_owner->DispatchScriptEvent(record, nullptr);
  return plat::AR_OK;
}
