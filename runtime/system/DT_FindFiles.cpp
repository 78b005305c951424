// File search: a folder's entries are read whole, sorted, filtered and
// appended; subfolders are remembered from the same read and searched after
// the folder's own entries. Locally one readdir pass per folder serves both
// the matching and the recursion; entry types come from the directory entry
// itself (lstat only when the file system does not say), so a search costs
// little more than the walk.
//
// A folder's names are held in one block of units (a Listing) rather than a
// string each: the only strings made are the results. Sorting compares an
// eight-byte key per name first (see SortKey) and the names themselves only
// when the keys are equal.
#include "system/DT_FindFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_Path.h"
#include "system/DT_Rapi.h"
#include "system/DT_SysError.h"
#include "system/DT_Wildcard.h"
#include "values/DT_Var.h"

namespace {

inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
  return CharFold(c);
}

// CompareNoCase's order, then the exact names.
bool LessNoCase(const char16_t* p, const char16_t* q) {
  const char16_t* a = p;
  const char16_t* b = q;
  for (;; ++p, ++q) {
    char16_t ca = *p, cb = *q;
    if (ca == cb) {
      if (!ca) break;
      continue;
    }
    ca = Fold(ca);
    cb = Fold(cb);
    if (ca != cb) return ca < cb;
  }
  for (; *a == *b; ++a, ++b)
    if (!*a) return false;
  return *a < *b;
}

// The first eight folded units of a name as one number whose order is
// LessNoCase's wherever two keys differ: a folded ASCII unit is its own
// byte, the end of the name is 0 (below every unit), and a folded unit
// above ASCII is 0xFF with every byte after it 0xFF too (above every ASCII
// unit; two names that reach such a unit at the same place compare equal
// and are told apart by their names).
uint64_t SortKey(const char16_t* name) {
  uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i]; ++i) {
    char16_t f = Fold(name[i]);
    if (f >= 0x80) {
      key = (key << 8) | 0xFF;
      for (++i; i < 8; ++i) key = (key << 8) | 0xFF;
      return key;
    }
    key = (key << 8) | f;
  }
  return key << (8 * (8 - i));
}

// The names of the folders a search is in, one block for the whole search:
// a folder's names follow its parent's and are taken off again when the
// folder is done, so that a search allocates nothing per folder once the
// block has grown to the deepest path's needs.
struct NameStack {
  struct Item {
    uint64_t key;
    uint32_t at;
    uint32_t length;
    bool isDir;
  };
  std::vector<char16_t> units;  // each name followed by a zero
  std::vector<Item> items;
};

// One folder's entries on top of the stack, in entry order until Sort() puts
// them in name order. A name's address holds until the next Add.
class Listing {
public:
  explicit Listing(NameStack& stack) : m_stack(stack), m_unitBase(stack.units.size()), m_itemBase(stack.items.size()) {}
  ~Listing() {
    m_stack.units.resize(m_unitBase);
    m_stack.items.resize(m_itemBase);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  void Add(const char16_t* name, size_t length, bool isDir) {
    size_t at = m_stack.units.size();
    m_stack.units.insert(m_stack.units.end(), name, name + length);
    m_stack.units.push_back(0);
    m_stack.items.push_back(NameStack::Item{SortKey(name), uint32_t(at), uint32_t(length), isDir});
  }
  // A name as readdir gives it, in UTF-8: ASCII is widened (and its key
  // made) in one pass; anything else is decoded as a whole.
  void AddUtf8(const char* name, bool isDir) {
    std::vector<char16_t>& units = m_stack.units;
    size_t at = units.size();
    size_t length = 0;
    uint64_t key = 0;
    for (;; ++length) {
      unsigned char c = static_cast<unsigned char>(name[length]);
      if (c == 0 || c >= 0x80) break;
      units.push_back(c);
      if (length < 8) key = (key << 8) | ((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    if (name[length] != 0) {
      units.resize(at);
      String wide = String::FromUtf8(name);
      Add(wide.GetWChars(), size_t(wide.Length()), isDir);
      return;
    }
    units.push_back(0);
    if (length < 8) key <<= 8 * (8 - length);
    m_stack.items.push_back(NameStack::Item{key, uint32_t(at), uint32_t(length), isDir});
  }
  void Sort() {
    const char16_t* units = m_stack.units.data();
    std::sort(m_stack.items.begin() + ptrdiff_t(m_itemBase), m_stack.items.end(),
              [units](const NameStack::Item& a, const NameStack::Item& b) {
                if (a.key != b.key) return a.key < b.key;
                return LessNoCase(units + a.at, units + b.at);
              });
  }
  size_t Count() const { return m_stack.items.size() - m_itemBase; }
  const char16_t* Name(size_t i) const { return m_stack.units.data() + Item(i).at; }
  int Length(size_t i) const { return int(Item(i).length); }
  bool IsDir(size_t i) const { return Item(i).isDir; }

private:
  const NameStack::Item& Item(size_t i) const { return m_stack.items[m_itemBase + i]; }

  NameStack& m_stack;
  size_t m_unitBase;
  size_t m_itemBase;
};

// The folder's text followed by the name, made in one block.
String Joined(const String& folder, const char16_t* name, int length) {
  String path;
  char16_t* units = path.GetWriteBuffer(folder.Length() + length);
  std::memcpy(units, folder.GetWChars(), size_t(folder.Length()) * sizeof(char16_t));
  std::memcpy(units + folder.Length(), name, size_t(length) * sizeof(char16_t));
  path.SetWrittenLength(folder.Length() + length);
  return path;
}

// The paths found, in order; they join the caller's array in one step, so
// that the array grows once.
using Found = std::vector<String>;

bool IsDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// `folder` is absolute and ends with "/".
void SearchLocal(const String& filter, const String& folder, bool recurse, NameStack& names, Found& results) {
  Listing entries(names);
  StringA folderBytes = folder.ToUtf8();
  if (DIR* dir = opendir(folderBytes.GetChars())) {
    while (dirent* d = readdir(dir)) {
      if (IsDotEntry(d->d_name))
        continue;
      bool isDir = d->d_type == DT_DIR;
      if (d->d_type == DT_UNKNOWN) {
        struct stat st;
        std::string full = std::string(folderBytes.GetChars()) + d->d_name;
        isDir = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      entries.AddUtf8(d->d_name, isDir);
    }
    closedir(dir);
  }
  entries.Sort();
  const char16_t* pattern = filter.GetWChars();
  int patternLength = filter.Length();
  for (size_t i = 0; i < entries.Count(); ++i)
    if (MatchWildcard(pattern, patternLength, entries.Name(i), entries.Length(i)))
      results.push_back(Joined(folder, entries.Name(i), entries.Length(i)));
  if (!recurse)
    return;
  for (size_t i = 0; i < entries.Count(); ++i)
    if (entries.IsDir(i))
      SearchLocal(filter, Joined(folder, entries.Name(i), entries.Length(i)) + u"/", recurse, names, results);
}

// One device search of pattern: its entries, sorted. False when the search
// failed with an error worth reporting (recorded), which skips the folder.
bool DeviceEntries(const String& pattern, Listing& entries) {
  auto first = RAPI_CALL(CeFindFirstFile);
  auto next = RAPI_CALL(CeFindNextFile);
  auto close = RAPI_CALL(CeFindClose);
  auto lastError = RAPI_CALL(CeGetLastError);
  if (!first || !next || !close || !lastError)
    return false;
  RAPI_FIND_DATA data{};
  RAPI_HANDLE find = first(pattern.GetWChars(), &data);
  uint32_t code = lastError();
  if (code != SYSERR_SUCCESS && code != SYSERR_FILE_NOT_FOUND && code != SYSERR_NO_MORE_FILES) {
    if (find != RAPI_INVALID_HANDLE)
      close(find);
    ReportErrorCode(u"FindFirstFile", code);
    return false;
  }
  if (find == RAPI_INVALID_HANDLE)
    return true;
  do {
    data.cFileName[259] = 0;
    const char16_t* name = data.cFileName;
    if (name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2])))
      continue;
    size_t length = 0;
    while (name[length]) ++length;
    entries.Add(name, length, (data.dwFileAttributes & RAPI_ATTRIBUTE_DIRECTORY) != 0);
  } while (next(find, &data));
  close(find);
  entries.Sort();
  return true;
}

// `folder` is empty or ends with a separator.
void SearchDevice(const String& filter, const String& folder, bool recurse, NameStack& names, Found& results) {
  Listing matching(names);
  if (!DeviceEntries(folder + filter, matching))
    return;
  for (size_t i = 0; i < matching.Count(); ++i)
    results.push_back(Joined(folder, matching.Name(i), matching.Length(i)));
  if (!recurse)
    return;
  // Every entry: "*" rather than "*.*", which the simulated device reads
  // literally (a name without a dot would be left out).
  Listing all(names);
  if (!DeviceEntries(folder + u"*", all))
    return;
  for (size_t i = 0; i < all.Count(); ++i)
    if (all.IsDir(i))
      SearchDevice(filter, Joined(folder, all.Name(i), all.Length(i)) + u"\\", recurse, names, results);
}

}  // namespace

void FindFiles(const String& filter, const String& folder, bool recurse, Var& results, bool onDevice) {
  if (!results.AsArray())
    results.SetArrayCopy(nullptr);
  Ref<VarArray> out = results.AsArray();
  String dir = folder;
  if (!dir.IsEmpty() && !IsDirSep(dir.GetAt(dir.Length() - 1)))
    dir += onDevice ? u"\\" : u"/";
  // A folder part of the filter is searched below the folder.
  String pattern = filter;
  for (int i = pattern.Length(); i-- > 0;) {
    if (IsDirSep(pattern.GetAt(i))) {
      dir += pattern.Left(i + 1);
      pattern = pattern.Mid(i + 1);
      break;
    }
  }
  Found found;
  NameStack names;
  if (onDevice) {
    if (!RapiConnect(nullptr, true))
      return;
    SearchDevice(pattern, dir, recurse, names, found);
  } else {
    String full = Path::GetFullPath(Path(dir.IsEmpty() ? String(u".") : dir)).GetString();
    if (full.GetAt(full.Length() - 1) != u'/')
      full += u"/";
    SearchLocal(pattern, full, recurse, names, found);
  }
  out->Reserve(out->GetValueCount() + int32_t(found.size()));
  for (String& path : found)
    out->Append(String()).SetStringW(std::move(path));
}
