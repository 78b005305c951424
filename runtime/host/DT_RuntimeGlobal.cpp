// runtime-root and runtime-global: the factories, the singleton and the
// global object's native members. Every member is a thunk registered for
// "runtime-global" under its script name; methods read their arguments by
// name from the array that the method-call layer filled with the declared
// arguments and their defaults.
#include "host/DT_RuntimeGlobal.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_RepId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "system/DT_COM.h"
#include "system/DT_Library.h"
#include "system/DT_Registry.h"
#include "system/DT_SysError.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_MD5.h"
#include "values/DT_Var.h"
#include "platform/ui/Display.h"
#include "platform/kernel/Kernel.h"

namespace {

// The singleton, released by a static clean-up at process exit when the
// engine's shutdown never did.
struct GlobalSingleton {
  Ref<ScriptW4> object;
  ~GlobalSingleton() { ReleaseRuntimeGlobal(); }
};
GlobalSingleton& Singleton() {
  static GlobalSingleton singleton;
  return singleton;
}

Object* RootNew(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ScriptRoot(); }

// Every run makes a new object that replaces (and releases) the previous one.
Object* GlobalNew(const Var&, NodeId*, AttributeSet*, const String&) {
  Singleton().object = DT_NEW ScriptW4();
  return Singleton().object.Get();
}

}  // namespace

// The forms run inside a device emulator only when the user-interface layer
// has its emulator frame; that layer installs the question.
namespace {
std::atomic<bool (*)()> g_emulatorQuery{nullptr};
}  // namespace
void SetDeviceEmulatorQuery(bool (*query)()) { g_emulatorQuery = query; }
bool IsDeviceSimulated() {
  bool (*query)() = g_emulatorQuery.load();
  return query && query();
}

Ref<ScriptW4> GetRuntimeGlobal() { return Singleton().object; }

int32_t ReleaseRuntimeGlobal() {
  ScriptW4* object = Singleton().object.Detach();
  if (!object)
    return 0;
  int32_t left = object->GetRefCount() - 1;
  object->Release();
  return left;
}

namespace {

// --- System properties -------------------------------------------------------

void GetRuntimeVersion(void*, Var& out) { out.SetStringA(StringA(GetRuntimeVersionText())); }
void GetRuntimeBuildDate(void*, Var& out) { out.SetStringA(StringA(GetRuntimeBuildText())); }
void GetIsShuttingDown(void*, Var& out) { out.SetBool(IsQuitPosted()); }
void GetTickCountP(void*, Var& out) { out.SetDouble(double(plat::TickCount())); }
void GetIsDeviceSimulated(void*, Var& out) { out.SetBool(IsDeviceSimulated()); }
void GetMemoryInUse(void*, Var& out) { out.SetDouble(double(MemGetUsedBytes())); }

// The process's private committed memory (data and stack pages), the
// counterpart of a page-file usage figure; 0 when it cannot be read.
void GetMemoryInUseByProcess(void*, Var& out) {
  double bytes = 0;
  if (FILE* file = fopen("/proc/self/statm", "r")) {
    unsigned long size, resident, shared, text, lib, data;
    if (fscanf(file, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &data) == 6)
      bytes = double(data) * double(sysconf(_SC_PAGESIZE));
    fclose(file);
  }
  out.SetDouble(bytes);
}

// The product key's default value: the empty text when the key or value is absent.
void GetInstallDirectory(void*, Var& out) {
  RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Kelvarn Software\\Morvane", false);
  out.SetStringW(key.GetString(String(), String()));
  Status::ClearError();
}

// The keyboard driver's alpha mode. The functions are looked up once and
// kept for the process; a missing driver or function clears the status
// silently, the read then answers nothing and the write does nothing.
using AlphaModeGetFn = int (*)();
using AlphaModeSetFn = int (*)(int);
template <typename Fn>
Fn KeyboardDriverFunction(const char16_t* name) {
  Fn fn = reinterpret_cast<Fn>(LoadDllFunction(u"keybddr.dll", name));
  Status::ClearError();
  return fn;
}
void GetKeyboardAlphaMode(void*, Var& out) {
  static const AlphaModeGetFn get = KeyboardDriverFunction<AlphaModeGetFn>(u"GetAlphaMode");
  if (get)
    out.SetBool(get() != 0);
}
void PutKeyboardAlphaMode(void*, const Var& in) {
  static const AlphaModeSetFn set = KeyboardDriverFunction<AlphaModeSetFn>(u"SetAlphaMode");
  if (set)
    set(in.GetBool() ? 1 : 0);
}

// --- Process control -----------------------------------------------------------

void ResetErrorM(void*, Var&, Var&, Var&) {
  if (ScriptEngine* engine = GetScriptEngine())
    engine->ClearErrorRecord();
}

// With force the loop ends at its next pass; without it the open forms are
// asked to close first and any of them may refuse.
void ShutdownM(void*, Var& named, Var&, Var&) {
  RequestExit(named.GetElementInt32(u"returnCode", 0), named.GetElementBool(u"force", true));
}

// Restarting the machine is not a right an application of this runtime has
// on Linux: the call is refused with a system error rather than attempted.
void RebootComputerM(void*, Var&, Var&, Var&) { ReportErrorCode(u"ExitWindowsEx", EPERM); }

void DoProcessingM(void*, Var& named, Var&, Var&) {
  if (named.GetElementBool(u"cleanup", false))
    if (ScriptEngine* engine = GetScriptEngine())
      engine->MaybeCollectGarbage(true);
  if (Ref<PlatformApp> app = GetPlatformApp())
    app->Wait(0, -1, nullptr);
}

void SleepM(void*, Var& named, Var&, Var&) {
  uint32_t waitTime = named.HasElement(u"waitTime") ? named.ElementByNameChecked(u"waitTime").GetUInt32() : 0;
  Ref<PlatformApp> app = GetPlatformApp();
  if (!named.GetElementBool(u"allowProcessing", true) || !app) {
    plat::Sleep(waitTime);
    return;
  }
  uint32_t start = plat::TickCount();
  for (;;) {
    uint32_t elapsed = plat::TickCount() - start;
    if (elapsed >= waitTime)
      return;
    if (app->Wait(waitTime - elapsed, -1, nullptr) == WaitEnd)
      return;
  }
}

void ProfM(void*, Var&, Var&, Var&) {}

// --- Command line ------------------------------------------------------------------

void GetCmdLineArgCountM(void*, Var&, Var&, Var& result) { result.SetInt32(GetCommandLineTokenCount()); }

void GetCmdLineArgM(void*, Var& named, Var&, Var& result) {
  result.SetStringW(GetCommandLineToken(named.GetElementInt32(u"index", 0)));
}

void GetCmdLineArgValM(void*, Var& named, Var&, Var& result) {
  String name = named.GetElementStringW(u"name", u"");
  result.SetStringW(GetCommandLineArg(name.GetWChars()));
}

// Every value of the name in command-line order; an empty value ends the list.
void GetCmdLineArgValuesM(void*, Var& named, Var&, Var& result) {
  String name = named.GetElementStringW(u"name", u"");
  Ref<VarArray> values = DT_NEW VarArray();
  int index = 0;
  for (;;) {
    String value = GetCommandLineArg(name.GetWChars(), &index);
    if (value.IsEmpty())
      break;
    Var item;
    item.SetStringW(value);
    values->Append(String(), item);
  }
  result.SetArrayCopy(values.Get());
}

void CmdLineArgExistsM(void*, Var& named, Var&, Var& result) {
  String name = named.GetElementStringW(u"name", u"");
  result.SetBool(HasCommandLineSwitch(name.GetWChars()));
}

// --- Text and object members -----------------------------------------------------

// The digest of the text's UTF-16 units, two little-endian bytes each.
void HashMD5M(void*, Var& named, Var&, Var& result) {
  String text = named.GetElementStringW(u"text", u"");
  Ref<MD5> digest = DT_NEW MD5();
  const char16_t* units = text.GetWChars();
  for (int i = 0; i < text.Length(); ++i) {
    uint8_t bytes[2] = {uint8_t(units[i] & 0xFF), uint8_t(units[i] >> 8)};
    digest->Update(bytes, 2);
  }
  result.SetStringW(digest->GetHexDigest());
}

void ObjectTypeNameM(void*, Var& named, Var&, Var& result) {
  const Var* value = named.HasElement(u"object") ? &named.ElementByNameChecked(u"object") : nullptr;
  String name;
  if (value && value->GetType() == VarTypeObject) {
    if (Ref<Object> object = value->GetObject()) {
      Ref<InterfaceTI> ti;
      if (object->IsKindOf(u"DispatchObject"))
        ti = GetInterfaceTI(static_cast<DispatchObject*>(object.Get()));
      else if (*object->GetScriptTypeName())
        ti = FindInterfaceTI(nullptr, object->GetScriptTypeName());
      Status::ClearError();
      name = ti ? ti->GetFullName() : String(object->GetClassName());
    }
  }
  if (name.IsEmpty())
    name = value ? value->GetTypeName() : VarTypeToName(VarTypeUninit);
  result.SetStringW(name);
}

// A new rep-Id on the node of that identity in any store; one over no node
// when there is none (malformed text reads as the zero identity).
void FindIdByGUIDM(void*, Var& named, Var&, Var& result) {
  Ref<NodeId> node = Repository::FindById(ParseNodeGuid(named.GetElementStringW(u"GUID", u"")));
  Ref<NodeIdScript> id = DT_NEW NodeIdScript(node.Get());
  result.SetObject(id.Get());
}

// --- Automation objects ---------------------------------------------------------------

// A new sys-ScriptObject that wraps a new automation object of the ProgID:
// the object's members and events reach scripts through it. The local
// reference to the automation object goes when the call ends; the script
// object keeps its own.
void CreateActiveXObjectM(void*, Var& named, Var&, Var& result) {
  String progId = named.GetElementStringW(u"progid", u"");
  std::u16string text(progId.GetWChars(), (size_t)progId.Length());
  plat::ClassId classId;
  int32_t hr = plat::ClassIdFromProgId(text.c_str(), &classId);
  if (hr < 0) {
    String desc = GetComErrorDescription();
    Status::SetError(u"DT_ERR_COM_METHOD_FAILED",
                     FormatErrorMessage(u"DT_ERR_COM_METHOD_FAILED", {{u"method", u"CLSIDFromProgID(strProgId, &clsid)"},
                                                                      {u"hr", (uint32_t)hr},
                                                                      {u"desc", desc}}),
                     hr);
    return;
  }
  plat::AutoObject* created = nullptr;
  if (!CreateDispatchObject(classId, &created))
    return;
  ComPtr dispatch;
  dispatch.Attach(created);
  Ref<Object> made = CreateInstanceByType(nullptr, u"sys-ScriptObject", Var(), nullptr);
  Ref<ScriptObject> object;
  if (!made || !made.CastTo(object))
    return;
  object->AttachCOMObject(dispatch.Get(), String());
  result.SetObject(object.Get());
}

// --- Message box and beep -------------------------------------------------------------

void MsgBoxM(void*, Var& named, Var&, Var& result) {
  Ref<Object> owner = named.GetElementObject(u"owner");
  int32_t option = named.GetElementInt32(u"option", MbkOk);
  int32_t type = named.GetElementInt32(u"type", MbkInformation);
  String caption = named.GetElementStringW(u"caption", u"");
  String message = named.GetElementStringW(u"message", u"");
  result.SetUInt32(uint32_t(PlatformMessageBox(message, caption, type, option, owner.Get())));
}

// The device's own beeper, when the application is made for a device of
// that maker and does not run in the emulator: one request block of 528
// bytes, zero but for two little-endian values (250 at byte 520, 750 at
// byte 524). False when the library or its function is missing or the
// call leaves an error.
bool PlayDeviceBeeper() {
  if (IsDeviceSimulated())
    return false;
  Ref<PlatformApp> app = GetPlatformApp();
  if (!app || app->GetField(App::FieldManufacturer).CompareNoCase(u"Symbol") != 0)
    return false;
  using PlayBeeperFn = int (*)(void*);
  static const PlayBeeperFn play = [] {
    auto fn = reinterpret_cast<PlayBeeperFn>(LoadDllFunction(u"AudioAPI32.dll", u"AUDIO_PlayBeeper"));
    Status::ClearError();
    return fn;
  }();
  if (!play)
    return false;
  uint8_t block[528] = {};
  const uint32_t values[2] = {250, 750};
  for (int v = 0; v < 2; ++v)
    for (int b = 0; b < 4; ++b)
      block[520 + 4 * v + b] = uint8_t(values[v] >> (8 * b));
  Status::ClearError();
  play(block);
  return Status::IsOK();
}

// The standard beep: this system has no sound service, so every kind of
// beep ("0" stop, "1" exclamation, "2" question, any other the simple one)
// rings the display's bell, or without a display anyone hears, the
// terminal bell when standard error is a terminal.
void MsgBeepM(void*, Var&, Var&, Var&) {
  if (PlayDeviceBeeper())
    return;
  Status::ClearError();
  if (plat::RingBell())
    return;
  if (isatty(STDERR_FILENO))
    (void)!write(STDERR_FILENO, "\a", 1);
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeRoot)
  DT_NATIVE(u"runtime-root", u"~ctor", RootNew);
DT_NATIVE_END(RuntimeRoot)

DT_NATIVE_BEGIN(RuntimeGlobal)
  DT_NATIVE(u"runtime-global", u"~ctor", GlobalNew);
  DT_NATIVE(u"runtime-global", u"runtimeVersion-~get", GetRuntimeVersion);
  DT_NATIVE(u"runtime-global", u"runtimeBuildDate-~get", GetRuntimeBuildDate);
  DT_NATIVE(u"runtime-global", u"isShuttingDown-~get", GetIsShuttingDown);
  DT_NATIVE(u"runtime-global", u"tickCount-~get", GetTickCountP);
  DT_NATIVE(u"runtime-global", u"isDeviceSimulated-~get", GetIsDeviceSimulated);
  DT_NATIVE(u"runtime-global", u"memoryInUse-~get", GetMemoryInUse);
  DT_NATIVE(u"runtime-global", u"memoryInUseByProcess-~get", GetMemoryInUseByProcess);
  DT_NATIVE(u"runtime-global", u"installDirectory-~get", GetInstallDirectory);
  DT_NATIVE(u"runtime-global", u"keyboardAlphaMode-~get", GetKeyboardAlphaMode);
  DT_NATIVE(u"runtime-global", u"keyboardAlphaMode-~put", PutKeyboardAlphaMode);
  DT_NATIVE(u"runtime-global", u"hashMD5", HashMD5M);
  DT_NATIVE(u"runtime-global", u"resetError", ResetErrorM);
  DT_NATIVE(u"runtime-global", u"msgBox", MsgBoxM);
  DT_NATIVE(u"runtime-global", u"msgBeep", MsgBeepM);
  DT_NATIVE(u"runtime-global", u"getCmdLineArgCount", GetCmdLineArgCountM);
  DT_NATIVE(u"runtime-global", u"getCmdLineArg", GetCmdLineArgM);
  DT_NATIVE(u"runtime-global", u"getCmdLineArgVal", GetCmdLineArgValM);
  DT_NATIVE(u"runtime-global", u"getCmdLineArgValues", GetCmdLineArgValuesM);
  DT_NATIVE(u"runtime-global", u"cmdLineArgExists", CmdLineArgExistsM);
  DT_NATIVE(u"runtime-global", u"shutdown", ShutdownM);
  DT_NATIVE(u"runtime-global", u"rebootComputer", RebootComputerM);
  DT_NATIVE(u"runtime-global", u"doProcessing", DoProcessingM);
  DT_NATIVE(u"runtime-global", u"sleep", SleepM);
  DT_NATIVE(u"runtime-global", u"profBegin", ProfM);
  DT_NATIVE(u"runtime-global", u"profEnd", ProfM);
  DT_NATIVE(u"runtime-global", u"objectTypeName", ObjectTypeNameM);
  DT_NATIVE(u"runtime-global", u"findIdByGUID", FindIdByGUIDM);
  DT_NATIVE(u"runtime-global", u"createActiveXObject", CreateActiveXObjectM);
DT_NATIVE_END(RuntimeGlobal)
