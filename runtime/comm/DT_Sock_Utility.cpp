// The socket layer's services (see the header). The registry of live clients
// is a list guarded by its own mutex; its entries are plain pointers, since
// the registry only tells shutdown who is still there and owns nobody.
#include "comm/DT_Sock_Utility.h"
#include "comm/DT_Sock_Wire.h"

#include "comm/DT_Sock_Server.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "system/DT_Path.h"
#include "system/DT_Registry.h"
#include "system/DT_SysFile.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Enet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Counts the SocketsStartup calls not yet matched by SocketsCleanup. The network layer is brought
// up when it leaves 0 and taken down when it returns to 0, so each user of the layer must pair the
// two calls.
std::atomic<int32_t> g_useCount{0};
// The trace level once read from the registry; -1 means not read yet, so -1 can never be kept as a
// level itself.
std::atomic<int32_t> g_loggingLevel{-1};
Ref<SocketServer> g_globalUdp;

// Holds plain pointers, so a client has to unregister before its memory goes. The flag exists is
// true from the first registration until WaitForSocketClients gives up the list; while it is
// false, unregistering and waiting return at once.
struct ClientRegistry {
  std::mutex mutex;
  std::condition_variable emptied;
  std::vector<SocketClient*> clients;
  bool exists = false;
};

// Made on first use and never deleted, so the mutex and the condition variable still work for a
// client that unregisters while static objects are being destroyed.
ClientRegistry& Registry() {
  static ClientRegistry* registry = new ClientRegistry();
  return *registry;
}

// The longest that shutdown waits for clients to unregister, in milliseconds for all of them
// together, not for each one.
constexpr uint32_t kClientWaitMs = 3000;

struct WsaName {
  int32_t code;
  const char16_t* name;
};
// The names the Windows Sockets 2 headers give the error codes.
constexpr WsaName kWsaNames[] = {
    {10004, u"WSAEINTR"},
    {10009, u"WSAEBADF"},
    {10013, u"WSAEACCES"},
    {10014, u"WSAEFAULT"},
    {10022, u"WSAEINVAL"},
    {10024, u"WSAEMFILE"},
    {10035, u"WSAEWOULDBLOCK"},
    {10036, u"WSAEINPROGRESS"},
    {10037, u"WSAEALREADY"},
    {10038, u"WSAENOTSOCK"},
    {10039, u"WSAEDESTADDRREQ"},
    {10040, u"WSAEMSGSIZE"},
    {10041, u"WSAEPROTOTYPE"},
    {10042, u"WSAENOPROTOOPT"},
    {10043, u"WSAEPROTONOSUPPORT"},
    {10044, u"WSAESOCKTNOSUPPORT"},
    {10045, u"WSAEOPNOTSUPP"},
    {10046, u"WSAEPFNOSUPPORT"},
    {10047, u"WSAEAFNOSUPPORT"},
    {10048, u"WSAEADDRINUSE"},
    {10049, u"WSAEADDRNOTAVAIL"},
    {10050, u"WSAENETDOWN"},
    {10051, u"WSAENETUNREACH"},
    {10052, u"WSAENETRESET"},
    {10053, u"WSAECONNABORTED"},
    {10054, u"WSAECONNRESET"},
    {10055, u"WSAENOBUFS"},
    {10056, u"WSAEISCONN"},
    {10057, u"WSAENOTCONN"},
    {10058, u"WSAESHUTDOWN"},
    {10059, u"WSAETOOMANYREFS"},
    {10060, u"WSAETIMEDOUT"},
    {10061, u"WSAECONNREFUSED"},
    {10062, u"WSAELOOP"},
    {10063, u"WSAENAMETOOLONG"},
    {10064, u"WSAEHOSTDOWN"},
    {10065, u"WSAEHOSTUNREACH"},
    {10066, u"WSAENOTEMPTY"},
    {10067, u"WSAEPROCLIM"},
    {10068, u"WSAEUSERS"},
    {10069, u"WSAEDQUOT"},
    {10070, u"WSAESTALE"},
    {10071, u"WSAEREMOTE"},
    {10091, u"WSASYSNOTREADY"},
    {10092, u"WSAVERNOTSUPPORTED"},
    {10093, u"WSANOTINITIALISED"},
    {10101, u"WSAEDISCON"},
    {10102, u"WSAENOMORE"},
    {10103, u"WSAECANCELLED"},
    {10104, u"WSAEINVALIDPROCTABLE"},
    {10105, u"WSAEINVALIDPROVIDER"},
    {10106, u"WSAEPROVIDERFAILEDINIT"},
    {10107, u"WSASYSCALLFAILURE"},
    {10108, u"WSASERVICE_NOT_FOUND"},
    {10109, u"WSATYPE_NOT_FOUND"},
    {10110, u"WSA_E_NO_MORE"},
    {10111, u"WSA_E_CANCELLED"},
    {10112, u"WSAEREFUSED"},
    {11001, u"WSAHOST_NOT_FOUND"},
    {11002, u"WSATRY_AGAIN"},
    {11003, u"WSANO_RECOVERY"},
    {11004, u"WSANO_DATA"},
    {11005, u"WSA_QOS_RECEIVERS"},
    {11006, u"WSA_QOS_SENDERS"},
    {11007, u"WSA_QOS_NO_SENDERS"},
    {11008, u"WSA_QOS_NO_RECEIVERS"},
    {11009, u"WSA_QOS_REQUEST_CONFIRMED"},
    {11010, u"WSA_QOS_ADMISSION_FAILURE"},
    {11011, u"WSA_QOS_POLICY_FAILURE"},
    {11012, u"WSA_QOS_BAD_STYLE"},
    {11013, u"WSA_QOS_BAD_OBJECT"},
    {11014, u"WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, u"WSA_QOS_GENERIC_ERROR"},
};

void RecordStartupError(int32_t code) {
  DT_SET_ERROR(DT_ERR_SOCKET, {u"code", code}, {u"txt", WSAErrorName(code)}, {u"action", u"initialize system"});
}

// The start-up and shut-down steps of the runtime.
bool SocketsStartupStep() { return SocketsStartup(); }
// Passing true makes the runtime's shutdown wait for clients and stop the shared UDP server; a
// call with false only gives back one use.
void SocketsCleanupStep() { SocketsCleanup(true); }

}  // namespace

DT_STARTUP_STEP(Sockets, "Sockets", &SocketsStartupStep);
DT_SHUTDOWN_STEP(Sockets, "ShutdownSockets", &SocketsCleanupStep);

// --- Start and end -------------------------------------------------------------------

bool SocketsStartup() {
  // The increment yields the count before this call: with 0 the code goes on to initialize, with 1
  // or more the layer is already in use and nothing else is done.
  if (g_useCount++ > 0)
    return true;
  if (!plat::net::enet::Initialize()) {
    RecordStartupError(plat::net::LastError());
    return false;
  }
  return true;
}

// The order matters: clients get their time to end first, then the shared UDP server is stopped,
// and only then may the last use take down the network layer that both work on. Even with closeAll
// the layer stays up while other uses are counted.
void SocketsCleanup(bool closeAll) {
  if (closeAll) {
    WaitForSocketClients();
    if (g_globalUdp) {
      // The local reference keeps the server alive through Stop, while clearing the global first
      // means that GetGlobalUdpServer(false) no longer hands out a server that is being stopped.
      Ref<SocketServer> server = g_globalUdp;
      g_globalUdp = nullptr;
      server->Stop(WAIT_FOREVER);
    }
  }
  // A cleanup without a startup must not push the count below 0: from -1, the next startup would
  // initialize but leave the count at 0, and its own cleanup would then return here without taking
  // the layer down.
  if (g_useCount <= 0)
    return;
  if (--g_useCount == 0) {
    plat::net::enet::Deinitialize();
    sockwire::EmptyFramePool();
  }
}

int32_t GetSocketsUseCount() { return g_useCount; }

// The server is made at the first call with create true, and later calls share it. With create
// false the result is null if none was made yet or if cleanup has let it go.
Ref<SocketServer> GetGlobalUdpServer(bool create) {
  if (!g_globalUdp && create) {
    g_globalUdp = DT_NEW SocketServer();
    g_globalUdp->SetProtocol(1);
  }
  return g_globalUdp;
}

// --- Registry of live clients --------------------------------------------------------

void RegisterSocketClient(SocketClient* client) {
  ClientRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.exists = true;
  // A client registered twice is listed once, so a single unregister is enough to remove it.
  if (std::find(r.clients.begin(), r.clients.end(), client) == r.clients.end())
    r.clients.push_back(client);
}

void UnregisterSocketClient(SocketClient* client) {
  ClientRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A client that outlived the wait in WaitForSocketClients arrives here after the list was given
  // up, and has nothing left to remove.
  if (!r.exists)
    return;
  r.clients.erase(std::remove(r.clients.begin(), r.clients.end(), client), r.clients.end());
  if (r.clients.empty())
    r.emptied.notify_all();
}

void WaitForSocketClients() {
  ClientRegistry& r = Registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  if (!r.exists)
    return;
  // The wait releases the mutex, which lets UnregisterSocketClient take it and empty the list.
  // With an empty list it returns at once; otherwise it ends at the last unregister or after 3000
  // ms, whichever comes first.
  r.emptied.wait_for(lock, std::chrono::milliseconds(kClientWaitMs), [&] { return r.clients.empty(); });
  // Clients still alive are no longer listed; a later registration starts anew.
  r.clients.clear();
  r.exists = false;
}

int32_t GetRegisteredSocketClientCount() {
  ClientRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return int32_t(r.clients.size());
}

// --- Error arguments -----------------------------------------------------------------

const char16_t* WSAErrorName(int32_t code) {
  // Codes missing from the table get a fixed text instead of null, so callers can put the result
  // into a message unchecked. The pointers are to literals and need no freeing.
  for (const WsaName& row : kWsaNames)
    if (row.code == code)
      return row.name;
  return u"(Unknown Error)";
}

// Fills at[i] with the index in the map of the element called names[i], appending an element where
// there is none. With a map of X and Text and the names Text and Code, the scan gives at = {1, -1}
// with one missing; Code is then appended and at becomes {1, 2}.
void SocketEventArgs(VarArray* map, const String* names, int32_t count, int32_t* at) {
  // One pass over the map for all the names; each takes the first element
  // of its name without regard to case, as the map finds names. Texts of
  // another length never match, so most are passed over without comparing
  // a character.
  int32_t missing = count;
  for (int32_t i = 0; i < count; ++i)
    at[i] = -1;
  const int32_t n = map->GetValueCount();
  // Stops as soon as every name is found. The test at[i] < 0 below keeps the first of several
  // elements with the same name.
  for (int32_t e = 0; e < n && missing > 0; ++e) {
    const String& name = map->GetName(e);
    for (int32_t i = 0; i < count; ++i) {
      if (at[i] < 0 && name.Length() == names[i].Length() && name.EqualsNoCase(names[i])) {
        at[i] = e;
        --missing;
      }
    }
  }
  if (missing == 0)
    return;
  map->Reserve(n + missing);
  for (int32_t i = 0; i < count; ++i) {
    if (at[i] < 0) {
      at[i] = map->GetValueCount();
      map->Append(names[i]);
    }
  }
}

// Keeps the low byte of each UTF-16 unit, without any code page: U+0041 gives 0x41 and U+20AC
// gives 0xAC. The result has as many bytes as the text has units, zeros included.
StringA WireText(const String& text) {
  std::string bytes(size_t(text.Length()), '\0');
  const char16_t* units = text.GetWChars();
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(units[i] & 0xFF);
  return StringA::FromBytes(bytes.data(), int(bytes.size()));
}

namespace {
template <typename T>
bool ScriptNumber(const Var& value, T (Var::*get)() const, T& out) {
  // The conversion reports failure only through the thread's status, so an error counts against it
  // only if the status was OK before. With an older error pending, the number is accepted as it
  // came. On failure out keeps its former value.
  const bool clean = Status::IsOK();
  const T number = (value.*get)();
  if (clean && !Status::IsOK())
    return false;
  out = number;
  return true;
}
}  // namespace

bool ScriptInt32(const Var& value, int32_t& out) { return ScriptNumber(value, &Var::GetInt32, out); }
bool ScriptUInt32(const Var& value, uint32_t& out) { return ScriptNumber(value, &Var::GetUInt32, out); }

StringA WireText(const Var& value) {
  // An 8-bit string is passed on as it is, with no detour through wide text that could change its
  // bytes.
  if (value.GetType() == VarTypeStringA)
    return value.GetStringA();
  return WireText(value.GetStringW());
}

String WireBytesToText(const void* bytes, size_t count) {
  // The length parameter is an int, so a larger count is capped at INT32_MAX rather than turning
  // negative in the cast.
  return String(StringA::FromBytes(static_cast<const char*>(bytes), int(std::min<size_t>(count, INT32_MAX))));
}

// A code of -1 asks for the last network error, which is fetched before anything else here can
// disturb it. The text and the number in args are then built from the same code.
Var& MakeSocketErrorArgs(Var& args, const char16_t* action, int32_t code) {
  if (code == -1)
    code = plat::net::LastError();
  String text = FormatErrorMessage(u"DT_ERR_SOCKET", {{u"code", code}, {u"txt", WSAErrorName(code)}, {u"action", action}});
  args[u"ErrorText"].SetStringW(text);
  args[u"ErrorNumberWSA"].SetInt32(code);
  return args;
}

// --- Trace ---------------------------------------------------------------------------

int32_t GetSocketLoggingLevel() {
  // Relaxed order is enough, since the level guards no other data. Threads that find -1 together
  // each read the registry and store what they read.
  int32_t level = g_loggingLevel.load(std::memory_order_relaxed);
  if (level != -1)
    return level;
  RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane", false);
  Var value;
  key.GetValue(u"SocketLoggingLevel", Var::VarFromInt32(0), value);
  level = value.GetInt32();
  // A configured -1 becomes 0; stored as it is, it would look like "not read yet" and send every
  // trace call back to the registry.
  if (level == -1)
    level = 0;
  g_loggingLevel.store(level, std::memory_order_relaxed);
  return level;
}

void ResetSocketLoggingLevel() { g_loggingLevel.store(-1); }

void SocketTrace(const char* format, ...) {
  // Tested before any formatting, so a switched-off trace costs little more than an atomic load
  // once the level has been read.
  if (GetSocketLoggingLevel() < 1)
    return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 1023 characters. The prefix adds 18, so the whole line with its end
  // needs at most 1042 of the 1100 bytes below.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char line[1100];
  std::snprintf(line, sizeof line, "SocketInfo : L%d : %s", 1, text);
  String wide = String::FromUtf8(line);
  Ref<PlatformApp> app = GetPlatformApp();
  OutputStream& out = app && app->GetLog().IsOpen() ? LogStream() : DebugStream();
  out.PrintLine(wide.GetWChars(), wide.Length());
}

// --- Addresses -----------------------------------------------------------------------

String FormatSocketAddress(uint32_t ip) {
  char text[16];
  plat::net::FormatIPv4(ip, text);
  return String(text);
}

bool ResolveSocketAddress(const String& host, int32_t port, plat::net::Address* out) {
  *out = plat::net::Address();
  // A port past 16 bits is refused, never cut to another port.
  if (port < 0 || port > 65535) {
    // Sets the error itself, so that a caller reading LastError finds a reason for this refusal
    // too. Port 70000, for example, would otherwise be cut to 4464.
    plat::net::SetLastError(plat::net::kWsaEinval);
    return false;
  }
  out->port = uint16_t(port);
  StringA text = host.ToUtf8();
  // Only a complete dotted address skips the lookup.
  if (plat::net::ParseDottedIPv4(text.GetChars(), &out->ip))
    return true;
  return plat::net::LookupIPv4(text.GetChars(), &out->ip);
}

uint32_t GetScriptListenAddress() {
  const char* text = std::getenv("MORVANE_SOCKET_LISTEN_ADDRESS");
  uint32_t ip = 0;
  if (text && plat::net::ParseDottedIPv4(text, &ip))
    return ip;
  return 0;
}

// Looks up the machine's own host name, so the answer is whatever address the resolver holds for
// that name. An empty string means that either step failed.
String GetLocalIPAddress() {
  char name[256];
  if (!plat::net::LocalHostName(name, sizeof name))
    return String();
  uint32_t ip = 0;
  if (!plat::net::LookupIPv4(name, &ip))
    return String();
  return FormatSocketAddress(ip);
}

// --- Transfer files ------------------------------------------------------------------

Ref<SysFile> OpenUploadFile(const String& path) {
  Ref<SysFile> file = DT_NEW SysFile();
  // A directory, pipe or device is no file to send (its size says nothing of
  // what reading it gives, and a pipe would hold the script until a writer came).
  if (!file->Open(path, SYSFILE_READ | SYSFILE_OPEN_EXISTING | SYSFILE_NO_SHARE_WRITE | SYSFILE_REGULAR_ONLY))
    return nullptr;
  // Measured on the file already opened, with other writers shut out by the flags. The limit
  // itself is refused, so the largest file accepted has 4294967294 bytes.
  const uint64_t size = file->GetSize64();
  if (size >= 4294967295ull) {
    file->Close();
    DT_SET_ERROR(DT_ERR_FILE_TOO_BIG, {u"file", path}, {u"len", double(size)}, {u"max", 4294967295.0});
    return nullptr;
  }
  return file;
}

// Returns the new file already open for writing and shared with nobody, or null if no temporary
// name could be made or the open failed.
Ref<SysFile> CreateDownloadFile(const String& directory) {
  Path name = Path::MakeTempFileName(Path(directory));
  if (name.IsEmpty())
    return nullptr;
  Ref<SysFile> file = DT_NEW SysFile();
  if (!file->Open(name.GetString(), SYSFILE_WRITE | SYSFILE_NO_SHARE_READ | SYSFILE_NO_SHARE_WRITE))
    return nullptr;
  return file;
}
