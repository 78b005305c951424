// Helpers shared by the sources of Var (values, conversion, binary form).
// Not for use outside them.
#pragma once

#include <cstdint>

#include "values/DT_Var.h"

// Private access to a Var's tag and value word for the conversion table and
// the binary form.
struct VarCoerceAccess {
  static int32_t& Tag(Var& v) { return v.m_t; }
  static Var::Word& Word(Var& v) { return v.m_w; }
  static const Var::Word& Word(const Var& v) { return v.m_w; }
  static String& Str(Var& v) { return v.Str(); }
  static const String& Str(const Var& v) { return v.Str(); }
  static StringA& StrA(Var& v) { return v.StrA(); }
  static const StringA& StrA(const Var& v) { return v.StrA(); }
};

// The current local time as a DateTime value.
uint32_t VarNowDateTime();

// Array text of an Array or JSObj value (the conversion to StringA/StringW).
String VarArrayText(const VarArray* array);
// Reference text of a JSObjRef ("(ref #%08x)").
String VarRefText(const VarArray* array);
