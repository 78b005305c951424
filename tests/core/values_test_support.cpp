/*
 * Renders a Var as one line of text so that tests can compare whole graphs as strings, and answers
 * the property lookup of the automation object. Describe starts with the type's name and switches
 * on the type: scalars are formatted into a shared buffer and joined to the name at the end, while
 * the other types return their text directly. Arrays call Describe again for each element.
 */
#include "values_test_support.h"

#include <cmath>
#include <cstdlib>

#include "core/DT_Util.h"
#include "values/DT_VarCoerce.h"

namespace values_test {

bool TestAutoObject::GetPropertyByName(const char16_t* name, plat::AutoValue* result) {
  // The name matches in any case. For any other name the result is left untouched.
  if (WStrICompare(name, u"Value") != 0)
    return false;
  result->SetBstr(m_value.data(), uint32_t(m_value.size()));
  return true;
}

std::string Describe(const Var& v) {
  char buf[128];
  std::string tag = Utf8(String(VarTypeToName(v.GetType(), true)));
  switch (v.GetType()) {
    case VarTypeUninit:
    case VarTypeNull:
      return tag;
    case VarTypeStringA:
    case VarTypeJSFunction:
      return tag + ":" + v.GetStringA().GetChars();
    case VarTypeStringW:
      return tag + ":" + Utf8(v.GetStringW());
    case VarTypeChar: snprintf(buf, sizeof buf, "%d", v.GetChar()); break;
    case VarTypeUChar: snprintf(buf, sizeof buf, "%u", v.GetUChar()); break;
    case VarTypeInt16: snprintf(buf, sizeof buf, "%d", v.GetInt16()); break;
    case VarTypeUInt16: snprintf(buf, sizeof buf, "%u", v.GetUInt16()); break;
    case VarTypeInt32: snprintf(buf, sizeof buf, "%d", v.GetInt32()); break;
    case VarTypeUInt32: snprintf(buf, sizeof buf, "%u", v.GetUInt32()); break;
    case VarTypeInt64: snprintf(buf, sizeof buf, "%lld", (long long)v.GetInt64()); break;
    case VarTypeUInt64: snprintf(buf, sizeof buf, "%llu", (unsigned long long)v.GetUInt64()); break;
    case VarTypeFloat: snprintf(buf, sizeof buf, "%g", double(v.GetFloat())); break;
    case VarTypeDouble: snprintf(buf, sizeof buf, "%g", v.GetDouble()); break;
    case VarTypeBool: snprintf(buf, sizeof buf, "%d", v.GetBool() ? 1 : 0); break;
    case VarTypeDateTime: {
      uint32_t now = VarNowDateTime(), dt = v.GetDateTime();
      // The values are unsigned, so the smaller is taken from the larger; dt - now would wrap for
      // a time just past. A gap of up to 5 counts as now.
      if (dt != VarInvalidDateTime && (dt > now ? dt - now : now - dt) <= 5)
        return tag + ":now";
      snprintf(buf, sizeof buf, "%u", dt);
      break;
    }
    case VarTypeNumeric: {
      uint8_t n[12];
      v.GetNumeric(n);
      std::string hex;
      for (uint8_t b : n) {
        snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
      }
      return tag + ":" + hex;
    }
    case VarTypeBlob: {
      Ref<Buffer> b = v.GetBlob();
      // A missing buffer shows as -1, which tells it from an empty one at 0.
      snprintf(buf, sizeof buf, "(%d)", b ? b->GetUsedSize() : -1);
      return tag + buf;
    }
    case VarTypeArray:
    case VarTypeJSObj: {
      Ref<VarArray> a = v.AsArray();
      std::string s = tag + "[";
      for (int32_t i = 0; i < a->GetValueCount(); ++i) {
        if (i)
          s += ",";
        // The recursion ends even on cyclic graphs, because a JSObjRef is printed as set or null
        // and never followed.
        s += Utf8(a->GetName(i)) + "=" + Describe(a->GetValue(i));
      }
      return s + "]";
    }
    case VarTypeObject: {
      Ref<Object> o = v.GetObject();
      return tag + ":" + (o ? Utf8(String(o->GetClassName())) : std::string("null"));
    }
    case VarTypeCOMObject: {
      plat::AutoUnknown* c = v.GetCOMObject();
      // GetCOMObject hands over a reference that has to be given back. Afterwards the pointer is
      // only tested for null.
      if (c)
        c->Release();
      return tag + (c ? ":set" : ":null");
    }
    case VarTypeJSObjRef:
      return tag + (v.GetJSObjRef() ? ":set" : ":null");
    default:
      return "?";
  }
  return tag + ":" + buf;
}

}  // namespace values_test
