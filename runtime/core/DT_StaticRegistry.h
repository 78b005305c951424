// A table of values by name that registrars beside their own code fill while
// static objects are initialised (a provider's factory, a new-object
// wizard), read on the main thread after that. Keep one in a function-local
// static, so that it exists before the first registrar runs whatever the
// order the objects are initialised in.
//
// Names compare ignoring case; a name is registered once: a second
// registration is refused (Add), or stops the program at start-up where two
// registrars of one name are a mistake in the program (AddOnce).
#pragma once

#include "core/DT_NoCaseKey.h"
#include "core/DT_String.h"

#include <string_view>
#include <unordered_map>
#include <vector>

// Writes which registry had the name registered twice, and aborts.
[[noreturn]] void StaticRegistryNameTaken(const char* registry, const char16_t* name);

template <class T>
class StaticRegistry {
public:
  // The registry's name, for the message of AddOnce.
  explicit StaticRegistry(const char* what) : m_what(what) {}

  struct Row {
    const char16_t* name;  // a literal: it lives as long as the program
    T value;
  };

  // False (and nothing changed) when the name is registered already.
  bool Add(const char16_t* name, T value) {
    if (FindRow(std::u16string_view(name)))
      return false;
    m_byName.emplace(std::u16string_view(name), m_rows.size());
    m_rows.push_back(Row{name, value});
    return true;
  }

  void AddOnce(const char16_t* name, T value) {
    if (!Add(name, value))
      StaticRegistryNameTaken(m_what, name);
  }

  // The value registered under the name; an empty value when none is.
  T Find(const String& name) const {
    const Row* row = FindRow(name);
    return row ? row->value : T();
  }

  // In the order they were registered.
  const std::vector<Row>& Rows() const { return m_rows; }

private:
  const Row* FindRow(std::u16string_view name) const {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &m_rows[found->second];
  }
  const Row* FindRow(const String& name) const { return FindRow(KeyView(name)); }

  const char* m_what;
  std::vector<Row> m_rows;
  // The row of each name, case ignored (the names are the rows' literals).
  std::unordered_map<std::u16string_view, size_t, NoCaseKeyHash, NoCaseKeyEqual> m_byName;
};
