// Attachments: compiling a file into the application and reading it back.
#include "host/DT_Attachment.h"

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "system/DT_SysFile.h"
#include "types/DT_Macro.h"
#include "values/DT_Var.h"

// Stores a file from disk in an application's compiled data and serves it back as a stream at run
// time. Compile writes the file's time as four big-endian bytes followed by the contents, and
// NeedsCompile compares the file's present time with that of the compiled data. GetStream later
// lays an AttachmentStream over the same bytes and skips the first four, so writer and reader must
// keep to one layout. The table at the end binds these functions to the member names of
// rsc-Attachment.
String ExpandNodePath(NodeId* node, const char16_t* attribute) {
  String path = node ? node->GetAttribute(String(attribute), String()) : String();
  MacroContext context;
  context.scope = node;
  path = MacroExpander().Expand(path, &context);
  path.ReplaceChar(u'\\', u'/');
  return path;
}

// The work runs between Status::Push and Pop, so an error from opening the file does not reach the
// caller. The answer starts as true and is changed only by a file that opens: one that exists but
// cannot be opened counts as stale, and equal times count as up to date.
bool IsCompiledFileStale(const String& path, const Var& compiledTime) {
  Status::Push();
  bool needed = true;
  if (SysFile::Exists(path)) {
    Ref<SysFile> file(DT_NEW SysFile());
    if (file->Open(path, SYSFILE_READ | SYSFILE_OPEN_EXISTING))
      needed = file->GetFileTime().GetSeconds() > compiledTime.GetDateTime();
  }
  Status::Pop();
  return needed;
}

namespace {

String ExpandedPath(NodeId* node) { return ExpandNodePath(node, u"path"); }

}  // namespace

// The time is read highest byte first: 65 00 00 01 gives 0x65000001 seconds. The buffer then
// covers the size - 4 bytes behind it, which belong to data, so m_data holds a reference for the
// life of the stream. GetStream turns away blocks under 4 bytes before they get here.
AttachmentStream::AttachmentStream(CompileDataStream* data) : m_data(data), m_buffer(DT_NEW Buffer()) {
  const uint8_t* bytes = data->GetData();
  const uint32_t size = data->GetSize();
  GetTimeStamp() = DateTime::FromSeconds(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                                         uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]));
  m_buffer->Associate(const_cast<uint8_t*>(bytes + 4), int32_t(size - 4));
  // An attached file is read as bytes: lines are 8-bit text.
  m_buffer->SetInputMode(StreamNativeOrder | StreamText8Bit);
  SetInput(m_buffer.Get(), m_buffer.Get());
  SetSeek(m_buffer.Get(), m_buffer.Get());
}

AttachmentStream::~AttachmentStream() {
  SetInput(nullptr, nullptr);
  SetSeek(nullptr, nullptr);
  m_buffer->FreeData();
  if (m_data)
    m_data->ReleaseData();
}

// A stream once made is kept and shared, position included. A null result is not remembered, so a
// later call looks at the node again.
Ref<AttachmentStream> Attachment::GetStream() {
  if (m_stream)
    return m_stream;
  Ref<NodeId> node = GetNode();
  if (!node)
    return m_stream;
  Ref<CompileDataStream> data = node->GetCompileData();
  // Nodes of an XML document carry no compiled data; a block shorter than its
  // time stamp is not an attachment's.
  if (!data || !data->GetData() || data->GetSize() < 4)
    return m_stream;
  m_stream = Ref<AttachmentStream>(DT_NEW AttachmentStream(data.Get()));
  return m_stream;
}

String Attachment::GetPath() {
  Ref<NodeId> node = GetNode();
  return node ? node->GetAttribute(u"path", String()) : String();
}

void Attachment::Compile(NodeId* node, OutputStream* out) {
  Status::ClearError();
  String path = ExpandedPath(node);
  Ref<SysFile> file(DT_NEW SysFile());
  if (!file->Open(path, SYSFILE_READ | SYSFILE_OPEN_EXISTING))
    return;
  uint32_t seconds = file->GetFileTime().GetSeconds();
  uint32_t savedMode = out->GetOutputMode();
  // Only the byte order bits change, to match the big-endian read in AttachmentStream, and the
  // caller's mode is back before the contents follow.
  out->SetOutputMode((savedMode & ~StreamByteOrderMask) | StreamNetworkOrder);
  out->WriteUInt32(seconds);
  out->SetOutputMode(savedMode);
  uint8_t block[4096];
  for (;;) {
    int n = file->Read(block, sizeof block);
    if (n <= 0)
      break;
    out->Write(block, n);
  }
  file->Close();
}

bool Attachment::NeedsCompile(NodeId* node, const Var& compiledTime) {
  return IsCompiledFileStale(ExpandedPath(node), compiledTime);
}

namespace {

Attachment* Self(void* self) { return static_cast<Attachment*>(static_cast<Object*>(self)); }

Object* AttachmentCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Attachment(); }
bool AttachmentInit(void*, AttributeSet*, NodeId*) { return true; }
void AttachmentComp(NodeId* node, OutputStream* out) { Attachment::Compile(node, out); }
bool AttachmentCompN(NodeId* node, const Var& reference) { return Attachment::NeedsCompile(node, reference); }
void GetPathP(void* self, Var& out) { out.SetStringW(Self(self)->GetPath()); }
void GetStreamP(void* self, Var& out) {
  Ref<AttachmentStream> stream = Self(self)->GetStream();
  out.SetObject(stream.Get());
}

}  // namespace

DT_NATIVE_BEGIN(RscAttachment)
  DT_NATIVE(u"rsc-Attachment", u"~ctor", AttachmentCtor);
  DT_NATIVE(u"rsc-Attachment", u"~init", AttachmentInit);
  DT_NATIVE(u"rsc-Attachment", u"~comp", AttachmentComp);
  DT_NATIVE(u"rsc-Attachment", u"~compn", AttachmentCompN);
  DT_NATIVE(u"rsc-Attachment", u"path-~get", GetPathP);
  DT_NATIVE(u"rsc-Attachment", u"stream-~get", GetStreamP);
DT_NATIVE_END(RscAttachment)
