// Reference counting of automation objects and the per-thread error info.
#include "platform/automation/AutoObject.h"

#include <cassert>
#include <optional>

namespace plat {

namespace {

thread_local std::optional<AutoErrorInfo> t_errorInfo;

uint32_t Drop(std::atomic<uint32_t>& refs) {
  uint32_t before = refs.fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "automation object released more often than referenced");
  return before - 1;
}

}  // namespace

AutoObject::~AutoObject() = default;

uint32_t AutoObject::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t AutoObject::Release() {
  uint32_t left = Drop(m_refs);
  if (left == 0)
    delete this;
  return left;
}

bool AutoObject::GetPropertyByName(const char16_t* name, AutoValue* result) {
  AutoValue scratch;
  return Invoke(name, AI_PROPERTYGET, nullptr, 0, result ? result : &scratch) == AR_OK;
}

int32_t AutoObject::InvokeNamed(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                                const char16_t* const*, size_t namedCount, AutoValue* result) {
  if (namedCount > 0)
    return AR_NONAMEDARGS;
  return Invoke(name, kind, args, argc, result);
}

int32_t AutoObject::GetIdOfName(const char16_t*, int32_t* id) {
  if (id)
    *id = AUTO_ID_UNKNOWN;
  return AR_NOTIMPL;
}

AutoConnectionPointContainer* AutoObject::GetConnectionPointContainer() { return nullptr; }
AutoControl* AutoObject::GetControl() { return nullptr; }

AutoEnum::~AutoEnum() = default;

uint32_t AutoEnum::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t AutoEnum::Release() {
  uint32_t left = Drop(m_refs);
  if (left == 0)
    delete this;
  return left;
}

void SetAutoErrorInfo(const AutoErrorInfo& info) { t_errorInfo = info; }

bool TakeAutoErrorInfo(AutoErrorInfo* info) {
  if (!t_errorInfo)
    return false;
  if (info)
    *info = std::move(*t_errorInfo);
  t_errorInfo.reset();
  return true;
}

void ClearAutoErrorInfo() { t_errorInfo.reset(); }

}  // namespace plat
