// File search: a folder's entries are read whole, sorted, filtered and
// appended; subfolders are remembered from the same read and searched after
// the folder's own entries. Locally one readdir pass per folder serves both
// the matching and the recursion; entry types come from the directory entry
// itself (lstat only when the file system does not say), so a search costs
// little more than the walk.
#include "system/DT_FindFiles.h"

#include <algorithm>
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

struct Entry {
  String name;
  bool isDir;
};

inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
  return CharFold(c);
}

// CompareNoCase's order, then the exact names; ASCII is folded in line since
// sorting a folder compares names n log n times.
bool ByNameNoCase(const Entry& a, const Entry& b) {
  const char16_t* p = a.name.GetWChars();
  const char16_t* q = b.name.GetWChars();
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
  return a.name.Compare(b.name) < 0;
}

void AppendText(VarArray& results, const String& text) { results.Append(String()).SetStringW(text); }

bool IsDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// `folder` is absolute and ends with "/".
void SearchLocal(const String& filter, const String& folder, bool recurse, VarArray& results) {
  std::vector<Entry> entries;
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
      entries.push_back(Entry{String::FromUtf8(d->d_name), isDir});
    }
    closedir(dir);
  }
  std::sort(entries.begin(), entries.end(), ByNameNoCase);
  for (const Entry& e : entries)
    if (MatchWildcard(filter, e.name))
      AppendText(results, folder + e.name);
  if (!recurse)
    return;
  for (const Entry& e : entries)
    if (e.isDir)
      SearchLocal(filter, folder + e.name + u"/", recurse, results);
}

// One device search of pattern: its entries, sorted. False when the search
// failed with an error worth reporting (recorded), which skips the folder.
bool DeviceEntries(const String& pattern, std::vector<Entry>& entries) {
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
    String name(data.cFileName);
    if (name == u"." || name == u"..")
      continue;
    entries.push_back(Entry{name, (data.dwFileAttributes & RAPI_ATTRIBUTE_DIRECTORY) != 0});
  } while (next(find, &data));
  close(find);
  std::sort(entries.begin(), entries.end(), ByNameNoCase);
  return true;
}

// `folder` is empty or ends with a separator.
void SearchDevice(const String& filter, const String& folder, bool recurse, VarArray& results) {
  std::vector<Entry> matching;
  if (!DeviceEntries(folder + filter, matching))
    return;
  for (const Entry& e : matching)
    AppendText(results, folder + e.name);
  if (!recurse)
    return;
  // Every entry: "*" rather than "*.*", which the simulated device reads
  // literally (a name without a dot would be left out).
  std::vector<Entry> all;
  if (!DeviceEntries(folder + u"*", all))
    return;
  for (const Entry& e : all)
    if (e.isDir)
      SearchDevice(filter, folder + e.name + u"\\", recurse, results);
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
  if (onDevice) {
    if (!RapiConnect(nullptr, true))
      return;
    SearchDevice(pattern, dir, recurse, *out);
    return;
  }
  String full = Path::GetFullPath(Path(dir.IsEmpty() ? String(u".") : dir)).GetString();
  if (full.GetAt(full.Length() - 1) != u'/')
    full += u"/";
  SearchLocal(pattern, full, recurse, *out);
}
