// Native library calls: binding a declaration, and the call with its
// conversions in both directions.
#include "host/DT_WinCall.h"

#include <dlfcn.h>

#include <atomic>
#include <cassert>
#include <cerrno>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Library.h"
#include "types/DT_Macro.h"
#include "values/DT_Var.h"
#include "host/DT_NativeValue.h"

namespace {

// Atomic, so that the source can be installed while another thread is binding a call.
std::atomic<PlatformNameSource> g_platformName{nullptr};

// Line breaks are removed from the reason. If nothing is left, the code supplies the text: 2 gives
// "system error #2" and 0 gives "(unknown error)".
void RecordSystemFailure(const char16_t* function, const String& reason, int code) {
  String text(reason);
  text.ReplaceAll(u"\r", u"");
  text.ReplaceAll(u"\n", u"");
  if (text.IsEmpty())
    text = code ? String().Format(u"system error #%d", code) : String(u"(unknown error)");
  DT_SET_ERROR(DT_ERR_WIN32_GENERAL, {u"func", function}, {u"err", text}, {u"errno", code});
}

}  // namespace

void SetPlatformNameSource(PlatformNameSource source) { g_platformName.store(source); }

String GetPlatformName() {
  // Loaded once, so the null test and the call use the same pointer.
  PlatformNameSource source = g_platformName.load();
  return source ? source() : String(u"WIN32");
}

// --- WinCall -------------------------------------------------------------------------------------

WinCall::WinCall() = default;
WinCall::~WinCall() = default;

// Waits for a running Invoke, which holds the same lock. The pointers into the type set are
// dropped before the set, and the set goes before the source it was built on. The next Invoke
// binds again.
void WinCall::ClearBinding() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_bound = false;
  m_proc = nullptr;
  m_params.clear();
  m_return = nullptr;
  m_callerCleanup = false;
  m_call.reset();
  m_types.reset();
  m_source.reset();
}

// Used for error messages: the object's own name comes first, then the name attribute of its node,
// and an empty string when there is no node.
String WinCall::DeclarationName() {
  if (!GetName().IsEmpty())
    return GetName();
  return m_node ? m_node->GetAttribute(u"name", String()) : String();
}

// Runs with m_lock held by Invoke. m_bound becomes true only at the end, so each early return
// leaves the declaration unbound and the next Invoke starts over.
bool WinCall::Bind() {
  m_bound = false;
  m_params.clear();
  m_return = nullptr;
  m_call.reset();
  m_types.reset();
  if (!m_node)
    DT_FAIL(false, DT_ERR_BAD_DLL_REF, {u"wincall", DeclarationName()}, {u"target", GetPlatformName()});

  // 1. The library reference of the running platform.
  String platform = GetPlatformName();
  // The first child with a matching target wins, compared without case; later ones for the same
  // platform are not looked at.
  Ref<NodeId> reference;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetType().EqualsNoCase(u"app-DllReference") &&
        child->GetAttribute(u"target", String()).EqualsNoCase(platform)) {
      reference = child;
      break;
    }
  }
  if (!reference)
    DT_FAIL(false, DT_ERR_BAD_DLL_REF, {u"wincall", DeclarationName()}, {u"target", platform});

  // 2. The library, its name's macros expanded with the declaration as context.
  MacroContext context;
  context.scope = m_node.Get();
  m_library = MacroExpander().Expand(reference->GetAttribute(u"dllname", String()), &context);
  String reason;
  // Cleared so that a value left by an earlier call is not reported as the cause of a failed load.
  errno = 0;
  void* handle = OpenSharedLibrary(m_library, &reason);
  if (!handle) {
    RecordSystemFailure(u"LoadLibraryW", reason, errno);
    return false;
  }

  // 3. The function; symbols are 8-bit.
  m_entryPoint = StringA(reference->GetAttribute(u"entrypoint", String()));
  // Discards an older message, so that the text read after a failed dlsym belongs to this lookup.
  dlerror();
  void* proc = dlsym(handle, m_entryPoint.GetChars());
  if (!proc) {
    // dlerror also clears the message, so it is called once. The text is recorded before dlclose,
    // which may overwrite it.
    const char* why = dlerror();
    RecordSystemFailure(u"GetProcAddress", why ? String::FromUtf8(why) : String(), 0);
    dlclose(handle);
    return false;
  }

  // 4. The parameters, 5. the return type and convention.
  m_source = std::make_unique<NodeDeclSource>(m_node.Get());
  m_types = std::make_unique<NativeTypeSet>(m_source.get());
  // Runs parallel to m_params, in document order, which is also the order in which Invoke matches
  // the given values.
  std::vector<const NativeType*> types;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetType().EqualsNoCase(u"app-Parameter"))
      continue;
    const NativeType* type = m_types->Resolve(child->GetAttribute(u"typedef", String()));
    if (!type)
      return false;
    m_params.push_back({child->GetAttribute(u"name", String()), type});
    types.push_back(type);
  }
  m_return = m_types->Resolve(m_node->GetAttribute(u"returnTypeDef", String()));
  if (!m_return)
    return false;
  m_callerCleanup = m_node->GetAttribute(u"CallConvention", String()).EqualsNoCase(u"cdecl");
  m_call = NativeCall::Prepare(m_return, types);
  if (!m_call)
    return false;
  // One frame holds every argument's storage and the return buffer, each at
  // a multiple of 16 bytes.
  m_frameOffsets.clear();
  // Each argument size is rounded up to 16. Sizes 4 and 24 give offsets 0 and 16, the return
  // buffer starts at 48, and with an 8-byte return value the frame takes 56 bytes.
  uint64_t frame = 0;
  for (size_t i = 0; i < m_params.size(); i++) {
    m_frameOffsets.push_back(frame);
    frame += (m_call->ArgumentSize(i) + 15) / 16 * 16;
  }
  m_returnOffset = frame;
  m_frameSize = frame + m_call->ReturnSize();
  // Sized here so that Invoke only fills in the addresses for its own frame.
  m_storage.assign(m_params.size(), nullptr);
  m_handle = handle;
  m_proc = proc;
  m_bound = true;
  assert(CheckBinding() && "a bound declaration is incomplete");
  return true;
}

// An unbound declaration passes, since its other fields may be partly filled. For a bound one,
// each argument must end at or before the return buffer, and that buffer must end inside the
// frame.
bool WinCall::CheckBinding() const {
  if (!m_bound)
    return true;
  if (!m_proc || !m_call || !m_return || !m_types)
    return false;
  if (m_storage.size() != m_params.size() || m_frameOffsets.size() != m_params.size())
    return false;
  for (size_t i = 0; i < m_params.size(); i++) {
    if (!m_params[i].type || m_frameOffsets[i] % 16 != 0 ||
        m_frameOffsets[i] + m_call->ArgumentSize(i) > m_returnOffset)
      return false;
  }
  return m_returnOffset + m_call->ReturnSize() <= m_frameSize;
}

void WinCall::Invoke(const Var& args, Var& result) {
  result.Clear();
  Status::ClearError();
  // Held until the result is built, because m_storage belongs to the object and describes one call
  // at a time. Concurrent invokes of one declaration therefore run one after another.
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bound && !Bind())
    return;
  // A binding can succeed although an error was recorded on the way; the function is not called
  // then.
  if (!Status::IsOK())
    return;

  // Anything but an array counts as no arguments. With three parameters and two values, the third
  // parameter is written from the empty Var, and surplus values are ignored.
  Ref<VarArray> given = args.IsArray() ? args.AsArray() : Ref<VarArray>();
  int32_t givenCount = given ? given->GetValueCount() : 0;
  // The argument block and return buffer are one allocation of the call;
  // everything the arguments point to is allocated beside it.
  NativeBlocks blocks;
  // The addresses stored in m_storage point into this block and are valid only while blocks
  // exists, so the results are read before the function returns.
  uint8_t* frame = static_cast<uint8_t*>(blocks.Allocate(m_frameSize));
  Var missing;
  for (size_t i = 0; i < m_params.size(); i++) {
    m_storage[i] = frame + m_frameOffsets[i];
    const Var& value = int32_t(i) < givenCount ? given->GetValue(int32_t(i)) : missing;
    WriteNativeValue(*m_params[i].type, value, static_cast<uint8_t*>(m_storage[i]), false, blocks);
  }
  uint8_t* returned = frame + m_returnOffset;
  m_call->Call(m_proc, returned, m_storage.data());

  static const String kResult(u"result"), kArgs(u"args");
  result.Coerce(VarTypeJSObj);
  Ref<VarArray> answer = result.AsArray();
  answer->Reserve(2);
  // Converted into a Var of the answer before the next Append, so this reference is not used after
  // the array changes.
  ReadNativeValue(*m_return, returned, false, answer->Append(kResult));
  Var& after = answer->Append(kArgs);
  after.Coerce(VarTypeJSObj);
  Ref<VarArray> afterArgs = after.AsArray();
  afterArgs->Reserve(int32_t(m_params.size()));
  // Reads the same storage the function was given, so changes it made to its arguments appear
  // under the parameter names.
  for (size_t i = 0; i < m_params.size(); i++)
    ReadNativeValue(*m_params[i].type, static_cast<const uint8_t*>(m_storage[i]), false,
                    afterArgs->Append(m_params[i].name));
}

// --- TypeDefinition ------------------------------------------------------------------------------

int32_t TypeDefinition::GetSize() {
  Status::ClearError();
  if (!m_node)
    return 0;
  // Built anew for each query, so the size follows the current node. The source is declared first
  // because the type set points to it and must be destroyed before it.
  NodeDeclSource source(m_node.Get());
  NativeTypeSet types(&source);
  const NativeType* type = types.ResolveDecl(GetName(), NodeDeclSource::ReadTypeDef(m_node.Get()));
  return type ? int32_t(type->Size()) : 0;
}

// --- Script members ------------------------------------------------------------------------------

namespace {

WinCall* AsWinCall(void* self) { return static_cast<WinCall*>(static_cast<Object*>(self)); }

Object* WinCallCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW WinCall(); }
// Initializing drops an earlier binding but does not bind, so errors in the declaration appear at
// the first invoke.
bool WinCallInit(void* self, AttributeSet*, NodeId*) {
  AsWinCall(self)->ClearBinding();
  return true;
}
// The script's arguments arrive in further, which Invoke expects to be an array.
void WinCallInvoke(void* self, Var&, Var& further, Var& result) { AsWinCall(self)->Invoke(further, result); }

Object* TypeDefinitionCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TypeDefinition(); }
// Shared by the two types that need no setup: the size of a type definition is computed on
// request, and a namespace has no state of its own.
bool PlainInit(void*, AttributeSet*, NodeId*) { return true; }
void GetSizeP(void* self, Var& out) {
  out.SetInt32(static_cast<TypeDefinition*>(static_cast<Object*>(self))->GetSize());
}

Object* NamespaceCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Namespace(); }

}  // namespace

DT_NATIVE_BEGIN(AppWinCall)
  DT_NATIVE(u"app-WinCall", u"~ctor", WinCallCtor);
  DT_NATIVE(u"app-WinCall", u"~init", WinCallInit);
  DT_NATIVE(u"app-WinCall", u"invoke", WinCallInvoke);
  DT_NATIVE(u"app-TypeDefinition", u"~ctor", TypeDefinitionCtor);
  DT_NATIVE(u"app-TypeDefinition", u"~init", PlainInit);
  // Only a getter is registered, since the size is derived from the declaration.
  DT_NATIVE(u"app-TypeDefinition", u"size-~get", GetSizeP);
  DT_NATIVE(u"app-Namespace", u"~ctor", NamespaceCtor);
  DT_NATIVE(u"app-Namespace", u"~init", PlainInit);
DT_NATIVE_END(AppWinCall)
