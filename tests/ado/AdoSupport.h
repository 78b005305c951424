// Calling the data-access objects from tests: created by ProgID, members
// called by name, failures read back as the thread's error text.
#pragma once

#include <string>
#include <vector>

#include "platform/automation/AutoObject.h"

namespace adotest {

// A counted reference that releases itself.
class Obj {
public:
  Obj() = default;
  explicit Obj(plat::AutoObject* adopt) : m_p(adopt) {}
  Obj(const Obj& o) : m_p(o.m_p) {
    if (m_p)
      m_p->AddRef();
  }
  Obj& operator=(const Obj& o) {
    Obj copy(o);
    std::swap(m_p, copy.m_p);
    return *this;
  }
  ~Obj() {
    if (m_p)
      m_p->Release();
  }
  plat::AutoObject* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  // Members by name; *hr (when given) receives the status, and a failure
  // without hr fails the test.
  plat::AutoValue Get(const char16_t* name, std::vector<plat::AutoValue> args = {}, int32_t* hr = nullptr) const;
  plat::AutoValue Call(const char16_t* name, std::vector<plat::AutoValue> args = {}, int32_t* hr = nullptr) const;
  void Put(const char16_t* name, const plat::AutoValue& value, int32_t* hr = nullptr) const;
  Obj GetObj(const char16_t* name, std::vector<plat::AutoValue> args = {}) const;
  // The object a method answers (Execute's record set).
  Obj CallObj(const char16_t* name, std::vector<plat::AutoValue> args = {}) const;

private:
  plat::AutoObject* m_p = nullptr;
};

Obj Create(const char16_t* progId);
plat::AutoValue Text(const std::u16string& s);
plat::AutoValue Int(int32_t v);
plat::AutoValue Object(const Obj& o);
std::u16string AsText(const plat::AutoValue& v);
std::string Utf8(const std::u16string& s);
// Runs the SQL on the connection; *affected gets RecordsAffected.
int32_t ExecSql(const Obj& connection, const std::u16string& sql, int32_t* affected = nullptr);
// The thread's error description, taken (and cleared).
std::u16string TakeError();

}  // namespace adotest
