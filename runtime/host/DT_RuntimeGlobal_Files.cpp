// The global object's file and registry members: finding, inspecting,
// reading, writing, streaming, deleting and renaming files, here or on the
// connected device, and the registry's keys and values.
#include "repository/DT_NativeMember.h"
#include "system/DT_FindFiles.h"
#include "values/DT_Var.h"

namespace {

// --- Files -----------------------------------------------------------------------

void FindFilesM(void*, Var& named, Var&, Var& result) {
  bool onDevice = named.GetElementBool(u"deviceCE", false);
  bool recurse = named.GetElementBool(u"useSubdirs", false);
  String dir = named.GetElementStringW(u"dir", u".");
  String filter = named.GetElementStringW(u"filter", u"*.*");
  result.SetArrayCopy(nullptr);
  FindFiles(filter, dir, recurse, result, onDevice);
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalFiles)
  DT_NATIVE(u"runtime-global", u"findFiles", FindFilesM);
DT_NATIVE_END(RuntimeGlobalFiles)
