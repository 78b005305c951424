// Libraries loaded on first use: the entries that stand for their functions,
// and the loading and binding behind them.
//
// Each entry is a few instructions under the function's own name: it jumps
// through its slot once the slot is bound; before that it passes its record
// to a common path that saves the argument registers, binds the library
// (every slot of it, once, under a lock) and jumps on to the function with
// the registers as the caller left them. The entries are hidden: the
// libraries themselves, loaded later, never see them and bind among
// themselves as usual.
#include "platform/kernel/SharedLibrary.h"

#include "platform/kernel/SharedLibraryFunctions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

struct LibraryEntry {
  void* target;  // the function, once bound; read by the entry's first instruction
  const char* name;
  plat::SharedLibrary library;
};

extern "C" {

#define MRV_ENTRY_RECORD(lib, fn) \
  __attribute__((visibility("hidden"))) LibraryEntry mrv_entry_##fn = {nullptr, #fn, plat::SharedLibrary::lib};

// The entry itself: bound, a jump through the slot; not yet, the common path
// with the record in r11 (free for this use at a call under the ABI).
#define MRV_ENTRY_CODE(fn)                                         \
  asm(".text\n"                                                     \
      ".p2align 4\n"                                                \
      ".globl " #fn "\n"                                            \
      ".hidden " #fn "\n"                                           \
      ".type " #fn ", @function\n" #fn ":\n"                        \
      "  movq mrv_entry_" #fn "(%rip), %r11\n"                      \
      "  testq %r11, %r11\n"                                        \
      "  jz 1f\n"                                                   \
      "  jmp *%r11\n"                                               \
      "1:\n"                                                        \
      "  leaq mrv_entry_" #fn "(%rip), %r11\n"                      \
      "  jmp mrv_entry_bind\n"                                      \
      ".size " #fn ", .-" #fn "\n");

#define MRV_ENTRY_Cairo(fn) MRV_ENTRY_RECORD(Cairo, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_Pango(fn) MRV_ENTRY_RECORD(Pango, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_PangoCairo(fn) MRV_ENTRY_RECORD(PangoCairo, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_GdkPixbuf(fn) MRV_ENTRY_RECORD(GdkPixbuf, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_GObject(fn) MRV_ENTRY_RECORD(GObject, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_GLib(fn) MRV_ENTRY_RECORD(GLib, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_X11(fn) MRV_ENTRY_RECORD(X11, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_Xext(fn) MRV_ENTRY_RECORD(Xext, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_Sqlite(fn) MRV_ENTRY_RECORD(Sqlite, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_Odbc(fn) MRV_ENTRY_RECORD(Odbc, fn) MRV_ENTRY_CODE(fn)
#define MRV_ENTRY_Ffi(fn) MRV_ENTRY_RECORD(Ffi, fn) MRV_ENTRY_CODE(fn)

MRV_CAIRO_FUNCTIONS(MRV_ENTRY_Cairo)
MRV_PANGO_FUNCTIONS(MRV_ENTRY_Pango)
MRV_PANGOCAIRO_FUNCTIONS(MRV_ENTRY_PangoCairo)
MRV_GDKPIXBUF_FUNCTIONS(MRV_ENTRY_GdkPixbuf)
MRV_GOBJECT_FUNCTIONS(MRV_ENTRY_GObject)
MRV_GLIB_FUNCTIONS(MRV_ENTRY_GLib)
MRV_X11_FUNCTIONS(MRV_ENTRY_X11)
MRV_XEXT_FUNCTIONS(MRV_ENTRY_Xext)
MRV_SQLITE_FUNCTIONS(MRV_ENTRY_Sqlite)
MRV_ODBC_FUNCTIONS(MRV_ENTRY_Odbc)
MRV_FFI_FUNCTIONS(MRV_ENTRY_Ffi)

__attribute__((visibility("hidden"), used)) void* mrv_entry_bound(LibraryEntry* entry);

}  // extern "C"

// The common path of an entry not yet bound. On entry the stack is as the
// caller's call left it (8 past a 16-byte boundary): seven pushes and the
// vector registers' 128 bytes bring it to a boundary for the call. rax
// carries the count of vector arguments of a variadic call.
asm(".text\n"
    ".p2align 4\n"
    ".type mrv_entry_bind, @function\n"
    "mrv_entry_bind:\n"
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  pushq %rdx\n"
    "  pushq %rcx\n"
    "  pushq %r8\n"
    "  pushq %r9\n"
    "  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n"
    "  movdqu %xmm1, 16(%rsp)\n"
    "  movdqu %xmm2, 32(%rsp)\n"
    "  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n"
    "  movdqu %xmm5, 80(%rsp)\n"
    "  movdqu %xmm6, 96(%rsp)\n"
    "  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call mrv_entry_bound\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n"
    "  movdqu 16(%rsp), %xmm1\n"
    "  movdqu 32(%rsp), %xmm2\n"
    "  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n"
    "  movdqu 80(%rsp), %xmm5\n"
    "  movdqu 96(%rsp), %xmm6\n"
    "  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n"
    "  popq %r9\n"
    "  popq %r8\n"
    "  popq %rcx\n"
    "  popq %rdx\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  jmp *%r11\n"
    ".size mrv_entry_bind, .-mrv_entry_bind\n");

namespace plat {
namespace {

#define MRV_ENTRY_ADDRESS(fn) &mrv_entry_##fn,
LibraryEntry* const kCairo[] = {MRV_CAIRO_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kPango[] = {MRV_PANGO_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kPangoCairo[] = {MRV_PANGOCAIRO_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kGdkPixbuf[] = {MRV_GDKPIXBUF_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kGObject[] = {MRV_GOBJECT_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kGLib[] = {MRV_GLIB_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kX11[] = {MRV_X11_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kXext[] = {MRV_XEXT_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kSqlite[] = {MRV_SQLITE_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kOdbc[] = {MRV_ODBC_FUNCTIONS(MRV_ENTRY_ADDRESS)};
LibraryEntry* const kFfi[] = {MRV_FFI_FUNCTIONS(MRV_ENTRY_ADDRESS)};

struct LibraryInfo {
  const char* file;
  LibraryEntry* const* entries;
  size_t count;
};

template <size_t N>
constexpr LibraryInfo Info(const char* file, LibraryEntry* const (&entries)[N]) {
  return {file, entries, N};
}

const LibraryInfo kLibraries[] = {
    Info("libcairo.so.2", kCairo),
    Info("libpango-1.0.so.0", kPango),
    Info("libpangocairo-1.0.so.0", kPangoCairo),
    Info("libgdk_pixbuf-2.0.so.0", kGdkPixbuf),
    Info("libgobject-2.0.so.0", kGObject),
    Info("libglib-2.0.so.0", kGLib),
    Info("libX11.so.6", kX11),
    Info("libXext.so.6", kXext),
    Info("libsqlite3.so.0", kSqlite),
    Info("libodbc.so.2", kOdbc),
    Info("libffi.so.8", kFfi),
};
static_assert(sizeof(kLibraries) / sizeof(kLibraries[0]) == size_t(SharedLibrary::Count));

struct LoadState {
  std::atomic<void*> handle{nullptr};
  bool failed = false;
  std::string error;
};

std::mutex g_loadLock;
LoadState g_states[size_t(SharedLibrary::Count)];

const LibraryInfo& InfoOf(SharedLibrary library) { return kLibraries[size_t(library)]; }

}  // namespace

const char* SharedLibraryFile(SharedLibrary library) { return InfoOf(library).file; }

bool SharedLibraryLoaded(SharedLibrary library) {
  return g_states[size_t(library)].handle.load(std::memory_order_acquire) != nullptr;
}

bool LoadSharedLibrary(SharedLibrary library, std::string* error) {
  LoadState& state = g_states[size_t(library)];
  if (state.handle.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> hold(g_loadLock);
  if (state.handle.load(std::memory_order_relaxed)) return true;
  const LibraryInfo& info = InfoOf(library);
  if (!state.failed) {
    // Loaded local: only the entries and the libraries that need it bind to
    // it. Bound lazily: our entries are bound by dlsym below, each one
    // checked, and the functions the libraries call among themselves are
    // bound when first called (those built to bind at load still do), not
    // the hundreds of the X and font libraries a headless run never calls.
    void* handle = dlopen(info.file, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      state.error = std::string(info.file) + " cannot be loaded: " + (why ? why : "not found");
    } else {
      for (size_t i = 0; i < info.count && state.error.empty(); ++i) {
        void* target = dlsym(handle, info.entries[i]->name);
        if (!target) state.error = std::string(info.file) + " has no function " + info.entries[i]->name;
        else __atomic_store_n(&info.entries[i]->target, target, __ATOMIC_RELEASE);
      }
      if (state.error.empty()) state.handle.store(handle, std::memory_order_release);
      else dlclose(handle);
    }
    state.failed = !state.error.empty();
  }
  if (state.failed && error) *error = state.error;
  return !state.failed;
}

void* SharedLibraryData(SharedLibrary library, const char* name, std::string* error) {
  if (!LoadSharedLibrary(library, error)) return nullptr;
  void* data = dlsym(g_states[size_t(library)].handle.load(std::memory_order_acquire), name);
  if (!data && error) *error = std::string(InfoOf(library).file) + " has no " + name;
  return data;
}

void ForEachSharedLibraryFunction(SharedLibrary library, void (*visit)(const char* name, void* context),
                                  void* context) {
  const LibraryInfo& info = InfoOf(library);
  for (size_t i = 0; i < info.count; ++i) visit(info.entries[i]->name, context);
}

}  // namespace plat

extern "C" void* mrv_entry_bound(LibraryEntry* entry) {
  std::string error;
  if (!plat::LoadSharedLibrary(entry->library, &error)) {
    // A function of a library that is not there was called by a path that
    // did not ask for the library first: it has no way to answer, so say
    // what is missing and end, rather than jump nowhere.
    std::string line = "morvane: " + error + " (needed by " + entry->name + ")\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    _exit(127);
  }
  return __atomic_load_n(&entry->target, __ATOMIC_ACQUIRE);
}
