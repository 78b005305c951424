// RegistryKey: one open key of the registry, whose values are read into and
// written from Vars by registry type.
//
// Keys are named by full paths that begin with a root name
// ("HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS", "HKEY_CURRENT_CONFIG"; case is ignored) followed by subkey
// names separated by "\", or relative to an open key. A key is a plain value
// that is never copied: ownership moves with Detach and Attach (and with
// moves); the destructor closes it.
#pragma once

#include "core/DT_String.h"
#include "platform/registry/Registry.h"

class Var;

class RegistryKey {
public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& other) noexcept : m_key(other.Detach()) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept;

  // The key at a full path, opened or (with create) created.
  static RegistryKey Open(const String& fullPath, bool create);

  plat::reg::Key* Detach();
  void Attach(plat::reg::Key* key);
  void Close();
  bool IsOpen() const { return m_key != nullptr; }

  // When the first component of the path is a root name: true, the root,
  // and the other components (trimmed) joined with "\" in sub.
  static bool SplitRoot(const String& path, plat::reg::Root* root, String& sub);

  // A path that begins with a root name opens from that root; any other is
  // relative to this key (an empty key gives an empty result). With create
  // a failure records DT_ERR_WIN32_GENERAL ("RegCreateKeyExW"); without it
  // nothing is recorded.
  RegistryKey OpenSubKey(const String& path, bool create) const;
  // Deletes a key that has no subkeys ("RegDeleteKey" on failure).
  static bool DeleteKey(const String& fullPath);

  // Out becomes the value by its type, or the default when there is no key,
  // no such value or it cannot be read.
  void GetValue(const String& name, const Var& defaultValue, Var& out) const;
  String GetString(const String& name, const String& defaultText) const;
  // Writes by the value's type; DT_ERR_INVALID_ARG for values without a
  // registry form, DT_ERR_WIN32_GENERAL ("RegSetValueExW") when the store fails.
  bool SetValue(const String& name, const Var& value);
  bool SetString(const String& name, const String& text);

  int GetSubKeyCount() const;
  // The subkey at the index (its name in name), opened; an empty key and
  // DT_ERR_WIN32_GENERAL ("RegEnumKeyExW") past the last one.
  RegistryKey EnumSubKey(int index, String& name) const;

private:
  explicit RegistryKey(plat::reg::Key* key) : m_key(key) {}
  plat::reg::Key* m_key = nullptr;
};
