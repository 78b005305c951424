// Run-time binding of library functions over dlopen/dlsym.
#include "system/DT_Library.h"

#include <dlfcn.h>
#include <unistd.h>
#include <mutex>
#include <string>
#include <vector>

#include "core/DT_Status.h"

namespace {

// The driver libraries whose handle is kept after the first successful bind.
struct TableEntry {
  const char16_t* name;
  // Null until a function has been found in the library; read and written under g_lock.
  void* handle;
};
TableEntry g_table[] = {
    {u"ScnAPI32.dll", nullptr}, {u"coredll.dll", nullptr}, {u"Msr3000.dll", nullptr},
    {u"ScanApi.dll", nullptr},  {u"uxtheme.dll", nullptr}, {u"itcscan.dll", nullptr},
};

std::mutex g_lock;  // guards the table and the load counts
// One pair per library name, compared without case; entries are not removed, so the counts cover
// the whole process.
std::vector<std::pair<String, int>> g_loads;

// The caller must hold g_lock.
void CountLoad(const char16_t* library) {
  for (auto& [name, count] : g_loads) {
    if (name.EqualsNoCase(library)) {
      count++;
      return;
    }
  }
  g_loads.emplace_back(String(library), 1);
}

// The length test keeps a bare ".dll" out, which would leave an empty stem to map.
bool EndsWithDll(const String& name) {
  int n = name.Length();
  return n > 4 && name.Right(4).EqualsNoCase(u".dll");
}

String ExeFolder() {
  char buf[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return String();
  buf[n] = 0;
  std::string exe(buf);
  return String::FromUtf8(exe.substr(0, exe.rfind('/') + 1).c_str());
}

}  // namespace

// Loads by the mapped names, in order. A bare name is looked for beside the
// executable first, then where the system loader looks. On failure the
// loader's message for the first mapped name is kept.
void* OpenSharedLibrary(const String& library, String* error) {
  std::vector<String> candidates;
  if (EndsWithDll(library)) {
    // "drivers\ScanApi.dll" has its last separator at 7, which gives dir "drivers/" and base
    // "ScanApi", so "drivers/libScanApi.so" is tried before "drivers/ScanApi.so". Without a
    // separator slash stays -1, dir is empty and base is the whole stem.
    String stem = library.Left(library.Length() - 4);
    int slash = -1;
    for (int i = 0; i < stem.Length(); i++)
      if (stem.GetAt(i) == u'/' || stem.GetAt(i) == u'\\')
        slash = i;
    String dir = stem.Left(slash + 1);
    dir.ReplaceChar(u'\\', u'/');
    String base = stem.Mid(slash + 1);
    candidates.push_back(dir + u"lib" + base + u".so");
    candidates.push_back(dir + base + u".so");
  } else {
    candidates.push_back(library);
  }
  String exeDir = ExeFolder();
  String firstError;
  for (const String& c : candidates) {
    bool bare = !c.FindChar(u'/');
    if (bare && !exeDir.IsEmpty()) {
      StringA local = (exeDir + c).ToUtf8();
      if (void* h = dlopen(local.GetChars(), RTLD_NOW | RTLD_LOCAL))
        return h;
    }
    StringA utf8 = c.ToUtf8();
    if (void* h = dlopen(utf8.GetChars(), RTLD_NOW | RTLD_LOCAL))
      return h;
    // dlerror describes the latest failure and clears it, so it is read before the next candidate
    // is tried.
    const char* reason = dlerror();
    if (firstError.IsEmpty() && reason)
      firstError = String::FromUtf8(reason);
  }
  if (error)
    *error = firstError;
  return nullptr;
}

void* LoadDllFunction(const char16_t* library, const char16_t* function) {
  Status::ClearError(true);
  if (!library || !function)
    return nullptr;

  TableEntry* entry = nullptr;
  void* handle = nullptr;
  {
    // The lock covers only the table lookup and is released before loading, so a slow library does
    // not hold up other threads. Two threads may therefore both load the same library on first
    // use.
    std::lock_guard<std::mutex> guard(g_lock);
    for (TableEntry& e : g_table) {
      if (CompareNoCase(e.name, library) == 0) {
        entry = &e;
        handle = e.handle;
      }
    }
  }
  if (!handle) {
    handle = OpenSharedLibrary(String(library), nullptr);
    if (!handle) {
      DT_SET_ERROR(DT_ERR_NO_DLL, {u"dll", library}, {u"func", function});
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    CountLoad(library);
  }
  // Symbols are 8-bit: the low byte of each unit.
  StringA symbol(function);
  // A null address is taken to mean that the symbol is missing.
  void* address = dlsym(handle, symbol.GetChars());
  if (!address) {
    DT_SET_ERROR(DT_ERR_NO_DLL_FUNC, {u"dll", library}, {u"func", function});
    return nullptr;
  }
  // The handle is kept only once a symbol was found, so a request for a function the library lacks
  // leaves the entry as it was. When two threads get here, the first handle stored stays.
  if (entry) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!entry->handle)
      entry->handle = handle;
  }
  return address;
}

void ReportMissingDllFunction(const char16_t* library, const char16_t* function) {
  DT_SET_ERROR(DT_ERR_NO_DLL_FUNC, {u"dll", library}, {u"func", function});
}

void TermWin32Helpers() {}

// Requests served from a handle in the table are not counted; a library that was not loaded
// answers 0.
int GetDllLoadCount(const char16_t* library) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& [name, count] : g_loads)
    if (name.EqualsNoCase(library))
      return count;
  return 0;
}
