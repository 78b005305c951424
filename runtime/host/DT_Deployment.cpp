// app-Deployment: how an application is built into a package (its node's
// attributes, read by the compiler), and the application's own deployment
// members: when its package was built and where the newest loader is.
#include "host/DT_EntryPoint.h"
#include "repository/DT_NativeMember.h"
#include "script/DT_ScriptObject.h"
#include "values/DT_DateTime.h"

#include "platform/deploy/Locator.h"

// Gives scripts read access to the build settings on a deployment node and adds two members to the
// application object. The object stores nothing itself: its getters look up the node's attribute
// text on each read, and the yes-or-no settings pass through BoolAttribute. The table at the end
// binds these functions to their script names.
class Deployment : public ScriptObject {
  DT_OBJECT(Deployment, ScriptObject)
  DT_SCRIPT_TYPE("app-Deployment", ScriptObject)
};

namespace {

// The cast goes through Object because the void pointer is taken to be an Object pointer; the
// second cast can then adjust it for the derived class.
ScriptObject* Self(void* self) { return static_cast<ScriptObject*>(static_cast<Object*>(self)); }

String Attribute(void* self, const char16_t* name) {
  Ref<NodeId> node = Self(self)->GetNode();
  // No node and no attribute both give an empty string, which BoolAttribute reads as false.
  return node ? node->GetAttribute(name, String()) : String();
}

// Boolean attributes read as the compiler reads them: "1", "T", "Y" (any case) is true.
bool BoolAttribute(void* self, const char16_t* name) {
  String text = Attribute(self, name);
  char16_t c = text.IsEmpty() ? 0 : text.GetAt(0);
  // Only the first character counts: "true" and "Yes" are true, while "on", "0" and empty text are
  // false.
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

Object* DeploymentCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Deployment(); }
bool DeploymentInit(void*, AttributeSet*, NodeId*) { return true; }

void GetOutput(void* self, Var& out) { out.SetStringW(Attribute(self, u"output")); }
void GetDevice(void* self, Var& out) { out.SetBool(BoolAttribute(self, u"device")); }
void GetRuntime(void* self, Var& out) { out.SetBool(BoolAttribute(self, u"runtime")); }
void GetCompress(void* self, Var& out) { out.SetBool(BoolAttribute(self, u"compress")); }
void GetCodeObfuscation(void* self, Var& out) { out.SetStringW(Attribute(self, u"codeObfuscation")); }
void GetRequireCurrent(void* self, Var& out) { out.SetBool(BoolAttribute(self, u"requireCurrent")); }
void GetRuntimePolicy(void* self, Var& out) { out.SetStringW(Attribute(self, u"runtimePolicy")); }
void GetRuntimeVersion(void* self, Var& out) { out.SetStringW(Attribute(self, u"runtimeVersion")); }

// The launch record's build time (UTC) as local time; nothing without a record.
void GetDeploymentDate(void*, Var& out) {
  // Zero stands for no record, and out is then left as the caller passed it.
  uint32_t utc = GetLoaderDeploymentDate();
  if (!utc)
    return;
  DateTime date(utc);
  date.UtcToLocal();
  out.SetDateTime(date.GetSeconds());
}

void FindRuntimeM(void* self, Var& named, Var&, Var& result) {
  // With forceLocal the target attribute is ignored and WIN32 is used.
  String target = named.GetElementBool(u"forceLocal", false) ? String(u"WIN32") : Attribute(self, u"target");
  // The temporary UTF-8 string lives until the end of this statement, so its characters stay valid
  // during the call.
  std::string loader = plat::deploy::GetLoaderPath(target.ToUtf8().GetChars(), std::string(), false);
  result.SetStringW(String::FromUtf8(loader.c_str()));
}

}  // namespace

DT_NATIVE_BEGIN(AppDeployment)
  DT_NATIVE(u"app-Deployment", u"~ctor", DeploymentCtor);
  DT_NATIVE(u"app-Deployment", u"~init", DeploymentInit);
  DT_NATIVE(u"app-Deployment", u"output-~get", GetOutput);
  DT_NATIVE(u"app-Deployment", u"device-~get", GetDevice);
  DT_NATIVE(u"app-Deployment", u"runtime-~get", GetRuntime);
  DT_NATIVE(u"app-Deployment", u"compress-~get", GetCompress);
  DT_NATIVE(u"app-Deployment", u"codeObfuscation-~get", GetCodeObfuscation);
  DT_NATIVE(u"app-Deployment", u"requireCurrent-~get", GetRequireCurrent);
  DT_NATIVE(u"app-Deployment", u"runtimePolicy-~get", GetRuntimePolicy);
  DT_NATIVE(u"app-Deployment", u"runtimeVersion-~get", GetRuntimeVersion);
  // This and findRuntime belong to app-Application, so FindRuntimeM reads target from the
  // application's node and not from a deployment node.
  DT_NATIVE(u"app-Application", u"deploymentDate-~get", GetDeploymentDate);
  DT_NATIVE(u"app-Application", u"findRuntime", FindRuntimeM);
DT_NATIVE_END(AppDeployment)
