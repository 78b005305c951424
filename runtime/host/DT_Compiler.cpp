// sys-Compiler: the build of a deployment, step by step.
//
// A package is made as a copy of the target's loader beside the output (a
// temporary name in the output's folder), the resources are added to that
// copy, and only a complete copy replaces the output (plat::WriteFileReplacing:
// written beside it, flushed and renamed over it). The temporary
// files of a build (the copy, the hive, the compressed runtime and hive) are
// removed on every path that ends the build. Between steps the build looks
// at the worker's stop request and ends there.
#include "host/DT_Compiler.h"

#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "host/DT_FileCopy.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "system/DT_File.h"
#include "system/DT_FindFiles.h"
#include "system/DT_SysError.h"
#include "system/DT_SysFile.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_DateTime.h"

#include "platform/deploy/LaunchRecord.h"
#include "platform/deploy/Locator.h"
#include "platform/deploy/Package.h"
#include "platform/deploy/ScrambleKey.h"
#include "platform/kernel/Md5.h"
#include "platform/kernel/ReplaceFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using plat::deploy::VersionNumber;

namespace {

// Builds a deployment on a worker thread and reports its progress through events. Start settles
// the inputs, from a document when a path was given, and launches the worker, whose Run leads to
// RunBuild and on to BuildDeployment. That function works through the steps in order, keeping its
// paths, digests and sizes in a Build record, and Check after a step turns the error status or a
// stop request into a message and an early return. RunBuild then cleans up on success and failure
// alike, restores the application's attributes and announces the end. The script members at the
// bottom set the inputs before Start and read the results.
constexpr uint32_t kStopWaitMs = 5000;
constexpr int kChunk = 65535;

std::string Utf8(const String& text) { return std::string(text.ToUtf8().GetChars()); }

// The first character "1", "T", "Y", "t" or "y" is true.
bool IsTrueText(const String& text) {
  // "true", "Yes" and "1" count as true; "0", "false", "on" and the empty text do not.
  if (text.IsEmpty())
    return false;
  char16_t c = text.GetAt(0);
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

bool StatFile(const String& path, struct stat* st) { return stat(Utf8(path).c_str(), st) == 0; }

int64_t WriteTimeNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Not newer than the reference time (a file that cannot be read counts as newer).
bool NotNewerThan(const String& path, int64_t referenceNs) {
  // Equal times count as not newer, and the comparison is made in nanoseconds, so two writes
  // within the same second can still be told apart.
  struct stat st;
  return StatFile(path, &st) && WriteTimeNs(st) <= referenceNs;
}

// The file name with its extension.
String FileNameOf(const String& path) {
  for (int i = path.Length() - 1; i >= 0; --i) {
    if (IsDirSep(path.GetAt(i)))
      return path.Mid(i + 1);
  }
  return path;
}

// "/x/out" gives "/x", "/out" gives "/" and a bare "out" gives ".", so the result always names a
// folder in which a temporary file can be made.
String FolderOf(const String& path) {
  for (int i = path.Length() - 1; i >= 0; --i) {
    if (IsDirSep(path.GetAt(i)))
      return i == 0 ? String(u"/") : path.Left(i);
  }
  return String(u".");
}

// The macros are expanded against the given node, so the same text can give different paths for
// different applications. Backslashes are turned afterwards, which covers those a macro brought
// in.
String ExpandForNode(NodeId* node, const String& text) {
  MacroExpander expander;
  MacroContext context;
  context.scope = node;
  String out = expander.Expand(text, &context);
  out.ReplaceChar(u'\\', u'/');
  return out;
}

// zlib's code is the error's value.
void RecordCompressionError(int code) {
  Status::SetErrorAt(u"DT_ERR_INTERNAL", FormatErrorMessage(u"DT_ERR_INTERNAL", {{u"err", u"Compression Error"}}), code,
                     0, __FILE__, __LINE__);
}

void RecordSystemFailure(const char16_t* func, int error) {
  DT_SET_ERROR(DT_ERR_WIN32_GENERAL, {u"func", func}, {u"err", String::FromUtf8(strerror(error))},
               {u"errno", error});
}

}  // namespace

// Streams the source through zlib in chunks of 65535 bytes and tells the end of the file by a
// short read. Status must be clear on entry, because it is tested after each read to find a failed
// one. A failure can leave part of the destination behind; the build writes to temporary files,
// which it removes.
bool CompressFile(const String& source, const String& destination) {
  File in(Path(source), u"rb", false), out(Path(destination), u"wb", false);
  if (!in.Open() || !out.Open())
    return false;
  z_stream z{};
  int code = deflateInit(&z, Z_DEFAULT_COMPRESSION);
  if (code != Z_OK) {
    RecordCompressionError(code);
    return false;
  }
  std::vector<uint8_t> input(kChunk), output(kChunk);
  int flush = Z_NO_FLUSH;
  do {
    int n = in.Read(input.data(), kChunk);
    if (!Status::IsOK()) {
      deflateEnd(&z);
      return false;
    }
    // A length that is an exact multiple of the chunk needs one more round: for 131070 bytes the
    // third read returns 0, and deflate is called with Z_FINISH and no input to write the end of
    // the stream.
    flush = n < kChunk ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input.data();
    z.avail_in = uInt(n);
    // A completely filled output buffer means deflate may hold more, so it is called again with
    // the same input. Space left over means this chunk has been taken in.
    do {
      z.next_out = output.data();
      z.avail_out = kChunk;
      code = deflate(&z, flush);
      int have = kChunk - int(z.avail_out);
      if (code == Z_STREAM_ERROR || (have && out.Write(output.data(), have) != have)) {
        deflateEnd(&z);
        // A failed write has normally recorded its own error, which says more than zlib's code and
        // must not be overwritten.
        if (Status::IsOK())
          RecordCompressionError(code);
        return false;
      }
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  out.Close();
  return Status::IsOK();
}

namespace {

// XORs the file with the scramble key, chunk by chunk, in place.
bool ScrambleFile(const String& path) {
  // The file is changed where it stands, so the caller must take the digest of the plain contents
  // first, as BuildDeployment does. A failure part way leaves some chunks changed and the rest
  // not.
  File file(Path(path), u"r+b", false);
  if (!file.Open())
    return false;
  std::vector<uint8_t> chunk(kChunk);
  int offset = 0;
  for (;;) {
    file.Seek(offset, 0);
    int n = file.Read(chunk.data(), kChunk);
    if (!Status::IsOK())
      return false;
    if (n <= 0)
      break;
    // The offset in the file goes along with the chunk, so the result does not depend on where the
    // chunk borders fall.
    plat::deploy::Scramble(chunk.data(), size_t(n), uint64_t(offset));
    // The read moved the position past the chunk; without going back, the changed bytes would land
    // on the next one.
    file.Seek(offset, 0);
    if (file.Write(chunk.data(), n) != n)
      return false;
    offset += n;
    if (n < kChunk)
      break;
  }
  file.Close();
  return Status::IsOK();
}

bool ReadWholeFile(const String& path, std::vector<uint8_t>& out) {
  File file(Path(path), u"rb", false);
  if (!file.Open())
    return false;
  // An empty file is a success with an empty vector. A read that comes up short without an error
  // of its own gets one here, so the caller never takes a partly filled vector for the whole file.
  int size = file.GetSize();
  out.resize(size_t(size > 0 ? size : 0));
  if (size > 0 && file.Read(out.data(), size) != size && Status::IsOK())
    DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u"short read"}, {u"file", path});
  return Status::IsOK();
}

// A text field of the launch record: the low byte of each character, cut to
// the field, NUL padded, no terminator when full.
void PutText(uint8_t* record, size_t at, size_t size, const String& text) {
  // Nothing is written behind the text. The padding is there because the caller hands in a record
  // filled with zeros.
  for (size_t i = 0; i < size && int(i) < text.Length(); ++i)
    record[at + i] = uint8_t(text.GetAt(int(i)));
}

// The lowest byte goes first whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01.
void PutU32(uint8_t* record, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    record[at + i] = uint8_t(value >> (8 * i));
}

// Depth first, the node before its children: any node whose type reports a
// change since the reference time.
bool TreeChangedSince(NodeId* node, const Var& reference) {
  // A node without type information is not asked, but its children still are. The first change
  // found ends the walk, and errors left by the lookup or the hooks are cleared so that they do
  // not fail the next Check.
  if (Ref<InterfaceTI> type = FindInterfaceTIForNode(node)) {
    if (type->RunCompnHooks(node, reference))
      return true;
  }
  Status::ClearError();
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (TreeChangedSince(child.Get(), reference))
      return true;
  }
  return false;
}

// The node of the identity: in the repository, else in the "config.xml"
// files of the install folder's device catalogue, loaded one after another
// until it is found (files that do not load are passed over).
Ref<NodeId> FindDeviceDefinition(const String& id) {
  // An empty or null identity means that no device was named and gives null without a search. The
  // caller treats a null result as nothing to add, so the errors of the search are cleared along
  // the way.
  NodeGuid guid;
  guid.Parse(id);
  if (id.IsEmpty() || guid.IsNull())
    return Ref<NodeId>();
  Ref<NodeId> device = Repository::FindById(guid);
  Status::ClearError();
  if (device)
    return device;
  Var files;
  String catalogue = String::FromUtf8((plat::deploy::GetInstallFolder() + "/devices").c_str());
  FindFiles(u"config.xml", catalogue, true, files, false);
  Status::ClearError();
  // Documents loaded during the search stay in the repository, so a later build finds the device
  // in the first lookup. The loop stops at the file that supplied it.
  for (int32_t i = 0; i < files.GetValueCount() && !device; ++i) {
    Ref<Document> document = Document::Create();
    if (document->Load(files[i].GetStringW()) && Status::IsOK())
      Repository::AddXmlDocument(document.Get(), 0x87, nullptr, nullptr);
    Status::ClearError();
    device = Repository::FindById(guid);
    Status::ClearError();
  }
  return device;
}

// The skin a device definition names: the one of the definition's own file
// (a catalogue file keeps it beside its devices, an application that
// carries its device keeps it beside the device), else any the repository
// holds, as the emulator finds it at run time.
Ref<NodeId> FindDeviceSkin(NodeId* device) {
  String name = device->GetAttribute(u"Skin", String());
  if (name.IsEmpty())
    return Ref<NodeId>();
  // Climbs to the topmost parent, so the first search covers the whole tree the device belongs to.
  // That gives a skin shipped with the device preference over one of the same name elsewhere.
  Ref<NodeId> top(device);
  while (Ref<NodeId> up = top->GetParent())
    top = up;
  Ref<NodeId> skin = top->FindByName(name, u"DeviceEmulatorSkin");
  Status::ClearError();
  if (!skin)
    skin = Repository::FindByName(name, u"DeviceEmulatorSkin");
  Status::ClearError();
  return skin;
}

}  // namespace

// What one build made and noted; the temporary files it removes at the end.
struct Compiler::Build {
  // Lives on the stack of RunBuild for one build. The two digests and sizes describe the plain
  // runtime and hive, before compression or scrambling, and end up in the launch record.
  SysEvent* stop = nullptr;
  Thread* worker = nullptr;
  String outputName;
  String appVersion, appPolicy;
  String runtimePath, loaderPath, packagePath;
  String buildPath;          // the package being made, beside the output
  String hivePath, packedPath, runtimeTemp;
  uint8_t runtimeDigest[16] = {};
  uint32_t runtimeSize = 0;
  uint8_t appDigest[16] = {};
  uint32_t appSize = 0;
  VersionNumber version;
  bool trackingOff = false;

  bool StopRequested() const { return worker && worker->IsStopRequested(); }
  void RemoveTemporaries() {
    // The finished package is not in this list. Each path is emptied after its removal, so a
    // second call does nothing, and a file that was never made has an empty path and is passed
    // over.
    for (String* path : {&buildPath, &hivePath, &packedPath, &runtimeTemp}) {
      if (!path->IsEmpty())
        unlink(Utf8(*path).c_str());
      *path = String();
    }
  }
};

void CompilerWorker::Run(Ref<SysEvent> stopEvent) { m_owner->RunBuild(stopEvent.Get()); }

Compiler::Compiler() = default;

// The output is also stored as the requested one, which LoadDeployment prefers to a deployment's
// own. The runtime can be bound only as a resource of a package, so without COMPILE_PACKAGE that
// option is dropped.
Compiler::Compiler(const String& outputPath, NodeId* application, const String& deploymentId, uint32_t options)
    : m_outputPath(outputPath), m_application(application), m_deploymentId(deploymentId), m_options(options) {
  m_requestedOutput = outputPath;
  if (!(m_options & COMPILE_PACKAGE))
    m_options &= ~uint32_t(COMPILE_BIND_RUNTIME);
}

Compiler::Compiler(NodeId* deployment) { LoadDeployment(deployment); }

// The worker calls back through a plain pointer to this object, so it is asked to stop, with a
// wait of up to 5000 ms, before the members go away.
Compiler::~Compiler() {
  if (m_worker)
    m_worker->Stop(kStopWaitMs);
}

// The worker replaces the text while scripts may be reading it, so both sides take the lock and
// the reader leaves with its own String.
String Compiler::GetErrorText() {
  std::lock_guard<std::mutex> guard(m_textLock);
  return m_errorText;
}

// Translates the deployment's attributes into members and option bits. The options start afresh
// from COMPILE_PACKAGE, so bits set earlier are lost; the two override bits come back whenever
// their text is not empty. A policy or version already set wins over the deployment's, except that
// requireCurrent replaces the version with that of the running runtime.
void Compiler::LoadDeployment(NodeId* deployment) {
  m_deploymentId = deployment->GetGuid().ToString().Left(32);
  m_application = deployment->FindRoot(u"app-Application");
  if (m_requestedOutput.IsEmpty())
    m_outputPath = ExpandForNode(m_application.Get(), deployment->GetAttribute(u"output", String()));
  else
    m_outputPath = m_requestedOutput;
  m_options = COMPILE_PACKAGE;
  // A deployment not marked for a device is built for the desktop, which makes BuildDeployment use
  // WIN32 as its target in place of the application's own.
  if (!IsTrueText(deployment->GetAttribute(u"device", String())))
    m_options |= COMPILE_DESKTOP;
  if (IsTrueText(deployment->GetAttribute(u"runtime", String())))
    m_options |= COMPILE_BIND_RUNTIME;
  if (IsTrueText(deployment->GetAttribute(u"compress", String())))
    m_options |= COMPILE_COMPRESS;
  if (deployment->GetAttribute(u"codeObfuscation", String()).CompareNoCase(u"Simple") == 0)
    m_options |= COMPILE_SCRAMBLE;
  if (IsTrueText(deployment->GetAttribute(u"requireCurrent", String())))
    m_runtimeVersion = GetRuntimeVersionText();
  if (m_runtimePolicy.IsEmpty())
    m_runtimePolicy = deployment->GetAttribute(u"runtimePolicy", String());
  if (m_runtimeVersion.IsEmpty())
    m_runtimeVersion = deployment->GetAttribute(u"runtimeVersion", String());
  if (!m_runtimePolicy.IsEmpty())
    m_options |= COMPILE_POLICY_OVERRIDE;
  if (!m_runtimeVersion.IsEmpty())
    m_options |= COMPILE_VERSION_OVERRIDE;
}

// Calling it during a build does nothing. The finished flag goes down before the inputs are
// loaded, and each path that gives up raises it again; otherwise a script polling isFinished would
// wait for a build that never began.
void Compiler::Start() {
  if (m_worker && !IsFinished())
    return;
  if (m_worker)
    m_worker->Stop(kStopWaitMs);
  m_workerStarted = false;
  m_finished.store(false, std::memory_order_release);
  if (!m_applicationPath.IsEmpty()) {
    Ref<Document> document = Document::Create();
    if (!document->Load(m_applicationPath) || !Status::IsOK()) {
      m_finished.store(true, std::memory_order_release);
      return;
    }
    Ref<NodeId> root = Repository::AddXmlDocument(document.Get(), 7, nullptr, nullptr);
    Ref<NodeId> deployment;
    // With a name, the deployment is searched for from the application's root; without one, the
    // first direct child of type app-Deployment is taken, and deeper ones are not considered.
    if (root && !m_deploymentName.IsEmpty()) {
      deployment = root->FindByName(m_deploymentName, u"app-Deployment");
    } else if (root) {
      for (Ref<NodeId> child = root->GetFirstChild(); child && !deployment; child = child->GetNextSibling()) {
        if (child->GetType().CompareNoCase(u"app-Deployment") == 0)
          deployment = child;
      }
    }
    if (!deployment) {
      String text;
      text.Format(u"Failed to locate deployment '%s'", m_deploymentName.GetWChars());
      Status::SetErrorAt(u"DT_ERR_GENERAL", text, 1, 0, __FILE__, __LINE__);
      m_finished.store(true, std::memory_order_release);
      return;
    }
    LoadDeployment(deployment.Get());
  }
  if (!m_application) {
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", u"No application to build"});
    m_finished.store(true, std::memory_order_release);
    return;
  }
  if (!m_worker)
    m_worker = DT_NEW CompilerWorker(this);
  if (!m_worker->Start()) {
    m_finished.store(true, std::memory_order_release);
    return;
  }
  m_workerStarted = true;
  // A build that no script variable holds still runs to its end and is heard.
  m_buildHold->Started();
}

void Compiler::Stop() {
  if (m_worker)
    m_worker->Stop(kStopWaitMs);
}

// Runs on the worker thread. BuildDeployment may return from any step, so everything that must
// happen regardless of the outcome stands here: removing the temporary files, turning change
// tracking back on and restoring the attributes.
void Compiler::RunBuild(SysEvent* stopEvent) {
  Status::ClearError();
  m_scriptFailure = String();
  {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_errorText = String();
  }
  Build build;
  build.stop = stopEvent;
  build.worker = m_worker.Get();
  BuildDeployment(build);
  build.RemoveTemporaries();
  if (build.trackingOff)
    m_application->SetTrackChanges(true);
  RestoreRuntimeAttributes();
  // Raised only after the clean-up and before the event, so a CompileFinished handler finds
  // isFinished true and the application's own attributes back in place. The hold is given up last,
  // after the event has gone out.
  m_finished.store(true, std::memory_order_release);
  FireEvent(u"CompileFinished", Var());
  m_buildHold->Ended();
}

void Compiler::Message(const String& type, const String& text, const String& nodeId, int32_t line) {
  Var args;
  args[u"msgType"].SetStringW(type);
  args[u"msgText"].SetStringW(text);
  args[u"nodeId"].SetStringW(nodeId);
  args[u"line"].SetInt32(line);
  FireEvent(u"CompileMessage", args);
}

// The gate between two steps. A stop request becomes an error of its own unless a real one is
// already there. On failure the text is stored for errorText, sent as a message if announce is
// set, and the status cleared. An error is therefore reported by one call only: the caller has to
// act on the false result, as a second call would find the status clear.
bool Compiler::Check(Build& build, bool announce) {
  if (Status::IsOK() && build.StopRequested())
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", u"The build was stopped"});
  if (Status::IsOK())
    return true;
  String text = Status::GetErrorText();
  {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_errorText = text;
  }
  Status::ClearError();
  if (announce)
    Message(u"error", text);
  return false;
}

// Receives the hive writer's events while BuildHive is subscribed and passes them on as
// CompileMessage, with the node they concern. Other event names are ignored.
void Compiler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  bool error = name == u"HiveBuildError";
  if (!error && name != u"HiveBuildInfo")
    return;
  Var args = record.GetArgs();
  String text = args.GetElementStringW(u"Msg", u"");
  String nodeId = args.GetElementStringW(u"NodeId", u"");
  Message(error ? u"error" : u"information", text, nodeId);
  // A script module whose text could not be read would leave the built
  // application without its code: the first such error ends the build.
  if (error && m_scriptFailure.IsEmpty()) {
    // Errors from other node types are passed on as messages and do not end the build by
    // themselves. The status is cleared because a node that is not found must not look like a
    // failed step.
    NodeGuid guid;
    guid.Parse(nodeId);
    Ref<NodeId> node = guid.IsNull() ? Ref<NodeId>() : Repository::FindById(guid);
    Status::ClearError();
    if (node && node->GetType().CompareNoCase(u"app-ScriptModule") == 0)
      m_scriptFailure = text.IsEmpty() ? String(u"A script module could not be compiled") : text;
  }
}

// Lays out the application, then the device definition and skin if they apply, and writes the
// result to the path. No statement returns between adding and removing the listeners, so the two
// stay paired on failure too; keep it that way when adding steps.
bool Compiler::BuildHive(Build& build, const String& path) {
  Ref<HiveWriter> writer(DT_NEW HiveWriter());
  writer->SetStringMode(2);
  if (m_buildTarget.CompareNoCase(u"WIN32") != 0)
    writer->SetAlignment(4);
  writer->AddListener(this, u"HiveBuildError", true);
  writer->AddListener(this, u"HiveBuildInfo", true);
  bool ok = writer->AddRoot(m_application.Get(), true);
  // The device definition and, when the build is for another target than the
  // application's, the emulator skin that definition names.
  Ref<NodeId> device = ok ? FindDeviceDefinition(m_application->GetAttribute(u"deviceGUID", String())) : Ref<NodeId>();
  // A device definition the application carries itself is laid out with
  // it already.
  bool deviceInside = false;
  // Climbs from the device through its parents comparing GUIDs. If the application is among them,
  // adding the device as a root would lay the same nodes out twice.
  for (Ref<NodeId> up = device; up && !deviceInside; up = up->GetParent())
    deviceInside = up->GetGuid() == m_application->GetGuid();
  if (device) {
    if (!deviceInside)
      ok = writer->AddRoot(device.Get(), true);
    // The targets differ when, for example, an application whose Target is not WIN32 is built with
    // COMPILE_DESKTOP. It then runs under emulation and needs the skin.
    if (ok && m_target.CompareNoCase(m_buildTarget) != 0) {
      Ref<NodeId> skin = FindDeviceSkin(device.Get());
      // A skin inside the definition's own tree, or inside the application
      // (one that carries its device), is laid out with it already.
      bool inside = false;
      for (Ref<NodeId> up = skin; up && !inside; up = up->GetParent())
        inside = up->GetGuid() == device->GetGuid() || up->GetGuid() == m_application->GetGuid();
      if (skin && !inside)
        ok = writer->AddRoot(skin.Get(), true);
    }
  }
  if (ok) {
    File out(Path(path), u"w+b", false);
    if (out.Open() && Check(build)) {
      writer->Build(out, true);
      out.Close();
    }
  }
  writer->RemoveListener(this, u"HiveBuildError");
  writer->RemoveListener(this, u"HiveBuildInfo");
  if (!Check(build))
    return false;
  if (m_scriptFailure.IsEmpty())
    return true;
  // Its message went out with the node; the build ends with that text.
  Status::SetErrorAt(u"DT_ERR_GENERAL", m_scriptFailure, 1, 0, __FILE__, __LINE__);
  return Check(build, false);
}

// Opens the package, puts one resource and commits it, so the copy on disk is complete again after
// each call. Errors and stop requests are handled by Check in here; a caller needs to test only
// the result.
bool Compiler::WriteResource(Build& build, uint32_t type, uint32_t id, std::vector<uint8_t> data) {
  plat::deploy::PackageWriter writer;
  if (int error = writer.Open(Utf8(build.buildPath))) {
    RecordSystemFailure(u"BeginUpdateResourceW", error);
    return Check(build);
  }
  writer.Put(type, id, 0, std::move(data));
  if (int error = writer.Commit())
    RecordSystemFailure(u"UpdateResourceW", error);
  return Check(build);
}

// The application's icon: its rsc-Image's file as an icon group and images.
// A missing file binds nothing; a damaged one is reported and the build goes on.
void Compiler::BindIcon(Build& build) {
  // No icon attribute, or a name without a matching image, leaves the loader's resources as they
  // are and is not reported.
  String iconName = m_application->GetAttribute(u"icon", String());
  if (iconName.IsEmpty())
    return;
  Ref<NodeId> image = m_application->FindByName(iconName, u"rsc-Image");
  Status::ClearError();
  if (!image)
    return;
  String path = ExpandForNode(m_application.Get(), image->GetAttribute(u"path", String()));
  plat::deploy::FileSource source(Utf8(path));
  if (!source.IsOpen())
    return;
  plat::deploy::IconGroup icon;
  const char* why = "";
  if (!plat::deploy::ReadIconFile(source, &icon, &why)) {
    DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", String::FromUtf8(why)}, {u"file", path});
    // The result is left unused on purpose: the call sends the message and clears the status, so
    // the damaged icon does not fail the next step.
    Check(build);
    return;
  }
  if (!WriteResource(build, plat::deploy::kRtGroupIcon, plat::deploy::kResIconGroup, icon.group))
    return;
  // Image number i is stored under kResIconFirst + i, so three images take three consecutive ids.
  // The group has already been written and refers to them, which is why their order must not
  // change.
  for (size_t i = 0; i < icon.images.size(); ++i) {
    std::vector<uint8_t> bytes(icon.images[i].size);
    if (!bytes.empty() && !source.ReadAt(icon.images[i].offset, bytes.data(), bytes.size())) {
      DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u"short read"}, {u"file", path});
      Check(build);
      return;
    }
    if (!WriteResource(build, plat::deploy::kRtIcon, plat::deploy::kResIconFirst + uint32_t(i), std::move(bytes)))
      return;
  }
}

// The order matters: overrides first, since the version and policy select the runtime and loader;
// then the up-to-date test, before anything is created; then the copy of the loader and its
// resources; the output itself last. A return at any point is enough to abandon the build, because
// RunBuild does the clean-up.
void Compiler::BuildDeployment(Build& build) {
  NodeId* app = m_application.Get();
  build.outputName = FileNameOf(m_outputPath);
  m_target = app->GetAttribute(u"Target", String());
  m_buildTarget = (m_options & COMPILE_DESKTOP) ? String(u"WIN32") : m_target;
  Message(u"information", u"Building " + build.outputName + u" for target " + m_buildTarget);
  // The overrides below write to the application's own node. With tracking off they are not
  // recorded as changes made to the application.
  app->SetTrackChanges(false);
  build.trackingOff = true;

  // Runtime overrides: the hive carries them, RestoreRuntimeAttributes puts
  // the application's own values back.
  bool hasAttributes = app->GetAttributes() && !app->GetAttributes()->IsEmptySet();
  if ((m_options & COMPILE_VERSION_OVERRIDE) || IsTrueText(app->GetAttribute(u"requireCurrent", u"0"))) {
    if (hasAttributes) {
      if (!(m_options & COMPILE_VERSION_OVERRIDE))
        m_runtimeVersion = GetRuntimeVersionText();
      // The old value is saved before it is replaced, and the option bit is set so that
      // RestoreRuntimeAttributes knows to put it back. With no attributes nothing is overridden,
      // and the restore makes the same test.
      m_savedVersion = app->GetAttribute(u"runtimeVersion", String());
      app->GetAttributes()->SetString(u"runtimeVersion", m_runtimeVersion);
      m_options |= COMPILE_VERSION_OVERRIDE;
    }
  }
  if ((m_options & COMPILE_POLICY_OVERRIDE) && hasAttributes) {
    m_savedPolicy = app->GetAttribute(u"runtimePolicy", String());
    app->GetAttributes()->SetString(u"runtimePolicy", m_runtimePolicy);
  }
  // Read after the overrides, so these are the values that the hive will carry and that the search
  // for the runtime uses.
  build.appVersion = app->GetAttribute(u"RuntimeVersion", String());
  build.appPolicy = app->GetAttribute(u"RuntimePolicy", String());
  Message(u"information", u"Setting app runtime version to " + build.appVersion);
  Message(u"information", u"Setting app runtime policy to " + build.appPolicy);
  if (!Check(build))
    return;

  std::string runtime;
  if (!plat::deploy::FindRuntimeLibrary(Utf8(m_buildTarget).c_str(), Utf8(build.appVersion).c_str(),
                                        Utf8(build.appPolicy).c_str(), nullptr, &runtime))
    DT_SET_ERROR(DT_ERR_NO_RUNTIME, {u"policy", build.appPolicy}, {u"version", build.appVersion});
  if (!Check(build))
    return;
  build.runtimePath = String::FromUtf8(runtime.c_str());

  if (m_options & COMPILE_PACKAGE) {
    // Under the policy "Latest" the loader is requested with an empty version, so the version
    // attribute does not restrict the choice.
    bool latest = build.appPolicy.CompareNoCase(u"Latest") == 0;
    bool console = app->GetAttribute(u"RunMode", String()).CompareNoCase(u"CONSOLE") == 0;
    std::string loader =
        plat::deploy::GetLoaderPath(Utf8(m_buildTarget), latest ? std::string() : Utf8(build.appVersion), console);
    if (loader.empty())
      DT_SET_ERROR(DT_ERR_NO_RUNTIME);
    if (!Check(build))
      return;
    build.loaderPath = String::FromUtf8(loader.c_str());
  }
  // The package is named by the output path as given: loaders carry no
  // extension here, so none is added.
  build.packagePath = m_outputPath;

  // The build is skipped only if the runtime, the loader, the application's document and every
  // node's hook all report nothing newer than the package. A missing package, or one that cannot
  // be examined, is always built. The hooks get the time in whole seconds, while the files are
  // compared in nanoseconds.
  if (m_options & COMPILE_SKIP_UP_TO_DATE) {
    struct stat st;
    if (StatFile(build.packagePath, &st)) {
      int64_t t = WriteTimeNs(st);
      String document = app->GetDocumentPath();
      Var reference;
      reference.SetDateTime(DateTime::FromUnixTime(st.st_mtime).GetSeconds());
      if (NotNewerThan(build.runtimePath, t) && (build.loaderPath.IsEmpty() || NotNewerThan(build.loaderPath, t)) &&
          (document.IsEmpty() || NotNewerThan(document, t)) && !TreeChangedSince(app, reference)) {
        Message(u"information", build.outputName + u" is up-to-date. Nothing to do.");
        return;
      }
    }
    Status::ClearError();
  }

  // Must come before the temporary name, which is made in this same folder.
  SysFile::CreateDirectories(build.packagePath, false, true);
  if (!Check(build))
    return;
  build.buildPath = Path::MakeTempFileName(Path(FolderOf(build.packagePath))).GetString();
  if (!Check(build))
    return;

  // Without a package the output is the bare hive: no loader, no launch record, and no compression
  // or scrambling.
  if (!(m_options & COMPILE_PACKAGE)) {
    if (!BuildHive(build, build.buildPath))
      return;
  } else {
    // The loader, copied by a file copier and polled until it is done.
    Ref<FileCopy> copier(DT_NEW FileCopy());
    copier->Start(build.loaderPath, false, build.buildPath, false, true);
    // State 1 is a copy still running and state 2 a failed one. The 100 ms pause sets how soon a
    // stop request is noticed; the copier is then stopped, and Check reports the stop.
    while (copier->GetState() == 1 && !build.StopRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (build.StopRequested())
      copier->Stop();
    else if (copier->GetState() == 2)
      DT_SET_ERROR(DT_ERR_FILE_COPY, {u"err", copier->GetErrorText()});
    if (!Check(build))
      return;
    chmod(Utf8(build.buildPath).c_str(), 0755);

    // Digest and size are taken from the runtime file as installed, whether or not it is bound,
    // and before any compression.
    if (plat::DigestFile(Utf8(build.runtimePath).c_str(), build.runtimeDigest) != 0)
      DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u"cannot digest"}, {u"file", build.runtimePath});
    struct stat st;
    build.runtimeSize = StatFile(build.runtimePath, &st) ? uint32_t(st.st_size) : 0;
    build.version = plat::deploy::ParseVersion(Utf8(build.appVersion).c_str());
    if (!Check(build))
      return;

    if (m_options & COMPILE_BIND_RUNTIME) {
      // A bound runtime is recorded with the version of the file itself; otherwise the record
      // carries the version the application asked for.
      build.version = plat::deploy::GetFileVersion(Utf8(build.runtimePath));
      String bound = build.runtimePath;
      if (m_options & COMPILE_COMPRESS) {
        Message(u"information", u"Compressing runtime");
        build.runtimeTemp = Path::MakeTempFileName(Path()).GetString();
        // CompressFile's own result is dropped by the comma, since a failure is in the status and
        // Check reads it there.
        if (!Check(build) || (!CompressFile(build.runtimePath, build.runtimeTemp), !Check(build)))
          return;
        bound = build.runtimeTemp;
      }
      Message(u"information", u"Binding runtime");
      std::vector<uint8_t> bytes;
      ReadWholeFile(bound, bytes);
      if (!Check(build) || !WriteResource(build, plat::deploy::kRtRcData, plat::deploy::kResRuntime, std::move(bytes)))
        return;
    }

    build.hivePath = Path::MakeTempFileName(Path()).GetString();
    build.packedPath = Path::MakeTempFileName(Path()).GetString();
    if (!Check(build))
      return;
    Message(u"information", u"Building app");
    if (!BuildHive(build, build.hivePath))
      return;
    // Has to precede scrambling, which changes the hive in place. The record thus describes the
    // plain hive, against which the unpacked one can be compared.
    if (plat::DigestFile(Utf8(build.hivePath).c_str(), build.appDigest) != 0)
      DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u"cannot digest"}, {u"file", build.hivePath});
    build.appSize = StatFile(build.hivePath, &st) ? uint32_t(st.st_size) : 0;
    if (!Check(build))
      return;
    // Scrambling comes before compression, so whoever reads the package must inflate first and
    // unscramble second.
    if (m_options & COMPILE_SCRAMBLE) {
      Message(u"information", u"Obfuscating app");
      ScrambleFile(build.hivePath);
      if (!Check(build))
        return;
    }
    String application = build.hivePath;
    if (m_options & COMPILE_COMPRESS) {
      Message(u"information", u"Compressing app");
      CompressFile(build.hivePath, build.packedPath);
      if (!Check(build))
        return;
      application = build.packedPath;
    }
    std::vector<uint8_t> bytes;
    ReadWholeFile(application, bytes);
    if (!Check(build) ||
        !WriteResource(build, plat::deploy::kRtRcData, plat::deploy::kResApplication, std::move(bytes)))
      return;

    // Filled with zeros, which supplies the padding for the text fields and a defined value for
    // any byte not set below.
    std::vector<uint8_t> record(plat::deploy::kLaunchRecordSize, 0);
    NodeGuid guid;
    guid.Parse(m_deploymentId);
    guid.GetBytes(record.data() + plat::deploy::kRecGuid);
    memcpy(record.data() + plat::deploy::kRecRuntimeDigest, build.runtimeDigest, 16);
    memcpy(record.data() + plat::deploy::kRecAppDigest, build.appDigest, 16);
    uint32_t flags = 0;
    // One flag covers both resources, as the same option compresses the hive and, if bound, the
    // runtime.
    if (m_options & COMPILE_COMPRESS)
      flags |= plat::deploy::kRecFlagCompressed;
    String runMode = app->GetAttribute(u"RunMode", String());
    // Set for any run mode other than an empty one or "Default", so an explicit "desktop" sets it
    // as well.
    if (!runMode.IsEmpty() && runMode.CompareNoCase(u"Default") != 0)
      flags |= plat::deploy::kRecFlagRunMode;
    if (m_options & COMPILE_BIND_RUNTIME)
      flags |= plat::deploy::kRecFlagRuntimeBound;
    if (m_options & COMPILE_SCRAMBLE)
      flags |= plat::deploy::kRecFlagScrambled;
    PutU32(record.data(), plat::deploy::kRecFlags, flags);
    PutText(record.data(), plat::deploy::kRecTarget, plat::deploy::kRecTargetSize, m_buildTarget);
    // One byte less than the field is offered, so the version always ends in a zero. Target,
    // policy and name may fill their fields completely.
    PutText(record.data(), plat::deploy::kRecVersion, plat::deploy::kRecVersionSize - 1,
            String::FromUtf8(build.version.ToText().c_str()));
    PutText(record.data(), plat::deploy::kRecPolicy, plat::deploy::kRecPolicySize, build.appPolicy);
    PutText(record.data(), plat::deploy::kRecName, plat::deploy::kRecNameSize, app->GetAttribute(u"Name", String()));
    PutU32(record.data(), plat::deploy::kRecRuntimeSize, build.runtimeSize);
    PutU32(record.data(), plat::deploy::kRecAppSize, build.appSize);
    // Seconds since 30 December 1899, UTC, in 32 bits (wraps in 2036).
    PutU32(record.data(), plat::deploy::kRecBuildTime, uint32_t(int64_t(time(nullptr)) + plat::deploy::kRecEpochOffset));
    if (!WriteResource(build, plat::deploy::kRtRcData, plat::deploy::kResLaunchRecord, std::move(record)))
      return;
    BindIcon(build);
    // BindIcon returns nothing and has reported its own errors, so only a stop request can end the
    // build here.
    if (build.StopRequested() && !Check(build))
      return;
  }

  // The finished package replaces the output whole and flushed, through the
  // one replacement rule: a kill or a full disk leaves the old package or the
  // new one, never part of one.
  std::vector<uint8_t> package;
  // The package is read back in full, because the replacement takes its bytes from memory. Until
  // the call below succeeds, the previous output has not been touched.
  if (!ReadWholeFile(build.buildPath, package) || !Check(build))
    return;
  if (int error = plat::WriteFileReplacing(Utf8(build.packagePath), package.data(), package.size(),
                                           (m_options & COMPILE_PACKAGE) ? 0755 : 0666))
    RecordSystemFailure(u"MoveFileExW", error);
  if (!Check(build))
    return;
  // The path is emptied once the file is gone, so RemoveTemporaries does not try to delete it
  // again.
  unlink(Utf8(build.buildPath).c_str());
  build.buildPath = String();
  Message(u"information", build.outputName + u" built successfully.");
}

// Undoes the overrides according to the option bits that BuildDeployment used. Tracking is
// switched off around the writes, so that putting the old values back does not count as a change
// either.
void Compiler::RestoreRuntimeAttributes() {
  NodeId* app = m_application.Get();
  if (!app || !app->GetAttributes() || app->GetAttributes()->IsEmptySet())
    return;
  app->SetTrackChanges(false);
  if (m_options & COMPILE_POLICY_OVERRIDE)
    app->GetAttributes()->SetString(u"runtimePolicy", m_savedPolicy);
  if (m_options & COMPILE_VERSION_OVERRIDE)
    app->GetAttributes()->SetString(u"runtimeVersion", m_savedVersion);
  app->SetTrackChanges(true);
}

// --- Script members ------------------------------------------------------------------

namespace {

// The untyped pointer is an Object, so it is first cast to that; going straight to Compiler could
// give a wrong address if the Object part does not stand at its start.
Compiler* Self(void* self) { return static_cast<Compiler*>(static_cast<Object*>(self)); }

Object* CompilerCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Compiler(); }

void GetApplicationPath(void* self, Var& out) { out.SetStringW(Self(self)->m_applicationPath); }
void PutApplicationPath(void* self, const Var& in) { Self(self)->m_applicationPath = in.GetStringW(); }
void GetDeploymentName(void* self, Var& out) { out.SetStringW(Self(self)->m_deploymentName); }
void PutDeploymentName(void* self, const Var& in) { Self(self)->m_deploymentName = in.GetStringW(); }
// Gives back the output the script asked for, not the path in use: it stays empty when the
// deployment's own output attribute supplies the path.
void GetOutputPath(void* self, Var& out) { out.SetStringW(Self(self)->m_requestedOutput); }
void PutOutputPath(void* self, const Var& in) { Self(self)->m_requestedOutput = in.GetStringW(); }
void GetRuntimeVersion(void* self, Var& out) { out.SetStringW(Self(self)->m_runtimeVersion); }
// The bit makes the override count for an application set directly. When a deployment is loaded,
// LoadDeployment rebuilds the options and derives the bit from the text again.
void PutRuntimeVersion(void* self, const Var& in) {
  Self(self)->m_runtimeVersion = in.GetStringW();
  Self(self)->SetOptions(Self(self)->GetOptions() | COMPILE_VERSION_OVERRIDE);
}
void GetRuntimePolicy(void* self, Var& out) { out.SetStringW(Self(self)->m_runtimePolicy); }
void PutRuntimePolicy(void* self, const Var& in) {
  Self(self)->m_runtimePolicy = in.GetStringW();
  Self(self)->SetOptions(Self(self)->GetOptions() | COMPILE_POLICY_OVERRIDE);
}
void GetIsFinished(void* self, Var& out) { out.SetBool(Self(self)->IsFinished()); }
void GetErrorTextP(void* self, Var& out) { out.SetStringW(Self(self)->GetErrorText()); }
// Returns once the worker is launched; the outcome arrives through CompileMessage and
// CompileFinished, or by polling isFinished and errorText.
void StartM(void* self, Var&, Var&, Var&) { Self(self)->Start(); }
// Blocks the calling script for up to 5000 ms while the worker comes to its next stop test.
void StopM(void* self, Var&, Var&, Var&) { Self(self)->Stop(); }

}  // namespace

DT_NATIVE_BEGIN(SysCompiler)
  DT_NATIVE(u"sys-Compiler", u"~ctor", CompilerCtor);
  DT_NATIVE(u"sys-Compiler", u"applicationPath-~get", GetApplicationPath);
  DT_NATIVE(u"sys-Compiler", u"applicationPath-~put", PutApplicationPath);
  DT_NATIVE(u"sys-Compiler", u"deploymentName-~get", GetDeploymentName);
  DT_NATIVE(u"sys-Compiler", u"deploymentName-~put", PutDeploymentName);
  DT_NATIVE(u"sys-Compiler", u"outputPath-~get", GetOutputPath);
  DT_NATIVE(u"sys-Compiler", u"outputPath-~put", PutOutputPath);
  DT_NATIVE(u"sys-Compiler", u"runtimeVersion-~get", GetRuntimeVersion);
  DT_NATIVE(u"sys-Compiler", u"runtimeVersion-~put", PutRuntimeVersion);
  DT_NATIVE(u"sys-Compiler", u"runtimePolicy-~get", GetRuntimePolicy);
  DT_NATIVE(u"sys-Compiler", u"runtimePolicy-~put", PutRuntimePolicy);
  // The finished flag and the error text are registered with a getter alone, since the build sets
  // them.
  DT_NATIVE(u"sys-Compiler", u"isFinished-~get", GetIsFinished);
  DT_NATIVE(u"sys-Compiler", u"errorText-~get", GetErrorTextP);
  DT_NATIVE(u"sys-Compiler", u"start", StartM);
  DT_NATIVE(u"sys-Compiler", u"stop", StopM);
DT_NATIVE_END(SysCompiler)
