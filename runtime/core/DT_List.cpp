// The lock and non-empty event of synchronised lists.
#include "core/DT_List.h"

#include "platform/kernel/Kernel.h"

struct ListSync::Impl {
  plat::Mutex lock;                  // recursive for its owner
  plat::Event nonEmpty{true, false};  // manual reset
};

ListSync::ListSync() : m_impl(new Impl()) {}
ListSync::~ListSync() { delete m_impl; }
void ListSync::Lock() { m_impl->lock.Lock(); }
void ListSync::Unlock() { m_impl->lock.Unlock(); }
void ListSync::SetNonEmpty() { m_impl->nonEmpty.Set(); }
void ListSync::ResetNonEmpty() { m_impl->nonEmpty.Reset(); }
plat::Event* ListSync::NonEmptyEvent() const { return &m_impl->nonEmpty; }
