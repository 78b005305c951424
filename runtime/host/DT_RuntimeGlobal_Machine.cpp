// The global object's machine members: the machine identifier, the process
// id, the system clock, XML Schema dates and the printer list.
#include <unistd.h>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_COM.h"
#include "system/DT_Registry.h"
#include "system/DT_SysError.h"
#include "values/DT_MD5.h"
#include "values/DT_Var.h"
#include "values/DT_XsdDateTime.h"
#include "platform/automation/Moniker.h"
#include "platform/gfx/Printer.h"
#include "platform/kernel/Clock.h"

namespace {

// --- Machine identifier --------------------------------------------------------------

// The automation object a value holds (empty when it holds none).
template <class Ptr>
Ptr Holding(const Var& value) {
  Ptr held;
  plat::AutoUnknown* object = value.GetCOMObject();
  held.QueryDispatch(object);
  if (object)
    object->Release();
  return held;
}

// The member's answer as an object (empty when the call fails or answers none).
ComPtr CallForObject(plat::AutoObject* object, const char16_t* member, uint32_t kind, const Var& args) {
  Var answer;
  if (!object || ComDispatchInvoke(object, member, kind, args, answer, false) != 0)
    return ComPtr();
  return Holding<ComPtr>(answer);
}

// The first non-empty value of the property over the items of the query
// (a "#NEWENUM" enumeration of the collection, each item's "Properties_",
// its "Item"(property) and that one's "Value"); the empty text when the
// service, the query or an item's property fails, or no item has a value.
String QueryManagement(const char16_t* moniker, const char16_t* method, const char16_t* argument,
                       const char16_t* property) {
  plat::AutoObject* bound = nullptr;
  if (plat::BindToObject(moniker, &bound) < 0)
    return String();
  ComPtr service;
  service.Attach(bound);
  ComPtr items = CallForObject(service.Get(), method, plat::AI_METHOD, Var::VarFromString(String(argument)));
  Var enumerator;
  if (!items.Exists() ||
      ComDispatchInvoke(items.Get(), u"#NEWENUM", plat::AI_PROPERTYGET, Var(), enumerator, false) != 0)
    return String();
  ComEnumPtr walk = Holding<ComEnumPtr>(enumerator);
  if (!walk.Exists())
    return String();
  for (;;) {
    plat::AutoValue next;
    uint32_t fetched = 0;
    if (walk->Next(1, &next, &fetched) < 0 || fetched == 0)
      return String();
    ComPtr item;
    if (next.Type() == plat::AV_DISPATCH || next.Type() == plat::AV_UNKNOWN)
      item.QueryDispatch(next.Object());
    if (!item.Exists())
      continue;
    ComPtr set = CallForObject(item.Get(), u"Properties_", plat::AI_PROPERTYGET, Var());
    ComPtr entry = CallForObject(set.Get(), u"Item", plat::AI_METHOD, Var::VarFromString(String(property)));
    Var value;
    if (!entry.Exists() || ComDispatchInvoke(entry.Get(), u"Value", plat::AI_PROPERTYGET, Var(), value, false) != 0)
      return String();
    String text = value.GetStringW();
    if (!text.IsEmpty())
      return text;
  }
}

String Prefixed(const char16_t* prefix, const String& value) {
  return value.IsEmpty() ? String() : String(prefix) + value;
}

// Processor, network adapter, disk, product id: the first that answers.
String MachineIdSource() {
  String text = Prefixed(u"MRV_CPU:", QueryManagement(u"winmgmts:", u"InstancesOf", u"Win32_Processor", u"ProcessorId"));
  if (text.IsEmpty())
    text = Prefixed(u"MRV_MAC:", QueryManagement(u"winmgmts:\\\\.\\root\\cimv2", u"ExecQuery",
                                                u"Select * from Win32_NetworkAdapter", u"MACAddress"));
  if (text.IsEmpty())
    text = Prefixed(u"MRV_DRV:", QueryManagement(u"winmgmts:\\\\.\\root\\cimv2", u"ExecQuery",
                                                u"Select * from Win32_LogicalDisk", u"VolumeSerialNumber"));
  if (text.IsEmpty()) {
    RegistryKey key = RegistryKey::Open(u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion", false);
    text = Prefixed(u"MRV_WIN:", key.IsOpen() ? key.GetString(u"ProductId", String()) : String());
  }
  return text;
}

// Never reports an error: a source that fails counts as empty.
void GetUniqueMachineId(void*, Var& out) {
  StringA bytes(MachineIdSource());
  plat::ClearAutoErrorInfo();
  Status::ClearError(true);
  Ref<MD5> digest = DT_NEW MD5();
  digest->Update(bytes.GetChars(), size_t(bytes.Length()));
  out.SetStringW(digest->GetHexDigest("0123456789ABCDEF"));
}

void GetProcessID(void*, Var& out) { out.SetInt32(int32_t(getpid())); }

// --- Clock ------------------------------------------------------------------------------

void SetSystemTimeM(void*, Var& named, Var&, Var&) {
  DateTime time(named.HasElement(u"time") ? named.ElementByNameChecked(u"time").GetDateTime() : DateTime::Invalid);
  int64_t unixSeconds = time.IsValid() ? time.ToUnixTime() : -1;
  if (unixSeconds < 0) {
    ReportErrorCode(u"SetSystemTime", SYSERR_INVALID_PARAMETER);
    return;
  }
  if (int err = plat::SetSystemClock(unixSeconds))
    ReportErrorCode(u"SetSystemTime", ErrnoToSystemCode(err));
}

// --- XML Schema dates ---------------------------------------------------------------------

void ParseXSDDateTimeM(void*, Var& named, Var&, Var& result) {
  result.SetDateTime(ParseXsdDateTime(named.GetElementStringW(u"strDateTime", u"")).GetSeconds());
}

void MakeXSDDateTimeM(void*, Var& named, Var&, Var& result) {
  DateTime date(named.HasElement(u"date") ? named.ElementByNameChecked(u"date").GetDateTime() : 0);
  result.SetStringW(FormatXsdDateTime(date, named.GetElementBool(u"fUTC", false)));
}

// --- Printers -------------------------------------------------------------------------------

void GetPrinterCount(void*, Var& out) { out.SetInt32(int32_t(plat::EnumPrinters().size())); }

void GetPrinterInformationM(void*, Var& named, Var&, Var& result) {
  std::vector<plat::PrinterInfo> printers = plat::EnumPrinters();
  int32_t index = named.GetElementInt32(u"index", -1);
  if (index < 0 || size_t(index) >= printers.size())
    return;
  const plat::PrinterInfo& p = printers[size_t(index)];
  result.SetUninit();
  result.Coerce(VarTypeJSObj);  // a plain script object
  result[u"name"].SetStringW(String::FromUtf8(p.name.c_str()));
  result[u"description"].SetStringW(String::FromUtf8(p.description.c_str()));
  result[u"comment"].SetStringW(String::FromUtf8(p.location.c_str()));
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalMachine)
  DT_NATIVE(u"runtime-global", u"uniqueMachineId-~get", GetUniqueMachineId);
  DT_NATIVE(u"runtime-global", u"processID-~get", GetProcessID);
  DT_NATIVE(u"runtime-global", u"setSystemTime", SetSystemTimeM);
  DT_NATIVE(u"runtime-global", u"parseXSDDateTime", ParseXSDDateTimeM);
  DT_NATIVE(u"runtime-global", u"makeXSDDateTime", MakeXSDDateTimeM);
  DT_NATIVE(u"runtime-global", u"printerCount-~get", GetPrinterCount);
  DT_NATIVE(u"runtime-global", u"getPrinterInformation", GetPrinterInformationM);
DT_NATIVE_END(RuntimeGlobalMachine)
