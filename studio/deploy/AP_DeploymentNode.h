// The handler of an application's deployment: its context group, its
// options dialog and the build of its package, whose messages go to the
// compile tab of the Output panel while the build runs.
#pragma once

#include "studio/tree/AP_DefaultNode.h"

class Compiler;

class DeploymentNode : public DefaultNode {
  DT_OBJECT(DeploymentNode, DefaultNode)

public:
  DeploymentNode();
  ~DeploymentNode() override;
  String GetContextName() override { return u"AppDepl"; }
  bool HasOptions() override { return true; }
  // The properties dialog over a copy; OK applies its nine attributes as one
  // undoable step.
  void ShowOptions() override;
  // Saves the application and builds the package, returning when the build
  // has ended (window and queued events go on meanwhile); the result is
  // shown in a message box. A request while a build runs does nothing.
  void CreateDeployment();
  bool IsBuilding() const { return m_compiler.Exists(); }
  // The compiler's "CompileMessage" lines go to the compile tab.
  void OnEvent(EventRecord& record) override;

private:
  Ref<Compiler> m_compiler;
};

DeploymentNode* CastToDeploymentNode(NodeHandler* handler);
