// Shared set-up of the script tests: type information from the fixture
// library, the event system and a running engine.
#pragma once

#include <gtest/gtest.h>

#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "values/DT_Var.h"

// The fixture's script class: a counter with a value, a read-only label and
// two methods.
// Reading the value of a counter that holds this fails with DT_ERR_INVALID_ARG.
constexpr int32_t kCounterFailingValue = -424242;

class Counter : public ScriptObject {
  DT_OBJECT(Counter, ScriptObject)
  DT_SCRIPT_TYPE("tst-Counter", ScriptObject)

public:
  int32_t value = 0;
  int32_t adds = 0;
  String label = u"counter";
};

class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Evaluates text in the global scope; the result converted to a Var.
  Var Eval(const char* text);
  bool TryEval(const char* text, Var* result = nullptr);
  ScriptEngine* Engine() { return GetScriptEngine(); }
  // Makes a counter and defines it as a global of the given name.
  Ref<Counter> NewCounter(const char16_t* name);
  // The same for a counter of another C++ type with the counter's script type.
  Ref<Counter> NewOtherCounter(const char16_t* name);
  // Defines a global holding a fresh object of another script type (an error).
  Ref<Object> NewError(const char16_t* name);
};

std::string Utf8(const String& text);
