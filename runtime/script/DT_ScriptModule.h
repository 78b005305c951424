// Script modules: the script text of one application object, compiled once
// (with the module's identity as the script's file name) and run once in the
// scope of its owner's or its own engine object.
#pragma once

#include "script/DT_ScriptObject.h"

class ScriptEngine;
class OutputStream;

class Module : public ScriptObject, public EventListener {
  DT_OBJECT(Module, ScriptObject)
  DT_SCRIPT_TYPE("sys-ScriptModule", ScriptObject)

public:
  Module();
  ~Module() override;

  void AttachToEngine(ScriptEngine* engine);
  void SetOwner(ScriptObject* owner) { m_owner = owner; }
  ScriptObject* GetOwner() const { return m_owner; }
  // Text for a module made at run time (no node): used instead of the node's.
  void SetSource(const String& text, const String& identity);
  // The module's identity text: the node's GUID text, or the given identity.
  String GetIdentity() const;

  bool Compile();
  bool Run();
  bool IsCompiled() const { return (m_state & 1) != 0; }
  bool HasRun() const { return (m_state & 2) != 0; }

  // Receives the owner's events (modules with a Prefix).
  void OnEvent(EventRecord& record) override;

  // The module's text from its node: the node's own text, or the file named
  // by its path attribute (macros expanded). False with DT_ERR_JS_MOD_MISSING
  // when that file does not exist.
  static bool GetSourceText(NodeId* node, String& text, String* expandedPath);

private:
  static void ReportOutOfMemory(ScriptEngine* engine, const StringA& fileName, bool compiling, int32_t textLength);

  struct Private;
  Private* m_private = nullptr;
  Ref<ScriptEngine> m_engine;
  ScriptObject* m_owner = nullptr;
  uint32_t m_state = 0;
  String m_source;
  String m_identity;
  bool m_hasSource = false;
};
