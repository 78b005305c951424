// Script modules.
#include "script/DT_ScriptModule.h"

#include <jsapi.h>
#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>
#include <js/friend/ErrorMessages.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeInfo.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"
#include "repository/DT_Node.h"

#include "platform/kernel/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <vector>

struct Module::Private {
  JS::PersistentRootedScript script;
};

Module::Module() { m_private = new Private(); }

Module::~Module() {
  // A prefixed module listens to its owner's events.
  EventListener::DetachAll();
  if (m_engine) m_engine->UnregisterModule(this);
  delete m_private;
}

void Module::AttachToEngine(ScriptEngine* engine) {
  m_engine = engine;
  if (engine) engine->RegisterModule(this);
}

void Module::SetSource(const String& text, const String& identity) {
  m_source = text;
  m_identity = identity;
  m_hasSource = true;
}

String Module::GetIdentity() const {
  if (m_node) return m_node->GetGuid().ToString();
  return m_identity;
}

// A module's text file: a regular file no larger than a document may be
// (a folder or a device is no module text); answers 0 or an errno value.
static int ReadFileText(const String& path, String& text) {
  std::vector<char> data;
  int err = plat::ReadRegularFile(path.ToUtf8().GetChars(), MaxDocumentBytes, data);
  if (err == plat::kNotRegularFile) return EISDIR;
  if (err != 0) return err;
  text = String::FromFileText(data.data(), (int)data.size());
  return 0;
}

bool Module::GetSourceText(NodeId* node, String& text, String* expandedPath) {
  String path = node->GetAttribute(u"path", String());
  if (path.IsEmpty()) {
    text = node->GetText();
    return true;
  }
  MacroExpander expander;
  MacroContext context;
  context.scope = node;
  String expanded = expander.Expand(path, &context);
  expanded.ReplaceChar(u'\\', u'/');
  if (expandedPath) *expandedPath = expanded;
  struct stat st;
  if (stat(expanded.ToUtf8().GetChars(), &st) != 0)
    DT_FAIL(false, DT_ERR_JS_MOD_MISSING, {u"file", expanded}, {u"mod", node->GetAttribute(u"Name", String())});
  if (int err = ReadFileText(expanded, text))
    DT_FAIL(false, DT_ERR_FILE_OPEN, {u"err", String(err == EISDIR ? "not a regular file" : strerror(err))},
            {u"file", expanded});
  return true;
}

// The engine's out-of-memory error carries no place: the report names the
// module, what it was doing and the bound it ran into (the engine's own heap,
// or the process's memory as the engine's watch measures it).
void Module::ReportOutOfMemory(ScriptEngine* engine, const StringA& fileName, bool compiling, int32_t textLength) {
  JS_ClearPendingException(engine->GetContext());
  String message;
  const String bound = ScriptEngine::DescribeMemoryBoundReached();
  if (compiling) {
    message.Format(u"out of memory while compiling the module (%d MiB of text; it reached %s)", int(textLength >> 20),
                   bound.GetWChars());
  } else {
    message.Format(u"out of memory while running the module's top level (it reached %s)", bound.GetWChars());
  }
  engine->ReportError(message, String::FromUtf8(fileName.GetChars()), 0, String(), 0, JSMSG_OUT_OF_MEMORY,
                      compiling ? 0 : kScriptReportException);
}

bool Module::Compile() {
  ScriptEngine* engine = m_engine ? m_engine.Get() : GetScriptEngine();
  if (!engine || !engine->GetContext()) return false;
  engine->ClearErrorRecord();
  String text;
  if (m_node) {
    Ref<CompileDataStream> data = m_node->GetCompileData();
    if (data && data->GetSize() > 0) {
      const uint8_t* bytes = data->GetData();
      uint32_t size = data->GetSize();
      uint32_t length = 0;
      while (length < size && bytes[length]) ++length;
      // Compiled text is UTF-8; older compiled data held Latin-1 bytes.
      text = String::FromFileText(reinterpret_cast<const char*>(bytes), (int)length);
      data->ReleaseData();
    } else if (!GetSourceText(m_node.Get(), text, nullptr)) {
      m_state |= 1;
      return false;
    }
  } else {
    text = m_source;
  }
  JSContext* cx = engine->GetContext();
  JS::RootedObject scope(cx, GetEngineObject() ? GetEngineObject() : GetParentEngineObject());
  JS::RootedObject global(cx, engine->GetGlobal());
  if (!scope) scope = global;
  JSAutoRealm ar(cx, global);
  engine->SetCurrentModule(this);
  engine->RaiseCompileCount();
  StringA fileName = GetIdentity().ToUtf8();
  JS::CompileOptions options(cx);
  options.setFileAndLine(fileName.GetChars(), 0);
  if (scope != global) options.setNonSyntacticScope(true);
  JS::SourceText<char16_t> source;
  JSScript* script = nullptr;
  engine->BeginCompileHeap();
  if (source.init(cx, text.GetWChars(), (size_t)text.Length(), JS::SourceOwnership::Borrowed))
    script = JS::Compile(cx, options, source);
  const bool outOfMemory = !script && JS_IsThrowingOutOfMemory(cx);
  engine->EndCompileHeap();
  engine->SetCurrentModule(nullptr);
  m_state |= 1;
  if (!script) {
    // A module that never runs gives its compile count back, so that paced
    // collections are not switched off for the rest of the process.
    engine->LowerCompileCount();
    if (outOfMemory) ReportOutOfMemory(engine, fileName, true, text.Length());
    else engine->ReportPendingException(false);
    return false;
  }
  m_private->script.init(cx, script);
  return true;
}

bool Module::Run() {
  Status::ClearError();
  if (!(m_state & 1)) {
    Compile();
    if (!Status::IsOK()) return false;
  }
  if (!m_private->script.initialized() || !m_private->script) return false;
  if (m_state & 2) return true;
  ScriptEngine* engine = m_engine ? m_engine.Get() : GetScriptEngine();
  if (!engine || !engine->GetContext()) return false;
  // The module's own script may release the module.
  KeepAlive<Module> keep(this);
  JSContext* cx = engine->GetContext();
  JS::RootedObject global(cx, engine->GetGlobal());
  JS::RootedObject scope(cx, GetEngineObject() ? GetEngineObject() : GetParentEngineObject());
  JSAutoRealm ar(cx, global);
  engine->ClearErrorRecord();
  JS::RootedScript script(cx, m_private->script);
  JS::RootedValue rval(cx);
  bool ok;
  // The module sees its scope object, then every engine object that holds
  // it, up to the global: an application's functions, variables and
  // children are plain names in the modules of its children.
  std::vector<JSObject*> objects = ScopeChainOf(cx, scope, global);
  if (!objects.empty()) {
    JS::RootedObjectVector chain(cx);
    ok = chain.append(objects.data(), objects.size()) && JS_ExecuteScript(cx, chain, script, &rval);
  } else {
    ok = JS_ExecuteScript(cx, script, &rval);
  }
  m_state |= 2;
  engine->LowerCompileCount();
  if (!ok && JS_IsThrowingOutOfMemory(cx)) ReportOutOfMemory(engine, GetIdentity().ToUtf8(), false, 0);
  else if (!ok) engine->ReportPendingException(true);
  return ok && !engine->IsErrorPending();
}

void Module::OnEvent(EventRecord& record) {
  if (!m_owner) return;
  Ref<TypeNamespace> ns = m_owner->GetTypeNamespace();
  Ref<InterfaceTI> iface;
  ns.CastTo(iface);
  DispatchScriptEvent(record, iface.Get());
}

// --- Life-cycle hooks of app-ScriptModule ----------------------------------------------

namespace {

Object* Module_New(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Module(); }

void Module_Comp(NodeId* node, OutputStream* out) {
  if (node->GetAttribute(u"path", String()).IsEmpty()) return;
  String text;
  if (!Module::GetSourceText(node, text, nullptr)) return;
  StringA bytes = text.ToUtf8();
  out->Write(bytes.GetChars(), bytes.Length());
  char zero = 0;
  out->Write(&zero, 1);
}

bool Module_CompN(NodeId* node, const Var& reference) {
  if (node->GetAttribute(u"path", String()).IsEmpty()) return false;
  String path;
  Status::Push();
  MacroExpander expander;
  MacroContext context;
  context.scope = node;
  path = expander.Expand(node->GetAttribute(u"path", String()), &context);
  path.ReplaceChar(u'\\', u'/');
  Status::Pop();
  struct stat st;
  if (stat(path.ToUtf8().GetChars(), &st) != 0) return true;
  // Compare the file's last write with the reference time (both local seconds).
  return DateTime::FromUnixTime(st.st_mtime).GetSeconds() > reference.GetDateTime();
}

}  // namespace

DT_NATIVE_BEGIN(ScriptModule)
  DT_NATIVE(u"app-ScriptModule", u"~ctor", Module_New);
  DT_NATIVE(u"app-ScriptModule", u"~comp", Module_Comp);
  DT_NATIVE(u"app-ScriptModule", u"~compn", Module_CompN);
DT_NATIVE_END(ScriptModule)
