// The management service: the few classes of machine facts that the system
// asks for, read from the processor, /sys/class/net and the root file
// system whenever a query runs.
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/statvfs.h>
#include <utility>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/automation/Moniker.h"

namespace plat {
namespace {

// Answers queries for machine facts through a chain of automation objects. Service picks a class
// name out of the call, InstancesOf gathers the facts into plain lists of name and value pairs,
// and InstanceSet wraps those lists. From there a caller walks an InstanceEnum to Instance
// objects, and may go on to PropertySet and Property. Each object holds its own copy of the
// strings, so it stays valid after the one it came from is released and does not change when the
// machine does. A new query gathers the facts again.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Both strings must end together to match: "Name" against "Names" stops at i == 4 with b[4] still
// set, giving false. b must not be null.
bool SameNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y)
      return false;
  }
  return i == a.size() && !b[i];
}

using Properties = std::vector<std::pair<std::u16string, std::u16string>>;

// Reads a property value; false when the item has no such property.
bool Lookup(const Properties& properties, const std::u16string& name, std::u16string* value) {
  for (const auto& p : properties)
    if (SameNoCase(p.first, name.c_str())) {
      *value = p.second;
      return true;
    }
  return false;
}

// A missing argument, another type or a null string all become empty text, which then fails as an
// unknown property or class in the caller.
std::u16string ArgText(const AutoValue* args, size_t argc) {
  if (argc < 1 || args[0].Type() != AV_BSTR || !args[0].Bstr())
    return std::u16string();
  return args[0].Bstr();
}

void SetText(AutoValue* result, const std::u16string& text) {
  if (result)
    result->SetBstr(text.c_str(), uint32_t(text.size()));
}

// One property: "Name" and "Value".
class Property : public AutoObject {
public:
  Property(std::u16string name, std::u16string value) : m_name(std::move(name)), m_value(std::move(value)) {}
  const char16_t* ClassName() const override { return u"ManagementProperty"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue*, size_t, AutoValue* result) override {
    if (!(kind & AI_PROPERTYGET))
      return AR_UNKNOWNNAME;
    // An empty name stands for the default member, so reading the object itself gives its value.
    if (SameNoCase(name, u"Value") || SameNoCase(name, u"")) {
      SetText(result, m_value);
      return AR_OK;
    }
    if (SameNoCase(name, u"Name")) {
      SetText(result, m_name);
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  std::u16string m_name, m_value;
};

// An item's properties: "Item"(name) and "Count".
class PropertySet : public AutoObject {
public:
  explicit PropertySet(Properties properties) : m_properties(std::move(properties)) {}
  const char16_t* ClassName() const override { return u"ManagementPropertySet"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    if (SameNoCase(name, u"Count") && (kind & AI_PROPERTYGET)) {
      if (result) result->SetI4(int32_t(m_properties.size()));
      return AR_OK;
    }
    if (!SameNoCase(name, u"Item") || !(kind & (AI_METHOD | AI_PROPERTYGET)))
      return AR_UNKNOWNNAME;
    std::u16string wanted = ArgText(args, argc), value;
    // An unknown name is an exception with error text here, while Instance answers AR_UNKNOWNNAME
    // for it, since there the property is the member itself.
    if (!Lookup(m_properties, wanted, &value)) {
      SetAutoErrorInfo(AutoErrorInfo{u"ManagementPropertySet", u"Not found", AR_INVALIDARG});
      return AR_EXCEPTION;
    }
    if (result) {
      // The property takes the name as the caller spelled it, not as it is stored. Release gives
      // up the reference that came with new and must follow SetDispatch, or nothing would hold the
      // object.
      AutoObject* property = new Property(wanted, value);
      result->SetDispatch(property);
      property->Release();
    }
    return AR_OK;
  }

private:
  Properties m_properties;
};

// One instance: its properties by name, and "Properties_".
class Instance : public AutoObject {
public:
  explicit Instance(Properties properties) : m_properties(std::move(properties)) {}
  const char16_t* ClassName() const override { return u"ManagementObject"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue*, size_t, AutoValue* result) override {
    if (!(kind & AI_PROPERTYGET))
      return AR_UNKNOWNNAME;
    if (SameNoCase(name, u"Properties_")) {
      if (result) {
        AutoObject* set = new PropertySet(m_properties);
        result->SetDispatch(set);
        set->Release();
      }
      return AR_OK;
    }
    std::u16string value;
    if (!Lookup(m_properties, name, &value))
      return AR_UNKNOWNNAME;
    SetText(result, value);
    return AR_OK;
  }

private:
  Properties m_properties;
};

class InstanceEnum : public AutoEnum {
public:
  explicit InstanceEnum(std::vector<Properties> items) : m_items(std::move(items)) {}
  int32_t Next(uint32_t count, AutoValue* values, uint32_t* fetched) override {
    // With three items, Next(2) fills two and answers AR_OK; a second Next(2) fills one, sets
    // *fetched to 1 and answers AR_FALSE. values must have room for count entries.
    uint32_t n = 0;
    for (; n < count && m_next < m_items.size(); ++n) {
      AutoObject* item = new Instance(m_items[m_next++]);
      values[n].SetDispatch(item);
      item->Release();
    }
    if (fetched)
      *fetched = n;
    return n == count ? AR_OK : AR_FALSE;
  }
  int32_t Skip(uint32_t count) override {
    // The cap keeps m_next at or below the size, which Next relies on to stop.
    m_next = std::min(m_items.size(), m_next + count);
    return m_next < m_items.size() ? AR_OK : AR_FALSE;
  }
  int32_t Reset() override {
    m_next = 0;
    return AR_OK;
  }

private:
  std::vector<Properties> m_items;
  size_t m_next = 0;
};

// The answer of a query: "_NewEnum" and "Count".
class InstanceSet : public AutoObject {
public:
  explicit InstanceSet(std::vector<Properties> items) : m_items(std::move(items)) {}
  const char16_t* ClassName() const override { return u"ManagementObjectSet"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue*, size_t, AutoValue* result) override {
    if (SameNoCase(name, AutoNewEnumName)) {
      if (result) {
        // Each enumerator gets a copy of the items and its own position, so two loops over one set
        // do not disturb each other.
        AutoEnum* e = new InstanceEnum(m_items);
        result->SetUnknown(e);
        e->Release();
      }
      return AR_OK;
    }
    if (SameNoCase(name, u"Count") && (kind & AI_PROPERTYGET)) {
      if (result) result->SetI4(int32_t(m_items.size()));
      return AR_OK;
    }
    return AR_UNKNOWNNAME;
  }

private:
  std::vector<Properties> m_items;
};

// --- The facts -----------------------------------------------------------------------

std::vector<Properties> Processors() {
  std::vector<Properties> items;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    // Sixteen digits and the terminator. EDX comes first: edx 0xBFEBFBFF with eax 0x000306C3 gives
    // "BFEBFBFF000306C3".
    char id[17];
    std::snprintf(id, sizeof id, "%08X%08X", edx, eax);
    items.push_back({{u"DeviceID", u"CPU0"}, {u"ProcessorId", Widen(id)}});
  }
#endif
  return items;
}

// A file that cannot be opened or is empty gives an empty line, which Adapters treats as no
// address.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Every interface but loopback ones (interface type 772) with an address
// that is not all zeros, by name.
std::vector<Properties> Adapters() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/sys/class/net")) {
    while (dirent* d = readdir(dir))
      if (d->d_name[0] != '.')
        names.push_back(d->d_name);
    closedir(dir);
  }
  // readdir gives no fixed order; sorting makes repeated queries list the interfaces alike.
  std::sort(names.begin(), names.end());
  std::vector<Properties> items;
  for (const std::string& name : names) {
    std::string base = "/sys/class/net/" + name;
    if (ReadLine(base + "/type") == "772")
      continue;
    std::string mac = ReadLine(base + "/address");
    // An address such as 00:00:00:00:00:00 holds nothing but zeros and colons, so the search finds
    // no other character and the interface is skipped.
    if (mac.empty() || mac.find_first_not_of("0:") == std::string::npos)
      continue;
    for (char& c : mac)
      if (c >= 'a' && c <= 'f')
        c = char(c - 'a' + 'A');
    items.push_back({{u"Name", Widen(name)}, {u"MACAddress", Widen(mac)}});
  }
  return items;
}

std::vector<Properties> Disks() {
  // On failure the class is still known and simply has no instances.
  struct statvfs st;
  if (statvfs("/", &st) != 0)
    return {};
  char serial[9];
  // Only the low 32 bits are printed, padded to eight digits: an id of 0x1234ABCD00C0FFEE gives
  // "00C0FFEE".
  std::snprintf(serial, sizeof serial, "%08X", unsigned(st.f_fsid & 0xFFFFFFFFu));
  return {{{u"Name", u"/"}, {u"VolumeSerialNumber", Widen(serial)}}};
}

// The class named, or of "Select ... from <class>"; empty for no known class.
bool InstancesOf(const std::u16string& className, std::vector<Properties>* items) {
  // False means an unknown class, and *items stays as it was. A known class with nothing to report
  // answers true with an empty list.
  if (SameNoCase(className, u"Win32_Processor"))
    *items = Processors();
  else if (SameNoCase(className, u"Win32_NetworkAdapter"))
    *items = Adapters();
  else if (SameNoCase(className, u"Win32_LogicalDisk"))
    *items = Disks();
  else
    return false;
  return true;
}

std::u16string QueryClass(const std::u16string& query) {
  std::u16string lower = query;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  // lower has the same length as query, so a position found in it fits both. In "SELECT * FROM
  // Win32_LogicalDisk;" the match is at 8, the rest starts at 14, and the name ends before the
  // semicolon.
  size_t from = lower.rfind(u" from ");
  if (from == std::u16string::npos)
    return std::u16string();
  std::u16string rest = query.substr(from + 6);
  size_t start = rest.find_first_not_of(u' ');
  if (start == std::u16string::npos)
    return std::u16string();
  size_t end = rest.find_first_of(u" ;", start);
  return rest.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

class Service : public AutoObject {
public:
  const char16_t* ClassName() const override { return u"ManagementService"; }
  int32_t Invoke(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    std::u16string className;
    if (SameNoCase(name, u"InstancesOf"))
      className = ArgText(args, argc);
    else if (SameNoCase(name, u"ExecQuery"))
      className = QueryClass(ArgText(args, argc));
    else
      return AR_UNKNOWNNAME;
    if (!(kind & AI_METHOD))
      return AR_UNKNOWNNAME;
    std::vector<Properties> items;
    if (!InstancesOf(className, &items)) {
      SetAutoErrorInfo(AutoErrorInfo{u"ManagementService", u"Invalid class", AR_INVALIDARG});
      return AR_EXCEPTION;
    }
    if (result) {
      AutoObject* set = new InstanceSet(std::move(items));
      result->SetDispatch(set);
      set->Release();
    }
    return AR_OK;
  }
};

}  // namespace

// The display name is not looked at: every one yields a new Service, whose first reference goes to
// the caller.
int32_t BindManagementService(const char16_t*, AutoObject** out) {
  if (!out)
    return AR_POINTER;
  *out = new Service();
  return AR_OK;
}

}  // namespace plat
