// The automation object model: reference-counted objects whose members are
// called by name with automation values, enumerators over collections, and
// the calling thread's error information.
//
// Results are 32-bit status codes: 0 (AR_OK) or a negative failure code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/automation/AutoValue.h"

namespace plat {

// Status codes of automation calls. The numbers are fixed: callers print them.
constexpr int32_t AR_OK = 0;
constexpr int32_t AR_FALSE = 1;
constexpr int32_t AR_NOTIMPL = int32_t(0x80004001);
constexpr int32_t AR_NOINTERFACE = int32_t(0x80004002);
constexpr int32_t AR_POINTER = int32_t(0x80004003);
constexpr int32_t AR_FAIL = int32_t(0x80004005);
constexpr int32_t AR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr int32_t AR_INVALIDARG = int32_t(0x80070057);
constexpr int32_t AR_MEMBERNOTFOUND = int32_t(0x80020003);
constexpr int32_t AR_TYPEMISMATCH = int32_t(0x80020005);
constexpr int32_t AR_PARAMNOTFOUND = int32_t(0x80020004);
constexpr int32_t AR_UNKNOWNNAME = int32_t(0x80020006);
constexpr int32_t AR_NONAMEDARGS = int32_t(0x80020007);
constexpr int32_t AR_EXCEPTION = int32_t(0x80020009);
constexpr int32_t AR_BADPARAMCOUNT = int32_t(0x8002000E);
constexpr int32_t AR_NOCONNECTION = int32_t(0x80040200);
constexpr int32_t AR_CANNOTCONNECT = int32_t(0x80040202);
constexpr int32_t AR_CLASSNOTREG = int32_t(0x80040154);

// Member ids with a fixed meaning: "no id", and the member that answers an
// enumerator over a collection (named AutoNewEnumName).
constexpr int32_t AUTO_ID_UNKNOWN = -1;
constexpr int32_t AUTO_ID_NEWENUM = -4;
constexpr char16_t AutoNewEnumName[] = u"_NewEnum";

class AutoConnectionPointContainer;
class AutoControl;

// What a member call does.
enum AutoInvokeKind : uint32_t {
  AI_METHOD = 0x1,
  AI_PROPERTYGET = 0x2,
  AI_PROPERTYPUT = 0x4,
};

// An object invoked by member name. Its count starts at 1 (the creator's
// reference); the last Release deletes it.
class AutoObject : public AutoUnknown {
public:
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The class's programmatic name, for messages.
  virtual const char16_t* ClassName() const = 0;

  // Calls the member: a method with args, a property read (no args) or a
  // property write (the new value is the last argument). result may be null
  // when the caller wants none. AR_UNKNOWNNAME when there is no such member;
  // AR_EXCEPTION when the member failed and set the thread's error info.
  virtual int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                         AutoValue* result) = 0;

  // Calls the member with named arguments: the first namedCount values are
  // named by names[0..namedCount), the member matches them to its own
  // parameters (AR_PARAMNOTFOUND for a name it does not take); the others
  // are positional, in call order (for a property write the new value is the
  // last of them). The default takes calls without names to Invoke and
  // refuses names with AR_NONAMEDARGS.
  virtual int32_t InvokeNamed(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                              const char16_t* const* names, size_t namedCount, AutoValue* result);

  // Whether the object has a member of that name, asked before a call: AR_OK
  // with the member's id in *id (ids are what events carry), AR_UNKNOWNNAME
  // when it has none. The default answers AR_NOTIMPL: the object does not
  // say, and Invoke answers AR_UNKNOWNNAME for a name it does not know.
  virtual int32_t GetIdOfName(const char16_t* name, int32_t* id);

  // The object's connection points when it raises events; null (the
  // default) when it raises none. The container lives as long as the object.
  virtual AutoConnectionPointContainer* GetConnectionPointContainer();

  // The object's visual side when it can be shown on a form (AutoControl.h);
  // null (the default) for a plain object.
  virtual AutoControl* GetControl();

  // Property reads go through Invoke.
  bool GetPropertyByName(const char16_t* name, AutoValue* result) override;

  uint32_t RefCount() const { return m_refs.load(); }

protected:
  AutoObject() = default;
  ~AutoObject() override;
  AutoObject(const AutoObject&) = delete;
  AutoObject& operator=(const AutoObject&) = delete;

private:
  std::atomic<uint32_t> m_refs{1};
};

// An enumerator over the elements of a collection, counted like an object.
class AutoEnum : public AutoUnknown {
public:
  uint32_t AddRef() override;
  uint32_t Release() override;

  // Copies up to count elements into values; *fetched (optional) receives how
  // many. AR_OK when count were fetched, AR_FALSE when fewer.
  virtual int32_t Next(uint32_t count, AutoValue* values, uint32_t* fetched) = 0;
  virtual int32_t Skip(uint32_t count) = 0;
  virtual int32_t Reset() = 0;

protected:
  AutoEnum() = default;
  ~AutoEnum() override;
  AutoEnum(const AutoEnum&) = delete;
  AutoEnum& operator=(const AutoEnum&) = delete;

private:
  std::atomic<uint32_t> m_refs{1};
};

// --- Error information ------------------------------------------------------
//
// A failing member sets the thread's error info before answering AR_EXCEPTION;
// the caller takes it with TakeAutoErrorInfo, which clears it.
struct AutoErrorInfo {
  std::u16string source;
  std::u16string description;
  int32_t code = 0;
};

void SetAutoErrorInfo(const AutoErrorInfo& info);
// False (and *info untouched) when the thread has none.
bool TakeAutoErrorInfo(AutoErrorInfo* info);
void ClearAutoErrorInfo();

}  // namespace plat
