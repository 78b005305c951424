// Automation helpers: creating an automation object by class id, a smart
// pointer that holds one counted automation interface, and calling members
// of automation objects by name with Var arguments.
#pragma once

#include "core/DT_String.h"
#include "platform/automation/AutoObject.h"
#include "platform/automation/AutoTypeInfo.h"
#include "platform/automation/ClassRegistry.h"

class Var;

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
using ComTypeInfoPtr = ComPtrT<plat::AutoTypeInfo>;

// Creates an object of the class; on failure *out is null and
// DT_ERR_COM_METHOD_FAILED (method "CoCreateInstance", desc "instantiate
// object") is recorded with the result code as the status value.
bool CreateDispatchObject(const plat::ClassId& classId, plat::AutoObject** out);

// The description of the calling thread's automation error info (taken, so
// the info is cleared), or the empty text when there is none.
String GetComErrorDescription();

// Whether the object has a member of the name: true with its id in *id
// (optional), AUTO_ID_UNKNOWN when the object does not say before a call
// (the call itself then finds out); false when it has none, recorded as
// DT_ERR_COM_BAD_NAME (name, hr, desc) when report is set.
bool GetDispId(plat::AutoObject* dispatch, const String& name, bool report, int32_t* id = nullptr);

// Calls the member of an automation object by name: kind is one of the
// plat::AutoInvokeKind values. args is empty (no arguments), a single value
// (one argument; for a property write the new value) or an array whose named
// elements are named arguments and whose unnamed ones are positional, in
// order. A property read of a name the object does not know becomes a call
// of the method "get" + name when the object has one. "#NEWENUM" (any case)
// names the enumerator member.
//
// Answers 0 on success, 1 on failure and 2 when the object does not know the
// name or has no member of that kind under it. The status is cleared first;
// with report set, failures are recorded (DT_ERR_COM_BAD_NAME,
// DT_ERR_COM_METHOD_FAILED), otherwise only failures other than a missing
// name or member are (and the "get" lookup's DT_ERR_COM_BAD_NAME, which
// callers reading without report clear). The result is stored also on failure.
int32_t ComDispatchInvoke(plat::AutoObject* dispatch, const String& name, uint32_t kind, const Var& args,
                          Var& result, bool report);

// The interfaces a class implements by default: the first implemented type
// flagged default and not source (its default interface) and the first
// flagged default and source (the interface of its events). Either stays
// empty when the class has none. A failing step records
// DT_ERR_COM_METHOD_FAILED naming the call, with its failure code as the
// status value, and answers false.
bool GetDefaultInterfaces(plat::AutoTypeInfo* classInfo, ComTypeInfoPtr* defaultInterface,
                          ComTypeInfoPtr* eventsInterface);

// The type info of a registered class, from the type library that the
// registry store names under "CLSID\{class id}" ("Typelib" and "Version":
// none gives 1.0, "2" gives 2.0), or that a built-in class registered.
// Empty for a class without a type library; a library that cannot be loaded
// or lacks the class records DT_ERR_COM_METHOD_FAILED with the failure code
// as the status value.
ComTypeInfoPtr GetClassTypeInfo(const plat::ClassId& classId);
