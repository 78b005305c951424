// app-Folder: a grouping node of the application document with nothing of
// its own beyond what every script object built from a node has.
#include "repository/DT_NativeMember.h"
#include "script/DT_ScriptObject.h"

class Folder : public ScriptObject {
  DT_OBJECT(Folder, ScriptObject)
  DT_SCRIPT_TYPE("app-Folder", ScriptObject)
};

namespace {

Object* FolderCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Folder(); }
bool FolderInit(void*, AttributeSet*, NodeId*) { return true; }

}  // namespace

DT_NATIVE_BEGIN(AppFolder)
  DT_NATIVE(u"app-Folder", u"~ctor", FolderCtor);
  DT_NATIVE(u"app-Folder", u"~init", FolderInit);
DT_NATIVE_END(AppFolder)
