// Value conversion between engine values and Var.
//
// Script to Var keeps a visited map per conversion, so an object met twice
// (shared or cyclic) becomes a JSObjRef to the element block it was first
// converted into. Var to script keeps a build context (element block to
// engine object, and pending back references) so the same blocks come back as
// the same engine objects.
//
// Function texts are compiled only for values this process made itself: a
// Var whose function text arrived from outside (a file, a peer, a binary
// value) never reaches the compiler, because only values that carry the
// process's own mark are trusted (see IsTrustedFunctionText).
#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/Conversions.h>
#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Date.h>
#include <js/SourceText.h>
#include <mozilla/Vector.h>

#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/DT_JSPrivate.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "script/DT_ScriptValue.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"

// Bytes that reach scripts as an array of numbers (SetScriptByteArray).
class ScriptByteArray : public Object {
  DT_OBJECT(ScriptByteArray, Object)

public:
  explicit ScriptByteArray(Ref<Buffer> bytes) : m_bytes(std::move(bytes)) {}
  bool ToScript(JSContext* cx, JS::MutableHandleValue out) const {
    const int32_t count = m_bytes ? m_bytes->GetUsedSize() : 0;
    const uint8_t* data = count ? m_bytes->GetData() : nullptr;
    JS::RootedValueVector values(cx);
    if (!values.reserve(size_t(count))) return false;
    for (int32_t i = 0; i < count; ++i) values.infallibleAppend(JS::Int32Value(data[i]));
    JSObject* array = JS::NewArrayObject(cx, JS::HandleValueArray(values));
    if (!array) return false;
    out.setObject(*array);
    return true;
  }

private:
  Ref<Buffer> m_bytes;
};

// A script value handed through native code unchanged (a PassThrough
// argument): rooted while any Var holds it. Made, converted and let go on
// the main thread; the engine's shutdown lets go of every one still held.
class HeldScriptValue : public Object {
  DT_OBJECT(HeldScriptValue, Object)

public:
  HeldScriptValue(JSContext* cx, const JS::Value& value) : m_value(new JS::PersistentRootedValue(cx, value)) {
    All().insert(this);
  }
  ~HeldScriptValue() override { LetGo(); }
  void LetGo() {
    if (!m_value) return;
    All().erase(this);
    delete m_value;
    m_value = nullptr;
  }
  // False once the engine has gone.
  bool Get(JS::MutableHandleValue out) const {
    if (!m_value) return false;
    out.set(m_value->get());
    return true;
  }
  static std::set<HeldScriptValue*>& All() {
    static auto* all = new std::set<HeldScriptValue*>();
    return *all;
  }

private:
  JS::PersistentRootedValue* m_value;
};

namespace {

using script_objects::kScriptIntMin;
using script_objects::kScriptIntMax;

// The class of plain objects built from script-object values.
const JSClass kPlainValueClass = {"w4val", 0, nullptr};

// Function texts made by this process, by content. Texts converted from
// script functions are entered here; only entered texts are compiled back.
std::set<std::string>& TrustedFunctions() {
  static auto* texts = new std::set<std::string>();
  return *texts;
}

String JsStringToString(JSContext* cx, JSString* str, int32_t maxLength) {
  JS::RootedString s(cx, str);
  size_t length = JS_GetStringLength(s);
  if (maxLength >= 0 && (size_t)maxLength < length) length = (size_t)maxLength;
  std::u16string buffer(JS_GetStringLength(s), u'\0');
  if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(buffer.data(), buffer.size()), s)) return String();
  return String::FromUnits(buffer.data(), (int)length);
}

bool JsValueToVar(JSContext* cx, JS::HandleValue value, Var& out, std::map<JSObject*, VarArray*>& visited,
                  const String& name, int32_t maxLength);

bool JsDateToVar(JSContext* cx, JS::HandleObject obj, Var& out) {
  bool valid = false;
  if (!js::DateIsValid(cx, obj, &valid) || !valid) return false;
  double ms = 0;
  if (!js::DateGetMsecSinceEpoch(cx, obj, &ms)) return false;
  time_t seconds = (time_t)(ms / 1000.0);
  if (ms < 0 && (double)seconds * 1000.0 != ms) --seconds;
  struct tm local;
  if (!localtime_r(&seconds, &local)) return false;
  SystemTime st;
  st.wYear = (uint16_t)(local.tm_year + 1900);
  st.wMonth = (uint16_t)(local.tm_mon + 1);
  st.wDay = (uint16_t)local.tm_mday;
  st.wHour = (uint16_t)local.tm_hour;
  st.wMinute = (uint16_t)local.tm_min;
  st.wSecond = (uint16_t)local.tm_sec;
  const DateTime date = DateTime::FromSystemTime(st);
  double ole = 0;
  const long long year = (long long)local.tm_year + 1900;
  if (year < 100 || year > 9999 || !SystemTimeToOleDate(st, &ole) || !date.IsValid()) {
    // A moment the date value cannot hold goes on as its text, so that
    // whoever takes it can name it instead of losing it as no date.
    String text;
    text.Format(u"%lld-%02d-%02d %02d:%02d:%02d", year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
    out.SetStringW(text);
    return true;
  }
  out.SetDateTime(date.GetSeconds());
  return true;
}

bool JsFunctionToVar(JSContext* cx, JS::HandleObject obj, Var& out, const String& name) {
  JS::RootedFunction fun(cx, JS_GetObjectFunction(obj));
  if (!fun) return false;
  JS::RootedString text(cx, JS_DecompileFunction(cx, fun));
  if (!text) return false;
  String source = JsStringToString(cx, text, -1);
  // The body: from the first "{" to the last "}".
  int open = -1, close = -1;
  source.FindChar(u'{', 0, &open);
  for (int i = source.Length() - 1; i >= 0; --i) {
    if (source.GetWChars()[i] == u'}') { close = i; break; }
  }
  String body = (open >= 0 && close > open) ? source.Mid(open + 1, close - open - 1) : String();
  String whole = String(u"function ") + name + u"() {" + body + u"}";
  StringA text8(whole);
  TrustedFunctions().insert(std::string(text8.GetChars()));
  out.SetJSFunction(text8);
  return true;
}

bool JsObjectToVar(JSContext* cx, JS::HandleObject obj, Var& out, std::map<JSObject*, VarArray*>& visited,
                   int32_t maxLength) {
  bool isArray = false;
  if (!JS::IsArrayObject(cx, obj, &isArray)) return false;
  out.SetUninit();
  if (isArray) {
    out.Coerce(VarTypeArray);
  } else {
    out.Coerce(VarTypeJSObj);
  }
  Ref<VarArray> block = out.AsArray();
  visited[obj.get()] = block.Get();
  JS::Rooted<JS::IdVector> ids(cx, JS::IdVector(cx));
  if (!JS_Enumerate(cx, obj, &ids)) return false;
  JS::RootedValue value(cx);
  JS::RootedId id(cx);
  for (size_t i = 0; i < ids.length(); ++i) {
    id = ids[i];
    if (!JS_GetPropertyById(cx, obj, id, &value)) return false;
    if (value.isObject() && JS_ObjectIsFunction(&value.toObject())) continue;
    JS::RootedValue idValue(cx);
    if (!JS_IdToValue(cx, id, &idValue)) return false;
    JS::RootedString idText(cx, JS::ToString(cx, idValue));
    if (!idText) return false;
    String name = JsStringToString(cx, idText, -1);
    // Enumerated names are unique, so each property appends one element;
    // the value is converted first because appending may move elements.
    Var converted;
    JsValueToVar(cx, value, converted, visited, name, maxLength);
    block->Append(name).Swap(converted);
  }
  return true;
}

bool JsValueToVar(JSContext* cx, JS::HandleValue value, Var& out, std::map<JSObject*, VarArray*>& visited,
                  const String& name, int32_t maxLength) {
  if (value.isUndefined()) { out.SetUninit(); return true; }
  if (value.isNull()) { out.SetNull(); return true; }
  if (value.isInt32()) { out.SetInt32(value.toInt32()); return true; }
  if (value.isDouble()) { out.SetDouble(value.toDouble()); return true; }
  if (value.isBoolean()) { out.SetBool(value.toBoolean()); return true; }
  if (value.isString()) { out.SetStringW(JsStringToString(cx, value.toString(), maxLength)); return true; }
  if (!value.isObject()) { out.SetUninit(); return false; }
  JS::RootedObject obj(cx, &value.toObject());
  if (ScriptObject* bound = FindScriptObject(cx, obj)) {
    out.SetObject(ScriptCallTarget(bound));
    return true;
  }
  bool isDate = false;
  if (JS::ObjectIsDate(cx, obj, &isDate) && isDate && JsDateToVar(cx, obj, out)) return true;
  if (JS_ObjectIsFunction(obj)) return JsFunctionToVar(cx, obj, out, name);
  auto seen = visited.find(obj.get());
  if (seen != visited.end()) {
    out.SetJSObjRef(seen->second);
    return true;
  }
  return JsObjectToVar(cx, obj, out, visited, maxLength);
}

// The engine's key for each property name met while building objects, so
// that the same name is not looked up among the engine's atoms each time (an
// object built for every native call answer has the same few names). A slot
// holds the name's text block, which keeps the block from being reused for
// another text, and is found by the block's address: names that share a
// block share a key. One cache per thread (each thread runs its own
// engine); its keys are traced with the engine's roots and let go at
// shutdown.
// The slots are a heap block made on the thread's first use: the runtime
// is a library loaded at run time, whose thread-local data must stay small.
struct NameKey {
  String* name = nullptr;  // the block's holder; null: an empty slot
  jsid key;
};
constexpr size_t kNameKeySlots = 64;
thread_local NameKey* t_nameKeys = nullptr;

bool NameKeyFor(JSContext* cx, const String& name, JS::MutableHandleId out) {
  const char16_t* text = name.GetWChars();
  if (!t_nameKeys) t_nameKeys = new NameKey[kNameKeySlots];
  NameKey& slot = t_nameKeys[(reinterpret_cast<uintptr_t>(text) >> 4) % kNameKeySlots];
  if (slot.name && slot.name->GetWChars() == text) {
    out.set(slot.key);
    return true;
  }
  JS::RootedString atom(cx, JS_AtomizeUCStringN(cx, text, (size_t)name.Length()));
  if (!atom || !JS_StringToId(cx, atom, out)) return false;
  if (!slot.name) slot.name = new String();
  *slot.name = name;
  slot.key = out.get();
  return true;
}

struct BackRef {
  size_t builtIndex;  // the object holding the property, in BuildContext::built
  std::string name;
  VarArray* block;
};

struct BuildContext {
  JSContext* cx;
  JS::RootedObjectVector built;  // keeps every built object alive
  mozilla::Vector<VarArray*, 8> blocks;  // most values are a few blocks: no heap block of its own
  std::vector<BackRef> pending;
  explicit BuildContext(JSContext* c) : cx(c), built(c) {}
  JSObject* Find(VarArray* block) const {
    for (size_t i = 0; i < blocks.length(); ++i) {
      if (blocks[i] == block) return built[i];
    }
    return nullptr;
  }
};

bool VarToJsValue(JSContext* cx, const Var& in, JS::MutableHandleValue out, BuildContext* context);

size_t OwnIndex(const BuildContext& context, JSObject* obj) {
  for (size_t i = 0; i < context.built.length(); ++i) {
    if (context.built[i] == obj) return i;
  }
  return 0;
}

JSObject* DateTimeToJsDate(JSContext* cx, const Var& in) {
  DateTime dt(in.GetDateTime());
  if (!dt.IsValid()) return nullptr;
  SystemTime st = dt.ToSystemTime();
  return JS::NewDateObject(cx, st.wYear, st.wMonth - 1, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

bool CompileFunctionInto(JSContext* cx, JS::HandleObject target, const StringA& text) {
  if (!IsTrustedFunctionText(text)) return false;
  JS::CompileOptions options(cx);
  options.setFileAndLine("function", 1);
  String wide(text);
  JS::SourceText<char16_t> source;
  if (!source.init(cx, wide.GetWChars(), (size_t)wide.Length(), JS::SourceOwnership::Borrowed)) return false;
  JS::RootedObjectVector chain(cx);
  if (!chain.append(target)) return false;
  JS::RootedValue ignored(cx);
  if (!JS::Evaluate(cx, chain, options, source, &ignored)) {
    JS_ClearPendingException(cx);
    return false;
  }
  return true;
}

bool VarElementsToJsObject(JSContext* cx, const Var& in, JS::MutableHandleValue out, BuildContext& context) {
  Ref<VarArray> block = in.AsArray();
  out.setUndefined();
  if (!block) return false;
  if (in.GetType() == VarTypeArray) {
    // The elements are made first and the array of them at once: the engine
    // sets elements one by one many times slower. The block's entry is
    // filled once the array exists (back references are resolved after the
    // whole value is built); an element that cannot be made stays a hole.
    const size_t at = context.built.length();
    if (!context.built.append(nullptr)) return false;
    if (!context.blocks.append(block.Get())) return false;
    const int32_t count = block->GetValueCount();
    JS::RootedValueVector values(cx);
    if (!values.reserve(size_t(count))) return false;
    std::vector<uint32_t> holes;
    JS::RootedValue element(cx);
    for (int32_t i = 0; i < count; ++i) {
      // Numbers, the common element of long arrays, without the general path.
      const Var& value = block->GetValue(i);
      if (value.GetType() == VarTypeInt32) {
        const int32_t v = value.GetInt32();
        values.infallibleAppend(v >= kScriptIntMin && v <= kScriptIntMax ? JS::Int32Value(v) : JS::DoubleValue(v));
        continue;
      }
      if (!VarToJsValue(cx, value, &element, &context)) {
        element.setUndefined();
        holes.push_back(uint32_t(i));
      }
      values.infallibleAppend(element);
    }
    JS::RootedObject array(cx, JS::NewArrayObject(cx, JS::HandleValueArray(values)));
    if (!array) return false;
    for (uint32_t hole : holes)
      if (!JS_DeleteElement(cx, array, hole)) return false;
    context.built[at].set(array);
    out.setObject(*array);
    return true;
  }
  JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &kPlainValueClass, nullptr));
  if (!obj) return false;
  if (!context.built.append(obj)) return false;
  if (!context.blocks.append(block.Get())) return false;
  JS::RootedValue element(cx);
  JS::RootedId key(cx);
  for (int32_t i = 0; i < block->GetValueCount(); ++i) {
    const Var& value = block->GetValue(i);
    if (value.GetType() == VarTypeJSFunction) {
      CompileFunctionInto(cx, obj, value.GetStringA());
      continue;
    }
    if (!VarToJsValue(cx, value, &element, &context)) continue;
    const String& name = block->GetName(i);
    if (!NameKeyFor(cx, name, &key) || !JS_DefinePropertyById(cx, obj, key, element, JSPROP_ENUMERATE))
      return false;
    if (value.GetType() == VarTypeJSObjRef) {
      BackRef ref{OwnIndex(context, obj), std::string(StringA(name).GetChars()), value.GetJSObjRef()};
      context.pending.push_back(std::move(ref));
    }
  }
  out.setObject(*obj);
  return true;
}

bool VarToJsValue(JSContext* cx, const Var& in, JS::MutableHandleValue out, BuildContext* context) {
  out.setUndefined();
  switch (in.GetType()) {
    case VarTypeUninit: return true;
    case VarTypeNull: out.setNull(); return true;
    case VarTypeStringA:
    case VarTypeStringW:
    case VarTypeChar: {
      // 8-bit text is UTF-8 (what stores, libraries and settings hand back);
      // bytes that are not UTF-8 read as Latin-1.
      String text;
      if (const StringA* bytes = in.PeekStringA()) text = String::FromUtf8OrLatin1(bytes->GetChars(), bytes->Length());
      else text = in.GetStringW();
      JSString* str = JS_NewUCStringCopyN(cx, text.GetWChars(), (size_t)text.Length());
      if (!str) return false;
      out.setString(str);
      return true;
    }
    case VarTypeUChar: out.setInt32(in.GetUChar()); return true;
    case VarTypeInt16: out.setInt32(in.GetInt16()); return true;
    case VarTypeUInt16: out.setInt32(in.GetUInt16()); return true;
    case VarTypeInt32: {
      int32_t v = in.GetInt32();
      if (v >= kScriptIntMin && v <= kScriptIntMax) out.setInt32(v);
      else out.setDouble((double)v);
      return true;
    }
    case VarTypeUInt32: {
      uint32_t v = in.GetUInt32();
      if (v <= (uint32_t)kScriptIntMax) out.setInt32((int32_t)v);
      else out.setDouble((double)v);
      return true;
    }
    case VarTypeInt64: {
      // Numbers while exact (to 2^53), else the decimal text.
      int64_t v = in.GetInt64();
      if (v >= -(int64_t(1) << 53) && v <= (int64_t(1) << 53)) {
        out.setDouble(double(v));
        return true;
      }
      std::string text = std::to_string(v);
      out.setString(JS_NewStringCopyZ(cx, text.c_str()));
      return true;
    }
    case VarTypeUInt64: {
      uint64_t v = in.GetUInt64();
      if (v <= (uint64_t(1) << 53)) {
        out.setDouble(double(v));
        return true;
      }
      std::string text = std::to_string(v);
      out.setString(JS_NewStringCopyZ(cx, text.c_str()));
      return true;
    }
    case VarTypeFloat:
    case VarTypeDouble: out.setDouble(in.GetDouble()); return true;
    case VarTypeNumeric: out.setNumber(in.GetDouble()); return true;
    case VarTypeDateTime: {
      JSObject* date = DateTimeToJsDate(cx, in);
      if (date) out.setObject(*date);
      else out.setNull();
      return true;
    }
    case VarTypeBool: out.setBoolean(in.GetBool()); return true;
    case VarTypeBlob: return false;
    case VarTypeArray:
    case VarTypeJSObj: return context && VarElementsToJsObject(cx, in, out, *context);
    case VarTypeObject: {
      Ref<Object> held = in.GetObject();
      Ref<ScriptObject> object;
      if (!held) return false;
      if (held->IsKindOf(u"HeldScriptValue")) return static_cast<HeldScriptValue*>(held.Get())->Get(out);
      if (held->IsKindOf(u"ScriptByteArray")) return static_cast<ScriptByteArray*>(held.Get())->ToScript(cx, out);
      if (!held.CastTo(object)) object = NativeObjectBinding::For(held.Get());
      if (!object) return false;
      object->InitScript(nullptr, nullptr, String(), InitNewObject);
      JSObject* engineObject = object->GetEngineObject();
      if (engineObject) out.setObject(*engineObject);
      else out.setNull();
      return true;
    }
    case VarTypeCOMObject: {
      // An automation object reaches scripts through a new script object
      // that forwards its members and events.
      ComPtr dispatch;
      plat::AutoUnknown* held = in.GetCOMObject();  // counted for the caller
      dispatch.QueryDispatch(held);
      if (held) held->Release();
      if (!dispatch.Exists()) return false;
      Ref<Object> made = CreateInstanceByType(nullptr, u"sys-ScriptObject", Var(), nullptr);
      Ref<ScriptObject> object;
      if (!made || !made.CastTo(object)) return false;
      object->InitScript(nullptr, nullptr, String(), InitNewObject);
      object->AttachCOMObject(dispatch.Get(), String());
      JSObject* engineObject = object->GetEngineObject();
      if (!engineObject) return false;
      out.setObject(*engineObject);
      return true;
    }
    case VarTypeJSObjRef: out.setInt32(0); return true;
    case VarTypeJSFunction: return true;
    default: return false;
  }
}

}  // namespace

bool IsTrustedFunctionText(const StringA& text) {
  return TrustedFunctions().count(std::string(text.GetChars())) != 0;
}

void TrustFunctionText(const StringA& text) { TrustedFunctions().insert(std::string(text.GetChars())); }

bool ValToVar(JSContext* cx, const JS::Value* in, Var& out, int32_t maxLength) {
  out.SetUninit();
  std::map<JSObject*, VarArray*> visited;
  JS::HandleValue value = JS::HandleValue::fromMarkedLocation(in);
  return JsValueToVar(cx, value, out, visited, String(), maxLength);
}

bool VarToVal(JSContext* cx, const Var& in, JS::Value* out) {
  if (script_objects::Int32ToVal(in, out)) return true;
  JS::MutableHandleValue result = JS::MutableHandleValue::fromMarkedLocation(out);
  if (!in.IsArray()) {
    // Scalars and single objects need no build context.
    return VarToJsValue(cx, in, result, nullptr);
  }
  BuildContext context(cx);
  if (!VarToJsValue(cx, in, result, &context)) return false;
  JS::RootedObject target(cx);
  JS::RootedValue value(cx);
  for (BackRef& ref : context.pending) {
    target = context.built[ref.builtIndex];
    JSObject* referred = context.Find(ref.block);
    if (referred) value.setObject(*referred);
    else value.setUndefined();
    if (!JS_SetProperty(cx, target, ref.name.c_str(), value)) return false;
  }
  return true;
}

void ScriptValueTraceRoots(JSTracer* trc) {
  if (!t_nameKeys) return;
  for (size_t i = 0; i < kNameKeySlots; ++i)
    if (t_nameKeys[i].name) JS::TraceRoot(trc, &t_nameKeys[i].key, "property name key");
}

void ScriptValueShutdown() {
  if (!t_nameKeys) return;
  for (size_t i = 0; i < kNameKeySlots; ++i) delete t_nameKeys[i].name;
  delete[] t_nameKeys;
  t_nameKeys = nullptr;
}

bool ScriptValueRoundTrip(const Var& in, Var& out) {
  ScriptEngine* engine = GetScriptEngine();
  out.SetUninit();
  if (!engine || !engine->GetContext()) return false;
  JSContext* cx = engine->GetContext();
  JS::RootedObject global(cx, engine->GetGlobal());
  JSAutoRealm ar(cx, global);
  JS::RootedValue value(cx);
  if (!VarToVal(cx, in, value.address())) return false;
  return ValToVar(cx, value.address(), out);
}

bool SetScriptGlobal(const String& name, const Var& value) {
  ScriptEngine* engine = GetScriptEngine();
  if (!engine || !engine->GetContext()) return false;
  JSContext* cx = engine->GetContext();
  JS::RootedObject global(cx, engine->GetGlobal());
  JSAutoRealm ar(cx, global);
  JS::RootedValue v(cx);
  VarToVal(cx, value, v.address());
  std::u16string n(name.GetWChars(), (size_t)name.Length());
  return JS_DefineUCProperty(cx, global, n.data(), n.size(), v, JSPROP_ENUMERATE);
}

// --- Roots of values held by native objects ----------------------------------------

void SetScriptByteArray(Var& out, Ref<Buffer> bytes) {
  Ref<ScriptByteArray> array = DT_NEW ScriptByteArray(std::move(bytes));
  out.SetObject(array.Get());
}

void PassThroughToVar(JSContext* cx, const JS::Value* in, Var& out) {
  Ref<HeldScriptValue> held = DT_NEW HeldScriptValue(cx, *in);
  out.SetObject(held.Get());
}

struct ScriptValueRoot::Root {
  Root(JSContext* cx, JSObject* obj) : object(cx, obj) {}
  JS::PersistentRootedObject object;
};

namespace {

// Every holder of a root, so that the engine's shutdown can let go of the
// roots before its context goes.
std::set<ScriptValueRoot*>& Holders() {
  static auto* holders = new std::set<ScriptValueRoot*>();
  return *holders;
}

}  // namespace

bool ScriptValueRoot::Hold(const Var& value) {
  Release();
  ScriptEngine* engine = GetScriptEngine();
  if (value.GetType() != VarTypeObject || !engine || engine->IsShuttingDown() || !engine->GetContext()) return false;
  Ref<Object> held = value.GetObject();
  Ref<ScriptObject> object;
  if (!held) return false;
  if (!held.CastTo(object)) object = NativeObjectBinding::For(held.Get());
  JSObject* engineObject = object ? object->GetEngineObject() : nullptr;
  if (!engineObject) return false;
  m_root = new Root(engine->GetContext(), engineObject);
  Holders().insert(this);
  return true;
}

void ScriptValueRoot::Release() {
  if (!m_root) return;
  Holders().erase(this);
  delete m_root;
  m_root = nullptr;
}

void ScriptValueRootsEngineGone() {
  std::set<ScriptValueRoot*> holders;
  holders.swap(Holders());
  for (ScriptValueRoot* holder : holders) holder->Release();
  std::set<HeldScriptValue*> held;
  held.swap(HeldScriptValue::All());
  for (HeldScriptValue* value : held) value->LetGo();
}
