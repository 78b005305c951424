// The file-backed registry store.
//
// File format (UTF-8 text, one record a line):
//   MORVANE-REGISTRY 1
//   K <root> <path>                 a key; path components joined with '\'
//   V <name> <type> <hex bytes>     a value of the key named last
// Names and paths are UTF-8 with every byte outside '!'..'~' and every '%'
// written as %XX; "-" stands for the empty text. Keys appear parent first.
#include "platform/registry/Registry.h"

#include "platform/kernel/Hex.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/kernel/Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::reg {

namespace {

constexpr const char* Header = "MORVANE-REGISTRY 1";
// Indexed by the number of Root: ClassesRoot is 0 and "HKCR", CurrentConfig is 4 and "HKCC". The
// names go into K records, so their spelling is part of the file format.
constexpr const char* RootNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
constexpr size_t MaxFileBytes = 64u << 20;  // a store beyond this is refused as corrupt
// OpenKey and Load apply the same limit in path components, so a key that could be created can be
// read back. It also bounds the recursion of WriteNode, which goes one call deeper per component.
constexpr size_t MaxDepth = 512;

// Case folding for names: ASCII and Latin-1 letters.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z')
    return (char16_t)(c + 32);
  // 0xC0..0xDE maps onto 0xE0..0xFE, for example 0xC9 to 0xE9. 0xD7 is the multiplication sign,
  // and adding 32 would make it equal to the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return (char16_t)(c + 32);
  return c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i]))
      return false;
  return true;
}

// One key with its values and subkeys; both vectors keep insertion order, which enumeration and
// the saved file follow. Children are held by unique_ptr so that a Node pointer, such as current
// in Load, stays valid when the vector that owns it grows.
struct Node {
  std::u16string name;
  std::vector<std::pair<std::u16string, Value>> values;
  std::vector<std::unique_ptr<Node>> children;

  Node* Child(const std::u16string& n) const {
    for (const auto& c : children)
      if (SameName(c->name, n))
        return c.get();
    return nullptr;
  }
  Value* FindValue(const std::u16string& n) {
    for (auto& v : values)
      if (SameName(v.first, n))
        return &v.second;
    return nullptr;
  }
};

// One loaded file: the trees of the roots it holds.
struct Store {
  Node roots[5];
};

// Splits at either separator and drops empty components: "\A//B\" gives A and B. An empty path
// gives no components, which stands for the root itself.
std::vector<std::u16string> SplitPath(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!cur.empty())
        parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty())
    parts.push_back(cur);
  return parts;
}

std::u16string JoinPath(const std::vector<std::u16string>& parts) {
  std::u16string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i)
      out += u'\\';
    out += parts[i];
  }
  return out;
}

// --- UTF-8 and escaping --------------------------------------------------------

// Lone surrogates are kept (written as their own three bytes), so every
// UTF-16 text comes back as the same units; other malformed input is refused.
std::string ToUtf8(const std::u16string& s) { return plat::ToUtf8(s, plat::Utf8Bad::Keep); }

bool FromUtf8(const std::string& s, std::u16string* out) { return plat::FromUtf8(s, *out, plat::Utf8Bad::Keep); }

const char Hex[] = "0123456789abcdef";

// Encodes to UTF-8 first and escapes bytes, so the result has no spaces or line breaks and can be
// one field of a record: "a b" becomes "a%20b".
std::string Escape(const std::u16string& s) {
  if (s.empty())
    return "-";
  std::string utf8 = ToUtf8(s), out;
  for (unsigned char c : utf8) {
    // A leading '-' is escaped too, since a bare "-" means empty: the text "-" is written as
    // "%2d", while "a-b" stays as it is.
    if (c > ' ' && c < 0x7F && c != '%' && !(out.empty() && c == '-')) {
      out += (char)c;
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}


// Reverses Escape. Escapes are first turned into bytes and then decoded together, because one
// character can span several of them.
bool Unescape(const std::string& s, std::u16string* out) {
  if (s == "-") {
    out->clear();
    return true;
  }
  std::string raw;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      raw += s[i];
      continue;
    }
    // Both digits must be there: "%41" has size 3 and passes at i = 0, giving 4 * 16 + 1 = 65,
    // 'A'; "%4" has size 2 and fails.
    if (i + 2 >= s.size())
      return false;
    int hi = HexDigitValue((unsigned char)s[i + 1]), lo = HexDigitValue((unsigned char)s[i + 2]);
    if (hi < 0 || lo < 0)
      return false;
    raw += (char)(hi * 16 + lo);
    i += 2;
  }
  return FromUtf8(raw, out);
}

// --- Files ------------------------------------------------------------------------

std::string InstallFolderOf() {
  if (const char* home = getenv("MORVANE_HOME"); home && *home)
    return home;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return "/usr/local/lib/morvane";
  exe[n] = 0;
  std::string prefix(exe);
  // Drops the program name and then its folder: /opt/m/bin/app becomes /opt/m/bin, then /opt/m,
  // giving /opt/m/lib/morvane. A program in /bin ends with an empty prefix and gives /lib/morvane.
  for (int up = 0; up < 2; up++) {
    size_t slash = prefix.rfind('/');
    prefix = slash == std::string::npos || slash == 0 ? std::string() : prefix.substr(0, slash);
  }
  return prefix + "/lib/morvane";
}

bool MakeFolders(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return true;
  std::string dir = file.substr(0, slash);
  // mkdir makes one level at a time, so each prefix is created in turn: for "/a/b/f" the folder is
  // "/a/b" and p stops at 2 and 4, making "/a" and "/a/b". On false, errno holds the reason, which
  // the callers pass on.
  for (size_t p = 1; p <= dir.size(); p++) {
    if (p == dir.size() || dir[p] == '/') {
      std::string part = dir.substr(0, p);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    }
  }
  return true;
}

// Reads the whole file. A missing file is an empty store (0); anything that
// does not parse is EIO.
int Load(const std::string& file, Store* store) {
  FILE* f = fopen(file.c_str(), "rb");
  if (!f)
    return errno == ENOENT ? 0 : errno;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > MaxFileBytes) {
      fclose(f);
      return EIO;
    }
  }
  bool failed = ferror(f);
  fclose(f);
  if (failed)
    return EIO;
  if (text.empty())
    return 0;

  size_t pos = 0;
  auto nextLine = [&](std::string* line) {
    if (pos >= text.size())
      return false;
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos)
      return false;  // every record ends with a line break; a cut file does not
    *line = text.substr(pos, nl - pos);
    pos = nl + 1;
    return true;
  };
  std::string line;
  if (!nextLine(&line) || line != Header)
    return EIO;
  Node* current = nullptr;
  while (pos < text.size()) {
    if (!nextLine(&line))
      return EIO;
    std::vector<std::string> f;
    size_t s = 0;
    while (s <= line.size()) {
      size_t sp = line.find(' ', s);
      if (sp == std::string::npos)
        sp = line.size();
      f.push_back(line.substr(s, sp - s));
      s = sp + 1;
    }
    if (f.size() == 3 && f[0] == "K") {
      int root = -1;
      for (int r = 0; r < 5; r++)
        if (f[1] == RootNames[r])
          root = r;
      if (root < 0)
        return EIO;
      std::u16string path;
      if (!Unescape(f[2], &path))
        return EIO;
      std::vector<std::u16string> parts = SplitPath(path);
      if (parts.size() > MaxDepth)
        return EIO;
      Node* node = &store->roots[root];
      for (const auto& p : parts) {
        Node* child = node->Child(p);
        if (!child) {
          node->children.push_back(std::make_unique<Node>());
          child = node->children.back().get();
          child->name = p;
        }
        node = child;
      }
      current = node;
    } else if (f.size() == 4 && f[0] == "V" && current) {
      std::u16string name;
      if (!Unescape(f[1], &name))
        return EIO;
      char* end = nullptr;
      // strtoul signals overflow through errno, so it has to be cleared first. An empty field
      // needs its own test, since there end points at the terminator just as it does after a good
      // number.
      errno = 0;
      unsigned long type = strtoul(f[2].c_str(), &end, 10);
      if (errno || !end || *end || f[2].empty() || type > 0xFFFFFFFFul)
        return EIO;
      Value v;
      v.type = (uint32_t)type;
      if (f[3] != "-") {
        if (f[3].size() % 2)
          return EIO;
        for (size_t i = 0; i < f[3].size(); i += 2) {
          int hi = HexDigitValue((unsigned char)f[3][i]), lo = HexDigitValue((unsigned char)f[3][i + 1]);
          if (hi < 0 || lo < 0)
            return EIO;
          v.data.push_back((uint8_t)(hi * 16 + lo));
        }
      }
      // Names that differ in case count as duplicates too. Refusing them keeps each name unique in
      // its key, which FindValue and DeleteValue rely on, as they stop at the first match.
      if (current->FindValue(name))
        return EIO;
      current->values.emplace_back(name, std::move(v));
    } else {
      return EIO;
    }
  }
  return 0;
}

// Writes the node, its values and then its subtrees, so V records follow their own key and a
// parent comes before its children. A root has an empty path and is written as "K HKCU -". path is
// shared by the whole recursion and is the same on return as on entry.
void WriteNode(std::string* out, int root, const Node& node, std::vector<std::u16string>* path) {
  *out += "K ";
  *out += RootNames[root];
  *out += ' ';
  *out += Escape(JoinPath(*path));
  *out += '\n';
  for (const auto& [name, v] : node.values) {
    *out += "V " + Escape(name) + ' ' + std::to_string(v.type) + ' ';
    if (v.data.empty())
      *out += '-';
    for (uint8_t b : v.data) {
      *out += Hex[b >> 4];
      *out += Hex[b & 15];
    }
    *out += '\n';
  }
  for (const auto& c : node.children) {
    path->push_back(c->name);
    WriteNode(out, root, *c, path);
    path->pop_back();
  }
}

// Writes the whole store, replacing the file (platform/kernel/ReplaceFile.h).
int Save(const std::string& file, const Store& store) {
  std::string text = std::string(Header) + "\n";
  for (int r = 0; r < 5; r++) {
    const Node& root = store.roots[r];
    if (root.values.empty() && root.children.empty())
      continue;
    std::vector<std::u16string> path;
    WriteNode(&text, r, root, &path);
  }
  if (!MakeFolders(file))
    return errno;
  return WriteFileReplacing(file, text.data(), text.size(), 0600);
}

// Serialises access within the process; the lock file serialises processes.
std::mutex& ProcessLock() {
  static std::mutex m;
  return m;
}

// Holds the lock for the lifetime of the object. The store file itself can't carry it: saving puts
// a new file in its place, and a waiting process would then lock the old one.
class FileLock {
public:
  FileLock(const std::string& file, bool exclusive) {
    if (exclusive && !MakeFolders(file)) {
      m_error = errno;
      return;
    }
    std::string lock = file + ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock beyond the close in the destructor.
    m_fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
      // Readers of a store in a folder they cannot write still read it.
      if (!exclusive)
        return;
      m_error = errno;
      return;
    }
    while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        m_error = errno;
        break;
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0)
      close(m_fd);
  }
  int Error() const { return m_error; }

private:
  int m_fd = -1;
  int m_error = 0;
};

// Follows parts from node; with no parts the answer is node itself. Without create, null means
// that some component is missing; with create, missing ones are added in the spelling given and
// the result is never null.
Node* Walk(Node* node, const std::vector<std::u16string>& parts, bool create) {
  for (const auto& p : parts) {
    Node* child = node->Child(p);
    if (!child) {
      if (!create)
        return nullptr;
      node->children.push_back(std::make_unique<Node>());
      child = node->children.back().get();
      child->name = p;
    }
    node = child;
  }
  return node;
}

// Runs fn over the root's tree. A change (fn answering true in *changed) is
// saved under the exclusive lock.
template <typename Fn>
int WithStore(Root root, bool write, Fn fn) {
  // The mutex is taken before the file lock and both are held until after Save, so load, change
  // and save form one step. The mutex isn't recursive: fn must not call functions that come back
  // here, such as GetValue.
  std::lock_guard<std::mutex> guard(ProcessLock());
  std::string file = StoreFile(root);
  FileLock lock(file, write);
  if (lock.Error())
    return lock.Error();
  Store store;
  int rc = Load(file, &store);
  if (rc)
    return rc;
  bool changed = false;
  // fn works on a copy in memory that ends with this call, so pointers into the tree must not be
  // kept. If it returns an error, whatever it altered is dropped unsaved.
  rc = fn(store.roots[(int)root], &changed);
  if (rc || !changed)
    return rc;
  return Save(file, store);
}

}  // namespace

std::string InstallFolder() { return InstallFolderOf(); }

int GetText(const Key* key, const std::u16string& name, std::string* utf8) {
  Value value;
  if (int error = GetValue(key, name, &value))
    return error;
  if (value.type != TypeSz && value.type != TypeExpandSz)
    return EINVAL;
  std::u16string text;
  // Bytes are paired low byte first, so 41 00 is 'A'. The i + 1 test leaves out an odd last byte,
  // and data without a NUL is read to its end.
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    char16_t c = char16_t(value.data[i] | (value.data[i + 1] << 8));
    if (!c)
      break;
    text += c;
  }
  *utf8 = ToUtf8(text);
  return 0;
}

std::string StoreFile(Root root) {
  if (root == Root::CurrentUser) {
    // The variable names the file itself, not a folder; set but empty counts as unset, here and
    // below.
    if (const char* f = getenv("MORVANE_REGISTRY_USER"); f && *f)
      return f;
    std::string base;
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x)
      base = x;
    else if (const char* h = getenv("HOME"); h && *h)
      base = std::string(h) + "/.config";
    else
      base = "/tmp";
    return base + "/morvane/registry.dat";
  }
  if (const char* f = getenv("MORVANE_REGISTRY_MACHINE"); f && *f)
    return f;
  return InstallFolderOf() + "/etc/registry.dat";
}

// The new Key keeps the root and the normalised path, not a pointer to a node, so later calls look
// the node up afresh in a newly loaded tree.
int OpenKey(Root root, const std::u16string& path, bool create, Key** out) {
  if (!out)
    return EINVAL;
  *out = nullptr;
  std::vector<std::u16string> parts = SplitPath(path);
  if (parts.size() > MaxDepth)
    return EINVAL;
  int rc = WithStore(root, create, [&](Node& tree, bool* changed) {
    // Looks first without creating, so that opening an existing key leaves changed false and the
    // file isn't rewritten.
    Node* existing = Walk(&tree, parts, false);
    if (existing)
      return 0;
    if (!create)
      return ENOENT;
    Walk(&tree, parts, true);
    *changed = true;
    return 0;
  });
  if (rc)
    return rc;
  *out = new Key(root, JoinPath(parts));
  return 0;
}

int OpenSubKey(const Key* parent, const std::u16string& path, bool create, Key** out) {
  if (!parent || !out)
    return EINVAL;
  // For a parent that is a root the joined text starts with '\', which SplitPath drops. The depth
  // limit applies to the whole path, not just to the part given here.
  return OpenKey(parent->m_root, parent->m_path + u"\\" + path, create, out);
}

void CloseKey(Key* key) { delete key; }

int DeleteKey(Root root, const std::u16string& path) {
  std::vector<std::u16string> parts = SplitPath(path);
  if (parts.empty())
    return EINVAL;  // a root cannot be deleted
  std::u16string last = parts.back();
  parts.pop_back();
  return WithStore(root, true, [&](Node& tree, bool* changed) {
    Node* parent = Walk(&tree, parts, false);
    if (!parent)
      return ENOENT;
    for (size_t i = 0; i < parent->children.size(); i++) {
      if (!SameName(parent->children[i]->name, last))
        continue;
      if (!parent->children[i]->children.empty())
        return ENOTEMPTY;
      parent->children.erase(parent->children.begin() + i);
      *changed = true;
      return 0;
    }
    return ENOENT;
  });
}

int SetValue(const Key* key, const std::u16string& name, const Value& value) {
  if (!key)
    return EINVAL;
  return WithStore(key->GetRoot(), true, [&](Node& tree, bool* changed) {
    // A key deleted since it was opened isn't created again: the lookup without create gives
    // ENOENT.
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    // Replacing keeps the name's first spelling and its place in the order; a new name goes to the
    // end.
    if (Value* v = node->FindValue(name))
      *v = value;
    else
      node->values.emplace_back(name, value);
    *changed = true;
    return 0;
  });
}

int GetValue(const Key* key, const std::u16string& name, Value* out) {
  if (!key || !out)
    return EINVAL;
  return WithStore(key->GetRoot(), false, [&](Node& tree, bool*) {
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    Value* v = node->FindValue(name);
    if (!v)
      return ENOENT;
    *out = *v;
    return 0;
  });
}

int DeleteValue(const Key* key, const std::u16string& name) {
  if (!key)
    return EINVAL;
  return WithStore(key->GetRoot(), true, [&](Node& tree, bool* changed) {
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    for (size_t i = 0; i < node->values.size(); i++) {
      if (SameName(node->values[i].first, name)) {
        node->values.erase(node->values.begin() + i);
        *changed = true;
        return 0;
      }
    }
    return ENOENT;
  });
}

int QuerySubKeyCount(const Key* key, uint32_t* count) {
  if (!key || !count)
    return EINVAL;
  return WithStore(key->GetRoot(), false, [&](Node& tree, bool*) {
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    *count = (uint32_t)node->children.size();
    return 0;
  });
}

// Each call reads the store anew, so an index means the position at that moment. With subkeys a, b
// and c, deleting a after reading index 0 makes index 1 answer c, and b is passed over.
int EnumSubKey(const Key* key, uint32_t index, std::u16string* name) {
  if (!key || !name)
    return EINVAL;
  return WithStore(key->GetRoot(), false, [&](Node& tree, bool*) {
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    if (index >= node->children.size())
      return ENODATA;
    *name = node->children[index]->name;
    return 0;
  });
}

// Name and data are copied from the same load, so they belong together even while other processes
// write.
int EnumValue(const Key* key, uint32_t index, std::u16string* name, Value* value) {
  if (!key || !name || !value)
    return EINVAL;
  return WithStore(key->GetRoot(), false, [&](Node& tree, bool*) {
    Node* node = Walk(&tree, SplitPath(key->GetPath()), false);
    if (!node)
      return ENOENT;
    if (index >= node->values.size())
      return ENODATA;
    *name = node->values[index].first;
    *value = node->values[index].second;
    return 0;
  });
}

}  // namespace plat::reg
