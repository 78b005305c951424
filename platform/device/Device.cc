// The simulated device behind the remote API (see Rapi.h).
//
// Confinement: every device path is resolved below the device folder by the
// kernel (openat2 with RESOLVE_IN_ROOT), so neither ".." nor a link inside the
// device can reach a file outside it. Operations on a name (create a folder,
// delete, read attributes) open the parent folder that way and act on the
// last component relative to it.
//
// Connection: CeRapiInit succeeds while the folder exists. CeRapiInitEx always
// succeeds: it hands out an event that is set, with the result, when the
// folder exists, at once or on the first check that finds it (every 500 ms;
// MORVANE_DEVICE_POLL_MS shortens the step for tests). CeRapiGetError turns
// non-zero once an initialised connection has lost its folder.
#include "platform/device/Rapi.h"

#include "platform/kernel/Process.h"
#include "platform/registry/Registry.h"
#include "platform/ui/internal/Utf.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// --- Last error ------------------------------------------------------------------

thread_local uint32_t t_lastError = 0;

// Turns an errno into the system code that CeGetLastError reports. ELOOP, which openat2 gives for
// a refused magic link, counts as access denied (5) like EACCES. An errno without a case is kept
// in the low bits under 0x20000000, so it cannot be mistaken for one of the listed codes: EIO (5
// on Linux) becomes 0x20000005, not 5.
uint32_t CodeOf(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EXDEV: case ELOOP: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC: return 112;
    case ENOTEMPTY: return 145;
    case ENAMETOOLONG: return 206;
    case ENODEV: return 1167;
    default: return 0x20000000u | uint32_t(err);
  }
}

// Records the reason and answers 0, so a function with a truth result can end with "return
// Fail(errno)". Functions whose failure value is not 0 call it and then return their own value.
// The error is thread-local: it must be fetched on the thread that made the failing call.
int Fail(int err) {
  t_lastError = CodeOf(err);
  return 0;
}

// --- The device folder ---------------------------------------------------------------

std::string DeviceRoot() {
  // The variable wins even when it is set but empty; the empty root then means that no device is
  // configured, and the registry is not asked. Nothing is cached, so a changed setting takes
  // effect at the next call.
  if (const char* env = getenv("MORVANE_DEVICE_ROOT"))
    return env;
  plat::reg::Key* key = nullptr;
  if (plat::reg::OpenKey(plat::reg::Root::LocalMachine, u"Software\\Kelvarn Software\\Morvane", false, &key) != 0)
    return std::string();
  plat::reg::Value value;
  std::string root;
  if (plat::reg::GetValue(key, u"DeviceRoot", &value) == 0 && value.type == plat::reg::TypeSz) {
    // The value's data is raw bytes holding UTF-16. Dividing by 2 drops an odd last byte, and the
    // loop below strips stored terminators, which would otherwise end up inside the path.
    std::u16string text(reinterpret_cast<const char16_t*>(value.data.data()), value.data.size() / 2);
    while (!text.empty() && text.back() == 0)
      text.pop_back();
    root = plat::ui::ToUtf8(text);
  }
  plat::reg::CloseKey(key);
  return root;
}

// Checked afresh on each call, so the device can come and go while the program runs. stat follows
// links, so a link to a folder counts as an attached device.
bool Attached() {
  std::string root = DeviceRoot();
  struct stat st;
  return !root.empty() && stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t PollMs() {
  const char* env = getenv("MORVANE_DEVICE_POLL_MS");
  long ms = env ? strtol(env, nullptr, 10) : 0;
  // Accepts 1 to 59999. Unset, "0", "60000" or text without a leading number all give the default
  // of 500.
  return ms > 0 && ms < 60000 ? uint32_t(ms) : 500;
}

// A device path as a path relative to the device folder ("\a\b" -> "a/b").
std::string Relative(const char16_t* name) {
  std::string path = plat::ui::ToUtf8(name ? std::u16string_view(name) : std::u16string_view());
  for (char& c : path)
    if (c == '\\')
      c = '/';
  // Leading slashes go, so the result can also be appended to the root folder's path. A null name,
  // an empty one or "\" alone becomes ".", the device folder itself, since an empty path would not
  // open. Any ".." in the middle is left in place: confining it is the job of OpenInRoot.
  size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? std::string(".") : path.substr(start);
}

// Opens a path from Relative with the device folder as the root of the lookup. Answers a
// descriptor the caller must close, or -1 with errno set. A root that is unset or cannot be opened
// gives ENODEV, which callers report as 1167, so it stays distinct from a missing file inside the
// device (2).
int OpenInRoot(const std::string& relative, uint64_t flags, uint64_t mode) {
  std::string root = DeviceRoot();
  if (root.empty()) {
    errno = ENODEV;
    return -1;
  }
  int rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    errno = ENODEV;
    return -1;
  }
  struct open_how how = {};
  how.flags = flags | O_CLOEXEC;
  // openat2 rejects a non-zero mode with EINVAL unless a file may be created, so the mode is
  // passed only together with O_CREAT.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  int fd = int(syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
  // close may change errno, so the result of openat2 is kept across it; callers read errno right
  // after this returns -1.
  int err = errno;
  close(rootFd);
  errno = err;
  return fd;
}

// The parent folder of a device path, opened inside the device, and the last
// component. False when the path names the device folder itself.
bool OpenParent(const char16_t* name, int* dirFd, std::string* leaf) {
  // "\a\b\" becomes "a/b/", loses its trailing slash, and splits into parent "a" and leaf "b"; a
  // lone "x.txt" has parent ".". On true the caller owns *dirFd and must close it; on false
  // nothing is left open and errno tells why.
  std::string rel = Relative(name);
  while (rel.size() > 1 && rel.back() == '/')
    rel.pop_back();
  size_t slash = rel.rfind('/');
  std::string parent = slash == std::string::npos ? "." : rel.substr(0, slash);
  *leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  // The leaf is later used with plain *at calls, which do not confine the lookup. A ".." there
  // would step out of the parent folder, so it is refused here, as are "." and an empty leaf.
  if (leaf->empty() || *leaf == "." || *leaf == "..") {
    errno = EINVAL;
    return false;
  }
  *dirFd = OpenInRoot(parent, O_PATH | O_DIRECTORY, 0);
  return *dirFd >= 0;
}

// --- Times -------------------------------------------------------------------------------

constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601 to 1970 in 100 ns

// Counts 100 ns steps, so the last two digits of the nanoseconds are lost. One second after the
// start of 1970 gives kEpochDelta + 10000000, split into a low and a high 32-bit half.
RAPI_FILETIME ToFileTime(const struct timespec& t) {
  uint64_t v = uint64_t(t.tv_sec) * 10000000ull + uint64_t(t.tv_nsec) / 100 + kEpochDelta;
  return RAPI_FILETIME{uint32_t(v), uint32_t(v >> 32)};
}

// The inverse of ToFileTime: the quotient by 10000000 is whole seconds, and the remainder is in
// 100 ns steps, so a remainder of 5 becomes 500 ns.
struct timespec FromFileTime(const RAPI_FILETIME& f) {
  uint64_t v = (uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) - kEpochDelta;
  struct timespec t;
  t.tv_sec = time_t(v / 10000000ull);
  t.tv_nsec = long(v % 10000000ull) * 100;
  return t;
}

// Fills the record for one entry of the open folder. If the entry cannot be examined, for instance
// because it vanished after being listed, the name is still filled in and the other fields stay 0.
void FillFind(int dirFd, const char* entry, RAPI_FIND_DATA* data) {
  memset(data, 0, sizeof *data);
  struct stat st;
  // Links are not followed: a link is described by its own size and times and shows as a normal
  // file, even when it points to a folder. CeGetFileAttributes, by contrast, resolves the link.
  if (fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? RAPI_ATTRIBUTE_DIRECTORY : RAPI_ATTRIBUTE_NORMAL;
    // The creation time is filled from st_ctim, the time of the last status change, as in
    // CeGetFileTime.
    data->ftCreationTime = ToFileTime(st.st_ctim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    data->nFileSizeHigh = uint32_t(uint64_t(st.st_size) >> 32);
    data->nFileSizeLow = uint32_t(uint64_t(st.st_size));
    data->dwOID = uint32_t(st.st_ino);
  }
  std::u16string wide = plat::ui::FromUtf8(entry);
  // At most 259 units are copied into the 260 of cFileName; the memset above has already supplied
  // the terminating 0.
  size_t n = wide.size() < 259 ? wide.size() : 259;
  memcpy(data->cFileName, wide.data(), n * sizeof(char16_t));
}

// "*" and "?" against one name.
bool Matches(const char* pattern, const char* name) {
  // The end of the pattern matches only the end of the name, so the whole name must fit, not just
  // its start.
  if (*pattern == 0)
    return *name == 0;
  // A "*" first stands for nothing, then takes one more character at a time. For "*.txt" against
  // "a.txt", ".txt" fails at "a", the star takes the "a", and the rest matches. The comparison
  // works on UTF-8 bytes and is case-sensitive.
  if (*pattern == '*')
    return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
  if (*name == 0)
    return false;
  return (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

// One running search. The position of the directory stream is the only progress kept, so each
// NextMatch continues where the last one stopped.
struct FindState {
  DIR* dir = nullptr;
  std::string pattern;
};
// Guards g_finds and the searches in it. The list owns its FindState objects through raw pointers;
// CeFindClose is what frees them.
std::mutex g_findLock;
std::vector<std::pair<RAPI_HANDLE, FindState*>> g_finds;  // handles are dup'ed descriptors

// Moves on to the next entry that fits the pattern, in the order readdir delivers them, which is
// not sorted. False means the listing has ended, and data is then untouched.
bool NextMatch(FindState* state, RAPI_FIND_DATA* data) {
  while (struct dirent* e = readdir(state->dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
      continue;
    if (!Matches(state->pattern.c_str(), e->d_name))
      continue;
    FillFind(dirfd(state->dir), e->d_name, data);
    return true;
  }
  return false;
}

// --- Connection --------------------------------------------------------------------------

struct Connection {
  // Guards the other members. The watcher holds it except while it waits on stop, so whoever joins
  // the watcher must not hold it.
  std::mutex lock;
  std::condition_variable stop;
  bool initialised = false;
  bool stopping = false;
  std::thread watcher;
  // The eventfd handed out by CeRapiInitEx, or -1. It belongs to the connection and is closed by
  // the next CeRapiInitEx or by CeRapiUninit.
  int event = -1;
};
Connection g_connection;

// Ends a running watcher and waits for it; without one it does nothing lasting. The caller must
// not hold the connection's lock, which is taken here and is not recursive.
void StopWatcher() {
  std::unique_lock<std::mutex> guard(g_connection.lock);
  g_connection.stopping = true;
  g_connection.stop.notify_all();
  // The thread is moved out under the lock and joined without it, because the watcher needs the
  // lock to wake from its wait and see the flag. Joining while holding it would deadlock.
  std::thread watcher = std::move(g_connection.watcher);
  guard.unlock();
  if (watcher.joinable())
    watcher.join();
  guard.lock();
  // Cleared only after the join; otherwise the old watcher could miss the request, and with the
  // flag left set the next watcher would quit at its first wait.
  g_connection.stopping = false;
}

}  // namespace

extern "C" {

RAPI_HRESULT CeRapiInit() {
  if (!Attached())
    return RAPI_E_FAIL;
  std::lock_guard<std::mutex> guard(g_connection.lock);
  g_connection.initialised = true;
  return 0;
}

// Returns 0 once the watcher is started, which says nothing about the device: the outcome comes
// through the event and hrRapiInit. The watcher writes through init later, so the record must stay
// alive until the event is set or CeRapiUninit has returned.
RAPI_HRESULT CeRapiInitEx(RAPIINIT* init) {
  if (!init || init->cbSize < sizeof(RAPIINIT))
    return int32_t(0x80070057u);  // invalid argument
  // The old watcher must be gone before its event is closed below, or it could write to a
  // descriptor number that has since been reused.
  StopWatcher();
  std::lock_guard<std::mutex> guard(g_connection.lock);
  if (g_connection.event >= 0)
    close(g_connection.event);
  g_connection.event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (g_connection.event < 0)
    return RAPI_E_FAIL;
  init->heRapiInit = g_connection.event;
  // Stays a failure until the watcher finds the folder. If the watcher is stopped first, this
  // value remains and the event is never set.
  init->hrRapiInit = RAPI_E_FAIL;
  int event = g_connection.event;
  g_connection.watcher = std::thread([init, event] {
    // CeRapiInitEx still holds the lock while it starts this thread, so the first check waits
    // until that call has finished with the connection.
    std::unique_lock<std::mutex> guard(g_connection.lock);
    for (;;) {
      if (Attached()) {
        // The result is stored before the event is written, so a caller woken by the event finds
        // it in place.
        init->hrRapiInit = 0;
        g_connection.initialised = true;
        uint64_t one = 1;
        (void)!write(event, &one, sizeof one);
        return;
      }
      // Waiting releases the lock. True means stopping was set and ends the thread; a timeout
      // gives false and leads to another check. The step is read again each round.
      if (g_connection.stop.wait_for(guard, std::chrono::milliseconds(PollMs()),
                                     [] { return g_connection.stopping; }))
        return;
    }
  });
  return 0;
}

// The watcher is stopped first, so it can neither set the event nor mark the connection
// initialised after this cleanup. Without a completed initialisation the answer is RAPI_E_FAIL,
// but a pending one is still cancelled.
RAPI_HRESULT CeRapiUninit() {
  StopWatcher();
  std::lock_guard<std::mutex> guard(g_connection.lock);
  if (g_connection.event >= 0)
    close(g_connection.event);
  g_connection.event = -1;
  bool was = g_connection.initialised;
  g_connection.initialised = false;
  return was ? 0 : RAPI_E_FAIL;
}

RAPI_HRESULT CeRapiGetError() {
  std::lock_guard<std::mutex> guard(g_connection.lock);
  // Without an initialised connection the answer is 0, even when the folder is absent. The flag is
  // not cleared here, so the error goes away again if the folder returns.
  return g_connection.initialised && !Attached() ? RAPI_E_NOT_CONNECTED : 0;
}

uint32_t CeGetLastError() { return t_lastError; }

// Opens or creates a file in the device. The share, security, flags and template arguments are
// ignored. Asking for neither read nor write access opens the file for reading.
RAPI_HANDLE CeCreateFile(const char16_t* name, uint32_t access, uint32_t, void*, uint32_t creation, uint32_t,
                         RAPI_HANDLE) {
  uint64_t flags = 0;
  bool read = access & RAPI_GENERIC_READ, write = access & RAPI_GENERIC_WRITE;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case RAPI_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case RAPI_CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case RAPI_OPEN_EXISTING: break;
    case RAPI_OPEN_ALWAYS: flags |= O_CREAT; break;
    // Without O_CREAT a missing file is not made: like RAPI_OPEN_EXISTING, this fails with code 2.
    case RAPI_TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: Fail(EINVAL); return RAPI_INVALID_HANDLE;
  }
  int fd = OpenInRoot(Relative(name), flags, 0644);
  if (fd < 0) {
    Fail(errno);
    return RAPI_INVALID_HANDLE;
  }
  struct stat st;
  // The kernel lets a folder be opened for reading, but this call serves files only, so a folder
  // is closed again and reported as access denied (5).
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    Fail(EACCES);
    return RAPI_INVALID_HANDLE;
  }
  t_lastError = 0;
  return fd;
}

int CeCloseHandle(RAPI_HANDLE handle) {
  if (handle < 0 || close(int(handle)) != 0)
    return Fail(EBADF);
  return 1;
}

// Makes one successful read at most, so fewer bytes than asked for may arrive. The end of the file
// is a success with *done at 0, not a failure.
int CeReadFile(RAPI_HANDLE file, void* buffer, uint32_t bytes, uint32_t* done, void*) {
  ssize_t n;
  do {
    n = read(int(file), buffer, bytes);
  } while (n < 0 && errno == EINTR);
  if (done)
    *done = n > 0 ? uint32_t(n) : 0;
  return n < 0 ? Fail(errno) : 1;
}

// Repeats short writes until all bytes are out, so success means the full count. On failure *done
// still tells how many bytes were written before it.
int CeWriteFile(RAPI_HANDLE file, const void* buffer, uint32_t bytes, uint32_t* done, void*) {
  const char* p = static_cast<const char*>(buffer);
  uint32_t total = 0;
  while (total < bytes) {
    ssize_t n = write(int(file), p + total, bytes - total);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      if (done)
        *done = total;
      return Fail(errno);
    }
    total += uint32_t(n);
  }
  if (done)
    *done = total;
  return 1;
}

uint32_t CeGetFileSize(RAPI_HANDLE file, uint32_t* high) {
  struct stat st;
  if (fstat(int(file), &st) != 0) {
    Fail(errno);
    return 0xFFFFFFFFu;
  }
  if (high)
    *high = uint32_t(uint64_t(st.st_size) >> 32);
  // 0xFFFFFFFF can also be the true low half of a size, so success clears the last error to let
  // the caller tell the two apart. A file of 5 GiB gives high 1 and low 0x40000000.
  t_lastError = 0;
  return uint32_t(uint64_t(st.st_size));
}

uint32_t CeSetFilePointer(RAPI_HANDLE file, int32_t low, int32_t* high, uint32_t method) {
  // With high given, the two halves form one signed 64-bit offset, and low is taken as unsigned so
  // that its top bit does not spread into the high half: high -1 and low -4 make -4. Without high,
  // low alone is signed, so -4 still moves backwards.
  int64_t offset = high ? (int64_t(*high) << 32) | uint32_t(low) : int64_t(low);
  // A method other than RAPI_FILE_CURRENT and RAPI_FILE_END counts from the beginning.
  int whence = method == RAPI_FILE_CURRENT ? SEEK_CUR : method == RAPI_FILE_END ? SEEK_END : SEEK_SET;
  off_t at = lseek(int(file), off_t(offset), whence);
  if (at < 0) {
    Fail(errno);
    return 0xFFFFFFFFu;
  }
  if (high)
    *high = int32_t(uint64_t(at) >> 32);
  // As in CeGetFileSize, a cleared last error marks 0xFFFFFFFF as a real position.
  t_lastError = 0;
  return uint32_t(uint64_t(at));
}

uint32_t CeGetFileAttributes(const char16_t* name) {
  // O_PATH only locates the file, so its attributes can be read even when its contents may not be.
  int fd = OpenInRoot(Relative(name), O_PATH, 0);
  if (fd < 0) {
    Fail(errno);
    return RAPI_INVALID_ATTRIBUTES;
  }
  struct stat st;
  int rc = fstat(fd, &st);
  close(fd);
  if (rc != 0) {
    Fail(errno);
    return RAPI_INVALID_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? RAPI_ATTRIBUTE_DIRECTORY : RAPI_ATTRIBUTE_NORMAL;
}

int CeGetFileTime(RAPI_HANDLE file, RAPI_FILETIME* created, RAPI_FILETIME* accessed, RAPI_FILETIME* written) {
  struct stat st;
  if (fstat(int(file), &st) != 0)
    return Fail(errno);
  if (created)
    *created = ToFileTime(st.st_ctim);
  if (accessed)
    *accessed = ToFileTime(st.st_atim);
  if (written)
    *written = ToFileTime(st.st_mtim);
  return 1;
}

// The creation time is accepted but ignored; only the access and write times are set.
int CeSetFileTime(RAPI_HANDLE file, const RAPI_FILETIME*, const RAPI_FILETIME* accessed,
                  const RAPI_FILETIME* written) {
  struct timespec times[2];
  // UTIME_OMIT makes futimens leave that time as it is, so a null argument changes nothing.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (accessed)
    times[0] = FromFileTime(*accessed);
  if (written)
    times[1] = FromFileTime(*written);
  return futimens(int(file), times) == 0 ? 1 : Fail(errno);
}

int CeCreateDirectory(const char16_t* name, void*) {
  int dir;
  std::string leaf;
  if (!OpenParent(name, &dir, &leaf))
    return Fail(errno);
  int rc = mkdirat(dir, leaf.c_str(), 0755);
  // The errno of the operation is saved because closing the parent folder may replace it; the
  // remove and delete calls do the same.
  int err = errno;
  close(dir);
  return rc == 0 ? 1 : Fail(err);
}

int CeRemoveDirectory(const char16_t* name) {
  int dir;
  std::string leaf;
  if (!OpenParent(name, &dir, &leaf))
    return Fail(errno);
  // AT_REMOVEDIR restricts this to empty folders: one with contents fails with 145, and a plain
  // file with 3.
  int rc = unlinkat(dir, leaf.c_str(), AT_REMOVEDIR);
  int err = errno;
  close(dir);
  return rc == 0 ? 1 : Fail(err);
}

// Acts on the name itself, so deleting a link removes the link and not its target.
int CeDeleteFile(const char16_t* name) {
  int dir;
  std::string leaf;
  if (!OpenParent(name, &dir, &leaf))
    return Fail(errno);
  int rc = unlinkat(dir, leaf.c_str(), 0);
  int err = errno;
  close(dir);
  // Linux answers EISDIR for a folder, which CodeOf has no case for; it is reported as access
  // denied (5) instead.
  return rc == 0 ? 1 : Fail(err == EISDIR ? EACCES : err);
}

// Only the last component is a pattern: "\Windows\*.exe" lists the folder "Windows" with "*.exe",
// while a "*" in an earlier component is taken literally. The first match is already in data on
// return, and CeFindNextFile goes on from there.
RAPI_HANDLE CeFindFirstFile(const char16_t* pattern, RAPI_FIND_DATA* data) {
  int dirFd;
  std::string leaf;
  if (!data || !OpenParent(pattern, &dirFd, &leaf)) {
    Fail(errno ? errno : EINVAL);
    return RAPI_INVALID_HANDLE;
  }
  // O_PATH descriptors cannot be read: open the folder for listing.
  int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(dirFd);
  // On success the stream takes over listFd, and closedir will close it. On failure it is still
  // ours, hence the separate close below, made after errno has been recorded.
  DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!dir) {
    Fail(errno);
    if (listFd >= 0)
      close(listFd);
    return RAPI_INVALID_HANDLE;
  }
  FindState* state = new FindState{dir, leaf};
  // A search without any match gets no handle, so everything is released here and the caller has
  // nothing to close.
  if (!NextMatch(state, data)) {
    closedir(dir);
    delete state;
    t_lastError = 18;  // no more files
    return RAPI_INVALID_HANDLE;
  }
  // The handle is a descriptor of its own, so it is unique while open.
  RAPI_HANDLE handle = fcntl(dirfd(dir), F_DUPFD_CLOEXEC, 3);
  std::lock_guard<std::mutex> guard(g_findLock);
  g_finds.emplace_back(handle, state);
  return handle;
}

int CeFindNextFile(RAPI_HANDLE find, RAPI_FIND_DATA* data) {
  // The lock is held while the folder is read, so another thread cannot close the search in the
  // middle of it.
  std::lock_guard<std::mutex> guard(g_findLock);
  for (auto& [handle, state] : g_finds) {
    if (handle == find) {
      if (NextMatch(state, data))
        return 1;
      // The end of the listing (18) does not end the search: its entry stays until CeFindClose.
      t_lastError = 18;
      return 0;
    }
  }
  return Fail(EBADF);
}

int CeFindClose(RAPI_HANDLE find) {
  std::lock_guard<std::mutex> guard(g_findLock);
  for (size_t i = 0; i < g_finds.size(); ++i) {
    if (g_finds[i].first == find) {
      // Two descriptors are open per search: closedir closes the stream's own, and the next line
      // closes the duplicate that served as the handle. CeCloseHandle would close only the
      // duplicate and leave the entry behind, so a search must end here.
      closedir(g_finds[i].second->dir);
      close(int(find));
      delete g_finds[i].second;
      g_finds.erase(g_finds.begin() + long(i));
      return 1;
    }
  }
  return Fail(EBADF);
}

namespace {

// The real path of a file of the device (relative to its folder), which must
// lie inside the device; empty with errno set otherwise.
std::string RealPathInside(const std::string& root, const std::string& rel) {
  // The descriptor is dropped at once; opening it only checks that the file exists when looked up
  // with the device folder as root. On failure errno from OpenInRoot is left for the caller.
  int fd = OpenInRoot(rel, O_PATH, 0);
  if (fd < 0)
    return std::string();
  close(fd);
  // realpath follows links from the machine's root, unlike the lookup above, so a link may lead
  // elsewhere here. The comparison below therefore judges the path that will really be used.
  char* real = realpath((root + "/" + rel).c_str(), nullptr);
  char* realRoot = realpath(root.c_str(), nullptr);
  size_t rootLength = realRoot ? strlen(realRoot) : 0;
  // The "/" after the prefix keeps out neighbours with a similar name: with the root "/data/dev"
  // (9 characters), "/data/device2/x" shares the prefix but has "i" at index 9. The device folder
  // itself is refused too.
  bool inside = real && realRoot && strncmp(real, realRoot, rootLength) == 0 && real[rootLength] == '/';
  std::string path = inside ? real : "";
  free(real);
  free(realRoot);
  if (!inside)
    errno = EACCES;
  return path;
}

}  // namespace

int CeCreateProcess(const char16_t* application, const char16_t* commandLine, void*, void*, int, uint32_t,
                    void*, const char16_t*, void*, RAPI_PROCESS_INFORMATION* info) {
  std::string root = DeviceRoot();
  if (root.empty() || !Attached())
    return Fail(ENODEV);
  // The program must lie inside the device: it is run by its real path,
  // which must still lie inside the device.
  std::string program = RealPathInside(root, Relative(application));
  if (program.empty())
    return Fail(errno);
  // As on the device, a program is a file named ".exe": files copied there
  // carry no mode, so it becomes runnable by its owner.
  struct stat st;
  // The ending is compared without regard to case, and a name that is just ".exe" does not count.
  // Only a regular file lacking the owner's execute bit is changed; its other mode bits are kept.
  if (program.size() > 4 && strcasecmp(program.c_str() + program.size() - 4, ".exe") == 0 &&
      stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IXUSR))
    chmod(program.c_str(), (st.st_mode & 07777) | S_IXUSR);
  plat::SpawnSpec spec;
  spec.program = program;
  std::string cmd = plat::ui::ToUtf8(commandLine ? std::u16string_view(commandLine) : std::u16string_view());
  spec.argv = plat::SplitCommandLine(cmd);
  // The first word of the command line stands for the program and is replaced by its real path. An
  // empty command line gets one entry, so that argv[0] exists.
  if (spec.argv.empty())
    spec.argv.push_back(spec.program);
  spec.argv[0] = spec.program;
  spec.dir = root;
  plat::ChildProcess child;
  if (!child.Start(spec))
    return Fail(errno);
  // Copied out because the detached thread below outlives child; it collects the exit status so
  // that no zombie process remains.
  int pid = child.Pid();
  // The caller receives a duplicate of the wait descriptor, independent of child, and closes it
  // with CeCloseHandle.
  RAPI_HANDLE process = fcntl(child.WaitFd(), F_DUPFD_CLOEXEC, 3);
  child.Release();
  // The device reaps its own processes.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  if (info) {
    info->hProcess = process;
    // There is no thread handle to give, so callers get the invalid one; the process id serves as
    // the thread id as well.
    info->hThread = RAPI_INVALID_HANDLE;
    info->dwProcessId = uint32_t(pid);
    info->dwThreadId = uint32_t(pid);
  }
  return 1;
}

int CeGetSpecialFolderPath(int folder, uint32_t size, char16_t* buffer) {
  const char16_t* path = folder == 2 ? u"\\Windows\\Start Menu\\Programs" : folder == 16 ? u"\\Windows\\Desktop" : nullptr;
  if (!path || !buffer) {
    Fail(EINVAL);
    return 0;
  }
  size_t n = std::char_traits<char16_t>::length(path);
  // The size must include the terminator: "\Windows\Desktop" has 16 characters, so 17 are needed,
  // while the answer is 16. A buffer too small is left unwritten.
  if (n + 1 > size) {
    Fail(ENAMETOOLONG);
    return 0;
  }
  memcpy(buffer, path, (n + 1) * sizeof(char16_t));
  return int(n);
}

int CeSHCreateShortcut(const char16_t* shortcut, const char16_t* target) {
  // An existing file of that name is overwritten. On failure CeCreateFile has already recorded the
  // reason.
  RAPI_HANDLE file = CeCreateFile(shortcut, RAPI_GENERIC_WRITE, 0, nullptr, RAPI_CREATE_ALWAYS, 0, -1);
  if (file < 0)
    return 0;
  std::string text = plat::ui::ToUtf8(target ? std::u16string_view(target) : std::u16string_view());
  // The length counts UTF-8 bytes, not UTF-16 characters: the target "\a.exe" is stored as
  // "6#\a.exe".
  text = std::to_string(text.size()) + "#" + text;
  uint32_t written = 0;
  int ok = CeWriteFile(file, text.data(), uint32_t(text.size()), &written, nullptr);
  CeCloseHandle(file);
  return ok;
}

}  // extern "C"

// --- Device library calls --------------------------------------------------------------

RAPI_HRESULT CeRapiInvoke(const char16_t* dll, const char16_t* function, uint32_t inputSize, uint8_t* input,
                          uint32_t* outputSize, uint8_t** output, void** stream, uint32_t) {
  // The input block is the call's to free, whatever happens.
  struct FreeInput {
    uint8_t* block;
    // Runs on each return, so the early failures below need no cleanup of their own. The block is
    // set to null just before the device function is called, because that function then frees it.
    ~FreeInput() { free(block); }
  } owned{input};
  // The outputs are cleared before anything can fail, so after an error the caller finds null and
  // 0 rather than stale values.
  if (outputSize)
    *outputSize = 0;
  if (output)
    *output = nullptr;
  if (stream)
    *stream = nullptr;
  std::string root = DeviceRoot();
  if (root.empty() || !Attached()) {
    Fail(ENODEV);
    return RAPI_E_NOT_CONNECTED;
  }
  // "x.dll" is the device's shared library "libx.so" (or "x.so") in the
  // same folder of the device.
  std::string rel = Relative(dll);
  std::string folder, leaf = rel;
  if (size_t slash = rel.rfind('/'); slash != std::string::npos) {
    folder = rel.substr(0, slash + 1);
    leaf = rel.substr(slash + 1);
  }
  // "\Windows\sync.dll" gives folder "Windows/" and leaf "sync.so", so "Windows/libsync.so" is
  // tried first and "Windows/sync.so" second. A name without the .dll ending keeps its leaf and is
  // tried in the same two ways.
  if (leaf.size() > 4 && strcasecmp(leaf.c_str() + leaf.size() - 4, ".dll") == 0)
    leaf = leaf.substr(0, leaf.size() - 4) + ".so";
  std::string library = RealPathInside(root, folder + "lib" + leaf);
  if (library.empty())
    library = RealPathInside(root, folder + leaf);
  if (library.empty()) {
    // The reason reported is that of the second attempt, the name without "lib".
    Fail(errno);
    return RAPI_E_FAIL;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string name = plat::ui::ToUtf8(function ? std::u16string_view(function) : std::u16string_view());
  auto entry = handle ? reinterpret_cast<RAPI_EXTENSION>(dlsym(handle, name.c_str())) : nullptr;
  if (!entry) {
    // 127: the procedure was not found; 126: the module could not be loaded.
    t_lastError = handle ? 127 : 126;
    return RAPI_E_FAIL;
  }
  // The device keeps its libraries loaded: a function may leave work behind.
  owned.block = nullptr;
  // Locals receive the results, so the device function gets valid pointers even when the caller
  // passed null for the size or the output.
  uint32_t size = 0;
  uint8_t* block = nullptr;
  RAPI_HRESULT result = entry(inputSize, input, &size, &block, nullptr);
  if (outputSize)
    *outputSize = size;
  // Ownership of the output block passes to the caller, whatever the result code is; a caller that
  // gave no place for it has it freed here.
  if (output)
    *output = block;
  else
    free(block);
  return result;
}
