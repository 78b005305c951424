// The native member registry: every script-visible member of a runtime class
// (a property getter or setter, a method) and every life-cycle hook of a
// script type is a small free function, a thunk, published under the key
// "<script type>-<member text>" ("ui-Grid-text-~get", "ui-Grid-~ctor",
// "rep-Id-findRoot") while static objects are initialised. Keys compare
// without regard to case; a second registration of a key replaces the first.
//
// Register with one block per class in its own source, e.g.
//
//   static void Grid_GetText(void* self, Var& out) { static_cast<Grid*>(self)->GetText(out); }
//   DT_NATIVE_BEGIN(Grid)
//     DT_NATIVE(u"ui-Grid", u"text-~get", Grid_GetText);
//   DT_NATIVE_END(Grid)
//
// The kind is deduced from the thunk's signature, so a thunk of the wrong
// arity does not compile, and a member text whose suffix does not fit the
// kind is a fatal assertion at start-up.
//
// The registry uses no runtime heap: records point at the registrations'
// static texts, so it outlives the heap's shutdown and can be read from any
// thread once static initialisation is over (it is never written afterwards).
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class Object;
class Var;
class NodeId;
class AttributeSet;
class OutputStream;

enum NativeMemberKind : int32_t {
  NativeKindGet = 0,
  NativeKindPut = 1,
  NativeKindMethod = 2,
  NativeKindCtor = 3,
  NativeKindInit = 4,
  NativeKindPInit = 5,
  NativeKindVal = 6,
  NativeKindComp = 7,
  NativeKindCompN = 8,
};

// Thunk signatures by kind. `self` is the object's pointer for the
// registration's script type (Object::AsScriptType).
using NativeGetFn = void (*)(void* self, Var& out);
using NativePutFn = void (*)(void* self, const Var& in);
using NativeMethodFn = void (*)(void* self, Var& namedArgs, Var& furtherArgs, Var& result);
using NativeCtorFn = Object* (*)(const Var& args, NodeId* node, AttributeSet* attributes, const String& unused);
using NativeInitFn = bool (*)(void* self, AttributeSet* attributes, NodeId* node);
using NativePInitFn = bool (*)(void* self);
using NativeValFn = bool (*)(NodeId* node, int32_t flag, OutputStream* log);
using NativeCompFn = void (*)(NodeId* node, OutputStream* out);
using NativeCompNFn = bool (*)(NodeId* node, const Var& reference);

// One registration.
class NativeMember {
public:
  // The thunk, read through the As... accessor of the record's kind.
  union Function {
    NativeGetFn get;
    NativePutFn put;
    NativeMethodFn method;
    NativeCtorFn ctor;
    NativeInitFn init;
    NativePInitFn pinit;
    NativeValFn val;
    NativeCompFn comp;
    NativeCompNFn compn;
  };
  int32_t GetKind() const { return m_kind; }
  String GetType() const { return String(m_type); }
  String GetMember() const { return String(m_member); }
  const char16_t* GetTypeChars() const { return m_type; }
  const char16_t* GetMemberChars() const { return m_member; }

  NativeGetFn AsGetter() const { return m_kind == NativeKindGet ? m_fn.get : nullptr; }
  NativePutFn AsSetter() const { return m_kind == NativeKindPut ? m_fn.put : nullptr; }
  NativeMethodFn AsMethod() const { return m_kind == NativeKindMethod ? m_fn.method : nullptr; }
  NativeCtorFn AsCtor() const { return m_kind == NativeKindCtor ? m_fn.ctor : nullptr; }
  NativeInitFn AsInit() const { return m_kind == NativeKindInit ? m_fn.init : nullptr; }
  NativePInitFn AsPInit() const { return m_kind == NativeKindPInit ? m_fn.pinit : nullptr; }
  NativeValFn AsVal() const { return m_kind == NativeKindVal ? m_fn.val : nullptr; }
  NativeCompFn AsComp() const { return m_kind == NativeKindComp ? m_fn.comp : nullptr; }
  NativeCompNFn AsCompN() const { return m_kind == NativeKindCompN ? m_fn.compn : nullptr; }

private:
  friend class NativeRegistry;
  int32_t m_kind = NativeKindMethod;
  Function m_fn{};
  const char16_t* m_type = u"";
  const char16_t* m_member = u"";
};

// Registers one thunk under type + "-" + member. type and member must be
// static texts (they are kept, not copied).
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeGetFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativePutFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeMethodFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCtorFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeInitFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativePInitFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeValFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCompFn fn);
void RegisterNativeMember(const char16_t* type, const char16_t* member, NativeCompNFn fn);

// The registration under the key (case ignored), or null. The record stays
// valid for the life of the process.
const NativeMember* FindNativeMember(const String& key);
const NativeMember* FindNativeMember(const char16_t* key);

// Calls visit for every registration in key order (for checks over the whole registry).
void ForEachNativeMember(void (*visit)(void* context, const NativeMember& member), void* context);
int32_t GetNativeMemberCount();

// Static registration blocks: DT_NATIVE_BEGIN(Tag) ... DT_NATIVE_END(Tag) runs the
// enclosed DT_NATIVE lines once, while static objects are initialised.
#define DT_NATIVE_BEGIN(Tag)                     \
  namespace {                                    \
  struct NativeRegistrar_##Tag {                 \
    NativeRegistrar_##Tag() {
#define DT_NATIVE(type, member, fn) RegisterNativeMember(type, member, fn)
#define DT_NATIVE_END(Tag)                       \
  }                                              \
  } const dtNativeRegistrar_##Tag;               \
  }
