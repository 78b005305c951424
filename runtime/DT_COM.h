// Automation helpers: creating an automation object by class id, and a smart
// pointer that holds one counted automation interface.
#pragma once

#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"

[[noreturn]] void ComPtrUsedEmpty(int line);

// Holds one counted reference to an automation object (ComPtr) or to an
// enumerator (ComEnumPtr). Empty when null.
template <class T>
class ComPtrT {
public:
  ComPtrT() = default;
  explicit ComPtrT(T* p) { Assign(p); }
  ComPtrT(const ComPtrT& other) { Assign(other.m_pobj); }
  ComPtrT& operator=(const ComPtrT& other) {
    Assign(other.m_pobj);
    return *this;
  }
  ~ComPtrT() { Release(); }

  // Nothing when p is the one held; otherwise references p first, then
  // releases the old one.
  void Assign(T* p) {
    if (p == m_pobj)
      return;
    if (p)
      p->AddRef();
    T* old = m_pobj;
    m_pobj = p;
    if (old)
      old->Release();
  }
  // Takes over a reference the caller owns (a new object's first reference).
  void Attach(T* p) {
    Release();
    m_pobj = p;
  }
  void Release() {
    T* old = m_pobj;
    m_pobj = nullptr;
    if (old)
      old->Release();
  }

  T* Get() const { return m_pobj; }
  bool Exists() const { return m_pobj != nullptr; }
  // Checked access: an empty pointer ends the process.
  T* operator->() const {
    if (!m_pobj)
      ComPtrUsedEmpty(__LINE__);
    return m_pobj;
  }
  T& operator*() const {
    if (!m_pobj)
      ComPtrUsedEmpty(__LINE__);
    return *m_pobj;
  }

  // Holds p when it is an automation object that can be called by name;
  // otherwise ends empty.
  void QueryDispatch(plat::AutoUnknown* p) {
    T* typed = p ? dynamic_cast<T*>(p) : nullptr;
    if (!typed) {
      Release();
      return;
    }
    Assign(typed);
  }

private:
  T* m_pobj = nullptr;
};

using ComPtr = ComPtrT<plat::AutoObject>;
using ComEnumPtr = ComPtrT<plat::AutoEnum>;

// Creates an object of the class; on failure *out is null and
// DT_ERR_COM_METHOD_FAILED (method "CoCreateInstance", desc "instantiate
// object") is recorded with the result code as the status value.
bool CreateDispatchObject(const plat::ClassId& classId, plat::AutoObject** out);
