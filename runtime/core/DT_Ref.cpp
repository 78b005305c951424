// Object counting and kind names.
#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"

bool KindNameEquals(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b;
  // Most kind tests name another class: first letters that differ in more
  // than ASCII case settle it without the full comparison.
  if (a[0] != b[0] && a[0] < 0x80 && b[0] < 0x80 && (a[0] | 0x20) != (b[0] | 0x20)) return false;
  return CompareNoCase(a, b) == 0;
}

void Object::AddRef() {
  if (__atomic_load_n(&m_refCount, __ATOMIC_RELAXED) < 0) return;
  __atomic_add_fetch(&m_refCount, 1, __ATOMIC_RELAXED);
}

void Object::Release() {
  if (__atomic_load_n(&m_refCount, __ATOMIC_RELAXED) < 0) return;
  // Only the thread whose decrement returns 0 destroys the object; storing -1
  // first turns every AddRef and Release made by the destructor into nothing.
  if (__atomic_sub_fetch(&m_refCount, 1, __ATOMIC_ACQ_REL) == 0) {
    __atomic_store_n(&m_refCount, -1, __ATOMIC_RELAXED);
    delete this;
  }
}

void* Object::operator new(size_t size) { return MemAlloc(size, "<unknown file>", 0); }
void* Object::operator new(size_t size, const char* file, int line) { return MemAlloc(size, file, line); }
void Object::operator delete(void* p) { MemFree(p); }
void Object::operator delete(void* p, const char*, int) { MemFree(p); }

void RefUsedEmpty(int line) {
  AssertFailed(u"Failed to initialize reference before use", u"mObject != NULL", u"DT_Ref", line);
}
