// A file-backed registry: trees of keys holding typed values, the way the
// runtime expects a system registry to behave.
//
// Storage. The machine trees (classes root, local machine, users, current
// config) live in one file under the install folder's etc/ ("registry.dat");
// the current-user tree lives in $XDG_CONFIG_HOME/morvane/registry.dat. The
// environment variables MORVANE_REGISTRY_MACHINE and MORVANE_REGISTRY_USER name
// other files (tests use them). Key and value names compare without regard to
// case and keep the case they were created with.
//
// Durability. Every change reads the file afresh under an exclusive lock on a
// companion lock file, applies the change, writes the whole tree to a temporary
// file in the same folder, flushes it and renames it over the old one. A
// process that dies mid-write leaves the previous file intact. A file that
// does not parse is never overwritten: changes then fail with EIO.
//
// Results are errno values (0 on success): ENOENT for a missing key or value,
// ENOTEMPTY for deleting a key with subkeys, ENODATA past the last item of an
// enumeration, EINVAL for bad arguments, EIO for an unreadable store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::reg {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Value types, numbered as stored values are numbered everywhere in the system.
enum Type : uint32_t {
  TypeNone = 0,
  TypeSz = 1,
  TypeExpandSz = 2,
  TypeBinary = 3,
  TypeDword = 4,
  TypeDwordBigEndian = 5,
  TypeLink = 6,
  TypeMultiSz = 7,
  TypeQword = 11,
};

struct Value {
  uint32_t type = TypeNone;
  std::vector<uint8_t> data;
};

// An open key: a root and a path below it. A key removed while open answers
// ENOENT to every later call.
class Key {
public:
  Root GetRoot() const { return m_root; }
  const std::u16string& GetPath() const { return m_path; }

private:
  friend int OpenKey(Root, const std::u16string&, bool, Key**);
  friend int OpenSubKey(const Key*, const std::u16string&, bool, Key**);
  Key(Root root, std::u16string path) : m_root(root), m_path(std::move(path)) {}
  Root m_root;
  std::u16string m_path;  // components joined with '\', no leading or trailing '\'
};

// Opens (or with create, creates) the key at path below root. Components are
// separated by '\' (or '/'); empty components are skipped. *out receives a new
// key that CloseKey frees.
int OpenKey(Root root, const std::u16string& path, bool create, Key** out);
int OpenSubKey(const Key* parent, const std::u16string& path, bool create, Key** out);
void CloseKey(Key* key);

// Deletes a key that has no subkeys, with its values.
int DeleteKey(Root root, const std::u16string& path);

int SetValue(const Key* key, const std::u16string& name, const Value& value);
int GetValue(const Key* key, const std::u16string& name, Value* out);
int DeleteValue(const Key* key, const std::u16string& name);
// A text value (REG_SZ or REG_EXPAND_SZ, up to its first NUL) as UTF-8;
// EINVAL for a value of another type.
int GetText(const Key* key, const std::u16string& name, std::string* utf8);

int QuerySubKeyCount(const Key* key, uint32_t* count);
// Subkeys and values in the order they were created.
int EnumSubKey(const Key* key, uint32_t index, std::u16string* name);
int EnumValue(const Key* key, uint32_t index, std::u16string* name, Value* value);

// The install folder: $MORVANE_HOME, else the "lib/morvane" folder of the
// prefix the running program was installed under.
std::string InstallFolder();

// The file that holds a root's tree.
std::string StoreFile(Root root);

}  // namespace plat::reg
