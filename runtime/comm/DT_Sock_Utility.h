// The socket layer's services: its start and end with a use count, the
// registry of live socket clients that shutdown waits for, the argument map
// of every socket error event, the trace lines and their level, address
// resolution, and the files that transfers read and write.
//
// The use count: the runtime's start-up step takes one use for the whole
// run, and every socket object takes one for its life, so the network
// library starts once and ends after the last user. It is touched on the
// main thread only (start-up, shut-down, constructors and destructors of
// script objects).
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "platform/net/Socket.h"

#include <cstdint>

class Var;
class VarArray;
class SysFile;
class SocketClient;
class SocketServer;

// Starts the layer on the first use (the network library); failure records
// DT_ERR_SOCKET with the action "initialize system". The count stays raised
// either way, so the matching SocketsCleanup balances it.
bool SocketsStartup();
// With closeAll: waits for the live clients (WaitForSocketClients) and stops
// and releases the process's shared UDP server. Ends the layer at the last use.
void SocketsCleanup(bool closeAll);
int32_t GetSocketsUseCount();

void RegisterSocketClient(SocketClient* client);
void UnregisterSocketClient(SocketClient* client);
// Waits up to 3000 ms for every registered client to go, then forgets the
// registry whether or not it emptied.
void WaitForSocketClients();
int32_t GetRegisteredSocketClientCount();

// The process's shared UDP server through which outgoing UDP clients connect:
// made on first use (a UDP server that never listens).
Ref<SocketServer> GetGlobalUdpServer(bool create);

// The elements of those names in an event's argument map: at[i] is the
// index of the first element named names[i] (without regard to case), which
// is appended, in the order given, when missing. The caller keeps the names,
// so that adding them shares the texts instead of copying them.
void SocketEventArgs(VarArray* map, const String* names, int32_t count, int32_t* at);

// Sets "ErrorText" (the DT_ERR_SOCKET message of the code, its name and the
// action) and "ErrorNumberWSA" in the map; code -1 takes the calling thread's
// last socket error. Other elements stay. Answers the map.
Var& MakeSocketErrorArgs(Var& args, const char16_t* action, int32_t code);
// The error number of a value or message too big to send or take (WSAEMSGSIZE).
constexpr int32_t kSocketMessageTooBig = 10040;
// The error number of a protocol the client does not speak (WSAEPROTONOSUPPORT).
constexpr int32_t kSocketProtocolNotSupported = 10043;

// The 8-bit form of a value on a wire: the low byte of each UTF-16 unit of its
// text, every unit kept (a zero unit gives a zero byte); 8-bit text as it is.
StringA WireText(const Var& value);
StringA WireText(const String& text);
// A script's number for a setting or an argument: false when the value does
// not convert (the conversion's error stays in the status), so that the
// member it was meant for changes and sends nothing.
bool ScriptInt32(const Var& value, int32_t& out);
bool ScriptUInt32(const Var& value, uint32_t& out);
// Text made from bytes off a wire: each byte one unit, zero bytes included.
String WireBytesToText(const void* bytes, size_t count);

// The Windows Sockets name of the code, "(Unknown Error)" for others.
const char16_t* WSAErrorName(int32_t code);

// The level read once per process from "SocketLoggingLevel" under the
// product's machine key (0 when missing or unreadable).
int32_t GetSocketLoggingLevel();
// For tests: forget the level read, so the next call reads it again.
void ResetSocketLoggingLevel();
// Writes "SocketInfo : L1 : <text>" to the application log when the level is
// 1 or more; to the debug stream while the application has no log open.
void SocketTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The IPv4 address of the host text and port: a dotted address is taken as it
// is; any other text is looked up. False when nothing was found or the port
// is outside 0-65535 (the thread's last socket error then tells why).
bool ResolveSocketAddress(const String& host, int32_t port, plat::net::Address* out);
// The address a server started by a script listens on: every local address,
// unless the environment variable MORVANE_SOCKET_LISTEN_ADDRESS names a
// dotted address (tests keep their listeners on loopback with it).
uint32_t GetScriptListenAddress();
// Dotted text of the local host's first address; empty on failure.
String GetLocalIPAddress();
String FormatSocketAddress(uint32_t ip);

// Opens a file to send: shared for reading only, at most 4294967294 bytes
// (DT_ERR_FILE_TOO_BIG); null with the status set on failure.
Ref<SysFile> OpenUploadFile(const String& path);
// Creates a new, uniquely named "w4" file in the folder (the temporary folder
// when empty) and opens it for writing; null with the status set on failure.
Ref<SysFile> CreateDownloadFile(const String& directory);
