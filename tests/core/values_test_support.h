// Helpers shared by the value tests: a readable description of a Var, and a
// counted automation object with a "Value" property.
#pragma once

#include <cstdio>
#include <string>

#include "values/DT_Buffer.h"
#include "values/DT_Var.h"
#include "platform/automation/AutoValue.h"

namespace values_test {

inline std::string Utf8(const String& s) {
  StringA a = s.ToUtf8();
  return std::string(a.GetChars(), size_t(a.Length()));
}

// "Tag:value", arrays as "Array[name=Tag:value,...]". DateTime values within
// a few seconds of now read "DateTime:now".
std::string Describe(const Var& v);

class TestAutoObject : public plat::AutoUnknown {
public:
  explicit TestAutoObject(const char16_t* value) : m_value(value) {}
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t n = --m_refs;
    if (n == 0)
      delete this;
    return n;
  }
  bool GetPropertyByName(const char16_t* name, plat::AutoValue* result) override;
  uint32_t Refs() const { return m_refs; }

private:
  ~TestAutoObject() override = default;
  std::u16string m_value;
  uint32_t m_refs = 1;
};

}  // namespace values_test
