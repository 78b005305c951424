// Automation object creation and the checked access of ComPtr.
#include "DT_COM.h"

#include "DT_Fatal.h"
#include "DT_Status.h"

// The line comes from __LINE__ inside ComPtrT's operators, so it tells which operator failed, not
// where its caller is.
void ComPtrUsedEmpty(int line) {
  AssertFailed(u"Attempting to use a COM ptr without initializing it", u"m_pobj != NULL", u"DT_COM_Win32", line);
}

bool CreateDispatchObject(const plat::ClassId& classId, plat::AutoObject** out) {
  Status::ClearError(true);
  plat::AutoObject* object = nullptr;
  int32_t hr = plat::CreateAutoObject(classId, plat::AC_ALL, &object);
  // Only a missing interface earns a second try, with a local server; other failures are reported
  // at once.
  if (hr == plat::AR_NOINTERFACE)
    hr = plat::CreateAutoObject(classId, plat::AC_LOCAL_SERVER, &object);
  if (hr < 0 || !object) {
    if (out)
      *out = nullptr;
    // A success code without an object is turned into a failure, so the recorded status never
    // looks like success.
    if (hr >= 0)
      hr = plat::AR_FAIL;
    Status::SetError(u"DT_ERR_COM_METHOD_FAILED",
                     FormatErrorMessage(u"DT_ERR_COM_METHOD_FAILED", {{u"method", u"CoCreateInstance"},
                                                                      {u"hr", (uint32_t)hr},
                                                                      {u"desc", u"instantiate object"}}),
                     hr);
    return false;
  }
  // The caller receives the reference and must release it, for instance through ComPtrT::Attach;
  // without an out pointer it is dropped here.
  if (out)
    *out = object;
  else
    object->Release();
  return true;
}
