// What every data-access object shares: member names matched without case,
// arguments read with optional and by-reference values unwrapped, and the
// failure that sets the thread's error info.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/AutoObject.h"

namespace plat::ado {

// ADO's "item not found in this collection".
constexpr int32_t ADO_E_ITEMNOTFOUND = int32_t(0x800A0CC1);

// ADO's enumerations that the classes read or answer.
enum : int32_t {
  adUseServer = 2,
  adUseClient = 3,
  adSchemaCatalogs = 1,
  adSortAscending = 1,
  adSortDescending = 2,
};

bool NameIs(const char16_t* name, const char16_t* want);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);
std::u16string LowerAscii(std::u16string s);

// The i-th argument with a by-reference value followed; an empty value when
// the call has fewer arguments or the argument was left out.
const AutoValue& Arg(const AutoValue* args, size_t argc, size_t i);
bool IsMissing(const AutoValue& v);
// A by-reference variant argument to write back into, or null.
AutoValue* OutArg(const AutoValue* args, size_t argc, size_t i);

// Reads of argument values; false when the kind does not fit.
bool ToText(const AutoValue& v, std::u16string* out);
bool ToInt(const AutoValue& v, int64_t* out);
bool ToBool(const AutoValue& v, bool* out);

// Sets the thread's error info and answers AR_EXCEPTION.
int32_t Fail(const char16_t* source, const std::u16string& description, int32_t code = AR_FAIL);

// Fills result with text (result may be null).
void PutText(AutoValue* result, const std::u16string& text);
void PutObject(AutoValue* result, AutoObject* object);  // takes one more reference

std::u16string Widen(const std::string& utf8);
std::string Narrow(const std::u16string& text);

// The methods of each data-access class, by class name. A method runs only
// when called (AI_METHOD); a read of its name answers AR_MEMBERNOTFOUND, which
// tells a script bridge to call it instead. Names not listed are properties.
struct AdoClassMethods {
  const char16_t* className;
  std::vector<const char16_t*> methods;
};
const std::vector<AdoClassMethods>& AdoMethodTable();
// Whether the class has a method of that name (matched without case).
bool IsAdoMethod(const char16_t* className, const char16_t* name);

// The base of every data-access object: Invoke keeps the methods of
// AdoMethodTable from running on a property read or write, then hands the
// call to Answer.
class AdoObject : public AutoObject {
public:
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc, AutoValue* result) final;

protected:
  virtual int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                         AutoValue* result) = 0;
};

// A counted reference to an automation object of a known class.
template <class T>
class Held {
public:
  Held() = default;
  explicit Held(T* adopt) : m_p(adopt) {}
  Held(const Held& o) : m_p(o.m_p) {
    if (m_p)
      m_p->AddRef();
  }
  Held& operator=(const Held& o) {
    if (o.m_p)
      o.m_p->AddRef();
    if (m_p)
      m_p->Release();
    m_p = o.m_p;
    return *this;
  }
  ~Held() {
    if (m_p)
      m_p->Release();
  }
  static Held Share(T* p) {
    if (p)
      p->AddRef();
    return Held(p);
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T* m_p = nullptr;
};

}  // namespace plat::ado
