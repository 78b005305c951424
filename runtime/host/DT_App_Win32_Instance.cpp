// The single-instance policy and the running-application table.
//
// The table is a shared section "R/mem": a 32-bit length n (host order), then
// n bytes of a ProcessInfo document in the binary document form, one Process
// child per registered process (Name = the application's GUID, Version,
// MultipleInstance, ProcessId, Title). Every read-modify-write, and every
// query, runs under the shared mutex "R/mtx" (2000 ms at most). Entries of
// processes whose liveness mark "R/<pid>/evt" is no longer held are purged by
// the next reader. The section grows to fit; a table that does not read back
// (the file outlived the processes that wrote it) is replaced by a fresh one.
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "system/DT_MemoryMap.h"
#include "system/DT_SysError.h"
#include "values/DT_Buffer.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Shared.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kTableMutexWaitMs = 2000;

// The writer's section stays open for the life of the process.
plat::SharedSection& TableSection() {
  static plat::SharedSection section;
  return section;
}

std::string TableName(const char* object) { return std::string(kSharedNameRoot) + "/" + object; }
std::string LivenessName(uint32_t pid) {
  return std::string(kSharedNameRoot) + "/" + std::to_string(pid) + "/evt";
}

// The section size for b bytes: the next multiple of the granularity above b.
size_t SectionSize(size_t b) {
  size_t g = MemoryMap::AllocationGranularity();
  return g * (b / g + 1);
}

plat::SharedMutex* TableMutex() {
  static plat::SharedMutex* mutex = nullptr;
  if (!mutex) {
    bool created = false;
    mutex = plat::SharedMutex::Open(TableName("mtx").c_str(), &created);
  }
  return mutex;
}

// Holds the table mutex for a scope; Held() tells whether it was acquired.
class TableLock {
public:
  TableLock() : m_mutex(TableMutex()) {
    bool abandoned = false;
    m_held = m_mutex && m_mutex->Acquire(kTableMutexWaitMs, &abandoned);
    // A mutex whose owner died is taken over: the table is checked anyway.
    if (abandoned)
      DebugStream().PrintLine(u"The running-application table's lock was abandoned by a process that died");
  }
  ~TableLock() {
    if (m_held)
      m_mutex->Unlock();
  }
  bool Held() const { return m_held; }
  bool Opened() const { return m_mutex != nullptr; }

private:
  plat::SharedMutex* m_mutex;
  bool m_held = false;
};

Ref<Document> NewTable() {
  Ref<Document> doc = Document::Create();
  doc->SetRoot(::Node::Create(u"ProcessInfo").Get());
  return doc;
}

int32_t PolicyValue(const String& text) {
  if (text.EqualsNoCase(u"Ignore"))
    return 0;
  if (text.EqualsNoCase(u"AllowVersion"))
    return 1;
  return 2;
}

const char16_t* PolicyText(int32_t value) {
  return value == 0 ? u"Ignore" : value == 1 ? u"AllowVersion" : u"Disallow";
}

String AppGuidText(PlatformApp* app) {
  Ref<NodeId> node = app->GetNode();
  return node ? node->GetGuid().ToString() : String();
}

}  // namespace

Ref<Document> ReadInstanceTableBytes(const uint8_t* data, size_t size) {
  if (size < 4)
    return nullptr;
  uint32_t n;
  memcpy(&n, data, 4);
  if (n > size - 4 || n > uint32_t(INT32_MAX))
    return nullptr;
  Ref<Document> doc = Document::Create();
  Buffer in;
  in.Associate(const_cast<uint8_t*>(data + 4), int32_t(n));
  in.SetInputMode(StreamNetworkOrder);
  bool good = doc->SerializeIn(in) && doc->GetRoot() && doc->GetRoot()->GetName().EqualsNoCase(u"ProcessInfo");
  in.Associate(nullptr, 0);
  return good ? doc : nullptr;
}

Ref<Document> PlatformApp::ReadInstanceTable() {
  plat::SharedSection& section = TableSection();
  bool created = false;
  if (!section.IsOpen() && !section.Open(TableName("mem").c_str(), SectionSize(4), true, &created)) {
    ReportErrorCode(u"hMap", ErrnoToSystemCode(errno));
    return nullptr;
  }
  if (!section.Remap() || section.Size() < 4) {
    ReportErrorCode(u"MapViewOfFile", ErrnoToSystemCode(errno ? errno : EINVAL));
    return nullptr;
  }
  uint32_t n;
  memcpy(&n, section.Data(), 4);
  if (n == 0)
    return NewTable();
  Ref<Document> doc = ReadInstanceTableBytes(section.Data(), section.Size());
  if (!doc) {
    DebugStream().PrintLineF(u"The running-application table was damaged (%u bytes); a fresh one replaces it", n);
    Status::ClearError(true);
    return NewTable();
  }
  // Purge the entries of processes that have ended.
  ::Node* root = doc->GetRoot();
  for (Ref<::Node> child(root->FirstChild()); child;) {
    Ref<::Node> next(child->NextSibling());
    uint32_t pid = uint32_t(child->GetInt32(u"ProcessId", 0));
    if (pid == 0 || !plat::Liveness::IsAlive(LivenessName(pid).c_str()))
      root->RemoveChild(child.Get());
    child = next;
  }
  return doc;
}

void PlatformApp::WriteInstanceTable(Document* doc) {
  Buffer out;
  out.SetOutputMode(StreamNetworkOrder);
  doc->SerializeOut(out);
  const uint32_t n = uint32_t(out.GetUsedSize());
  plat::SharedSection& section = TableSection();
  bool created = false;
  if (!section.IsOpen() && !section.Open(TableName("mem").c_str(), SectionSize(n + 4), true, &created)) {
    ReportErrorCode(u"CreateFileMappingW", ErrnoToSystemCode(errno));
    return;
  }
  // The section grows with the table, so an entry always fits.
  if (!section.Grow(SectionSize(n + 4))) {
    ReportErrorCode(u"MapViewOfFile", ErrnoToSystemCode(errno));
    return;
  }
  memcpy(section.Data(), &n, 4);
  memcpy(section.Data() + 4, out.GetData(), n);
}

int32_t PlatformApp::GetStrictestPolicy(Document* doc) {
  int32_t policy = GetInstancePolicy();
  String guid = AppGuidText(this);
  for (::Node* child = doc->GetRoot()->FirstChild(); child; child = child->NextSibling()) {
    if (child->GetString(u"Name", String()).EqualsNoCase(guid)) {
      int32_t other = PolicyValue(child->GetString(u"MultipleInstance", String()));
      if (other > policy)
        policy = other;
    }
  }
  return policy;
}

bool PlatformApp::IsStartAllowed(Document* doc, int32_t policy) {
  if (policy == 0)
    return true;
  String guid = AppGuidText(this);
  String version = GetField(FieldVersion);
  for (::Node* child = doc->GetRoot()->FirstChild(); child; child = child->NextSibling()) {
    if (!child->GetString(u"Name", String()).EqualsNoCase(guid))
      continue;
    if (policy >= 2 || child->GetString(u"Version", String()).EqualsNoCase(version))
      return false;
  }
  return true;
}

void PlatformApp::AddInstanceEntry(Document* doc) {
  Ref<::Node> entry = ::Node::Create(u"Process");
  entry->SetString(u"Name", AppGuidText(this));
  entry->SetString(u"Version", GetField(FieldVersion));
  entry->SetString(u"MultipleInstance", PolicyText(GetInstancePolicy()));
  String pid;
  pid.Format(u"%u", plat::CurrentProcessId());
  entry->SetString(u"ProcessId", pid);
  entry->SetString(u"Title", GetAppName());
  (void)doc->GetRoot()->InsertChild(entry.Get(), nullptr, false);
}

bool PlatformApp::CheckInstancePolicy() {
  OpenIPC();
  {
    TableLock lock;
    if (!lock.Opened()) {
      // No lock can be made (the shared-object folder is missing or not
      // ours): like an unavailable table, the policy cannot be applied. That
      // is said, and the start goes on (to fail on its own reason when the
      // queue needs the same folder) instead of ending as if refused.
      const int err = errno;
      String line = u"!!!!!! Multiple instance table unavailable, policy not applied: ";
      line += String::FromUtf8(std::strerror(err));
      DebugStream().PrintLine(line.GetWChars());
      return true;
    }
    if (!lock.Held())
      return false;
    Ref<Document> doc = ReadInstanceTable();
    if (!doc || !Status::IsOK()) {
      // The table cannot be kept here (no room under the file-size limit, a
      // system error): the policy cannot be applied. That is said on the debug
      // stream and the application runs, rather than ending as if refused.
      String line = u"!!!!!! Multiple instance table unavailable, policy not applied: " + Status::GetErrorText();
      DebugStream().PrintLine(line.GetWChars());
      Status::ClearError();
      return true;
    }
    if (IsStartAllowed(doc.Get(), GetStrictestPolicy(doc.Get()))) {
      // What killed runs left in the shared folder goes first.
      plat::SweepSharedObjects(kSharedNameRoot);
      AddInstanceEntry(doc.Get());
      WriteInstanceTable(doc.Get());
      plat::Liveness::Mark(LivenessName(plat::CurrentProcessId()).c_str());
      return true;
    }
  }
  if (!BringInstancesToFront(Var(), IPCFlagSystem | IPCFlagFront)) {
    String line = u"!!!!!! The running instance could not be brought to the front: " + Status::GetErrorText();
    DebugStream().PrintLine(line.GetWChars());
    Status::ClearError();
  }
  DebugStream().PrintLine(u"!!!!!! Failed multiple instance policy, aborting...");
  return false;
}

// The queries read the table under its lock too: a writer may be half-way.
namespace {

Ref<Document> ReadTableLocked(PlatformApp* app) {
  TableLock lock;
  if (!lock.Held())
    return nullptr;
  Status::ClearError(true);
  Ref<Document> doc = app->ReadInstanceTable();
  if (!Status::IsOK())
    doc = nullptr;
  return doc;
}

}  // namespace

void PlatformApp::ListInstancePids(Var& out, const String& guidText, bool excludeSelf) {
  Ref<Document> doc = ReadTableLocked(this);
  if (!doc)
    return;
  String guid = guidText.IsEmpty() ? AppGuidText(this) : guidText;
  const uint32_t self = plat::CurrentProcessId();
  int32_t index = out.IsArray() ? out.GetValueCount() : 0;
  for (::Node* child = doc->GetRoot()->FirstChild(); child; child = child->NextSibling()) {
    uint32_t pid = uint32_t(child->GetInt32(u"ProcessId", 0));
    if (!child->GetString(u"Name", String()).EqualsNoCase(guid) || (excludeSelf && pid == self))
      continue;
    out.ElementAt(index++).SetInt32(int32_t(pid));
  }
}

void PlatformApp::GetRunningApplications(Var& out, bool excludeSelf) {
  out.Clear();
  (void)out.GetArray();
  Ref<Document> doc = ReadTableLocked(this);
  if (!doc)
    return;
  const uint32_t self = plat::CurrentProcessId();
  int32_t index = 0;
  for (::Node* child = doc->GetRoot()->FirstChild(); child; child = child->NextSibling()) {
    uint32_t pid = uint32_t(child->GetInt32(u"ProcessId", 0));
    if (excludeSelf && pid == self)
      continue;
    Var& item = out.ElementAt(index++);
    item.Coerce(VarTypeJSObj);
    item[u"name"].SetStringW(child->GetString(u"Title", String()));
    item[u"guid"].SetStringW(child->GetString(u"Name", String()));
    item[u"multipleInstancePolicy"].SetStringW(child->GetString(u"MultipleInstance", String()));
    item[u"version"].SetStringW(child->GetString(u"Version", String()));
    item[u"processID"].SetInt32(int32_t(pid));
  }
}

bool PlatformApp::IsOtherInstanceRunning(bool sameVersion) {
  Ref<Document> doc = ReadTableLocked(this);
  if (!doc)
    return false;
  String guid = AppGuidText(this);
  String version = GetField(FieldVersion);
  const uint32_t self = plat::CurrentProcessId();
  for (::Node* child = doc->GetRoot()->FirstChild(); child; child = child->NextSibling()) {
    if (!child->GetString(u"Name", String()).EqualsNoCase(guid) ||
        uint32_t(child->GetInt32(u"ProcessId", 0)) == self)
      continue;
    if (!sameVersion || child->GetString(u"Version", String()).EqualsNoCase(version))
      return true;
  }
  return false;
}

bool PlatformApp::BringInstancesToFront(const Var& value, uint32_t flags) {
  Var pids;
  ListInstancePids(pids, String(), true);
  bool delivered = true;
  for (int32_t i = 0; pids.IsArray() && i < pids.GetValueCount(); ++i) {
    if (IPCQueue::Post(value, uint32_t(pids.ElementAt(i).GetInt32()), flags)) continue;
    // The first failure is kept as the status; the other instances are still tried.
    if (delivered) Status::Push();
    Status::ClearError();
    delivered = false;
  }
  if (!delivered) Status::Pop();
  return delivered;
}
