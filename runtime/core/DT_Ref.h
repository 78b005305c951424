// The root of every runtime and studio class, and the counted reference.
//
// An Object carries a reference count and answers questions about its own kind
// by name. A new object has count 0; the first Ref that takes it raises it to 1
// and the Release that brings it back to 0 destroys it. A negative count marks
// an object that is not counted: an object being destroyed holds -1, so that
// references its destructor takes and drops on itself change nothing and the
// object is destroyed once.
//
// Every class states its class name and its C++ base with DT_OBJECT (and, for
// script classes, its script type with DT_SCRIPT_TYPE). IsKindOf(name) then
// compares name, ignoring case, with the class's own name, then with the name
// of each named base from the nearest outwards, and last with GetClassName()
// of the object. "Object" is in no list: asking for "Object" succeeds only for
// an object whose class declares no name of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace plat {
class AutoUnknown;
}  // namespace plat

// Compares two names ignoring case (the runtime's own case mapping).
bool KindNameEquals(const char16_t* a, const char16_t* b);

class Object {
public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // When the count is negative, nothing; otherwise an interlocked change. The
  // Release that reaches 0 stores -1 and deletes the object.
  virtual void AddRef();
  virtual void Release();

  virtual const char16_t* GetClassName() const { return u"Object"; }
  virtual bool IsKindOf(const char16_t* name) const { return KindNameEquals(name, GetClassName()); }
  // The object itself when it is an instance of that script type or of one of
  // its script bases; else null.
  virtual Object* AsScriptType(const char16_t* name) { return nullptr; }
  virtual const char16_t* GetScriptTypeName() const { return u""; }

  bool IsScriptType(const char16_t* name) { return AsScriptType(name) != nullptr; }

  // The automation object this object stands for when a value holding it
  // crosses to automation (Var::ToVARIANT), without a reference of its own;
  // null when it stands for none, as most objects do.
  virtual plat::AutoUnknown* AutomationObject() const { return nullptr; }
  int32_t GetRefCount() const { return __atomic_load_n(&m_refCount, __ATOMIC_RELAXED); }

  // Changes the count by n with a plain store instead of |n| interlocked
  // changes. Only for an object that no other thread can reach yet (made
  // by the caller and not handed out) and whose class keeps this count (does
  // not override AddRef). Each reference so raised is then taken once by
  // Ref::Adopt; a negative n gives up references the caller detached, and
  // never the last one (nothing is freed here). An uncounted object stays
  // uncounted.
  void AddUnsharedRefs(int32_t n) {
    int32_t count = __atomic_load_n(&m_refCount, __ATOMIC_RELAXED);
    if (count >= 0) __atomic_store_n(&m_refCount, count + n, __ATOMIC_RELAXED);
  }

  // Objects live on the runtime heap; DT_NEW passes the caller's file and line.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const char* file, int line);
  static void operator delete(void* p);
  static void operator delete(void* p, const char* file, int line);

  // The chains that DT_OBJECT and DT_SCRIPT_TYPE extend; the root names nothing.
  static bool KindChainMatches(const char16_t*) { return false; }
  static bool ScriptChainMatches(const char16_t*) { return false; }
  using DtSelf = Object;
  static constexpr const char16_t* ClassName() { return u"Object"; }

protected:
  // Marks an object that is not counted (a static or an embedded member): the
  // count stays negative and Ref never deletes it.
  void MakeUncounted() { __atomic_store_n(&m_refCount, -1, __ATOMIC_RELAXED); }

private:
  int32_t m_refCount = 0;
};

#define DT_NEW new (__FILE__, __LINE__)

// In the body of every class that has a name of its own.
#define DT_OBJECT(Class, Base)                                                              \
public:                                                                                     \
  using DtSelf = Class;                                                                     \
  using Super = Base;                                                                       \
  static constexpr const char16_t* ClassName() { return u"" #Class; }                       \
  static bool KindChainMatches(const char16_t* name) {                                      \
    return KindNameEquals(name, u"" #Class) || Base::KindChainMatches(name);                \
  }                                                                                         \
  const char16_t* GetClassName() const override { return u"" #Class; }                      \
  bool IsKindOf(const char16_t* name) const override {                                      \
    return KindChainMatches(name) || KindNameEquals(name, GetClassName());                  \
  }                                                                                         \
private:

// In the body of every script class (after DT_OBJECT): its script type name
// (such as "ui-Window") and the chain over its bases' script types.
#define DT_SCRIPT_TYPE(TypeName, Base)                                                      \
public:                                                                                     \
  static constexpr const char16_t* ScriptTypeName() { return u"" TypeName; }                \
  static bool ScriptChainMatches(const char16_t* name) {                                    \
    return KindNameEquals(name, u"" TypeName) || Base::ScriptChainMatches(name);            \
  }                                                                                         \
  const char16_t* GetScriptTypeName() const override { return u"" TypeName; }               \
  Object* AsScriptType(const char16_t* name) override {                                     \
    return ScriptChainMatches(name) ? this : nullptr;                                       \
  }                                                                                         \
private:

// Ends the process: use of an empty Ref.
[[noreturn]] void RefUsedEmpty(int line);

// A counted reference to an Object or a class derived from it. One Ref
// variable is used by one thread at a time; the object may be shared.
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : mObject(p) { if (p) p->AddRef(); }
  Ref(const Ref& other) : mObject(other.mObject) { if (mObject) mObject->AddRef(); }
  Ref(Ref&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : mObject(other.Detach()) {}
  ~Ref() { Release(); }

  Ref& operator=(T* p) {
    if (p == mObject) return *this;
    T* old = mObject;
    mObject = p;
    if (p) p->AddRef();
    if (old) old->Release();
    return *this;
  }
  Ref& operator=(const Ref& other) { return *this = other.mObject; }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      T* old = mObject;
      mObject = other.mObject;
      other.mObject = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref& operator=(const Ref<U>& other) { return *this = static_cast<T*>(other.Get()); }

  // Empties the Ref first, then releases the object.
  void Release() {
    T* old = mObject;
    mObject = nullptr;
    if (old) old->Release();
  }
  // Takes a reference the caller already holds (one given up by Detach or
  // raised by Object::AddUnsharedRefs) without raising the count.
  [[nodiscard]] static Ref Adopt(T* p) {
    Ref taken;
    taken.mObject = p;
    return taken;
  }
  // Gives up the pointer without releasing it (the caller owns that reference).
  [[nodiscard]] T* Detach() {
    T* p = mObject;
    mObject = nullptr;
    return p;
  }

  T* Get() const { return mObject; }
  bool Exists() const { return mObject != nullptr; }
  explicit operator bool() const { return mObject != nullptr; }

  T* operator->() const {
    if (!mObject) [[unlikely]] RefUsedEmpty(__LINE__);
    return mObject;
  }
  T& operator*() const {
    if (!mObject) [[unlikely]] RefUsedEmpty(__LINE__);
    return *mObject;
  }

  // Checked down-cast by kind name: the target takes the object when it
  // answers IsKindOf(U's class name), else the target is emptied.
  template <class U>
  bool CastTo(Ref<U>& target) const {
    static_assert(std::is_same_v<typename U::DtSelf, U>, "the target class must state its name with DT_OBJECT");
    if (mObject && mObject->IsKindOf(U::ClassName())) {
      target = static_cast<U*>(mObject);
      return true;
    }
    target.Release();
    return false;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.mObject == b.mObject; }
  friend bool operator==(const Ref& a, const T* b) { return a.mObject == b; }

private:
  T* mObject = nullptr;
};
