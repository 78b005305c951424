// NodeIdScript: the script type rep-Id, one repository node handle handed to
// scripts. Scripts read and change the node's element name, text and
// identity, walk to its relatives and search from it; every navigating member
// answers a new rep-Id, one over no node when there is none (it then answers
// empty texts and further empty rep-Ids). A store that cannot be written (a
// hive) refuses changes with an error in the status.
#pragma once

#include "repository/DT_Dispatch.h"
#include "repository/DT_NodeId.h"

class NodeIdScript final : public DispatchObject {
  DT_OBJECT(NodeIdScript, DispatchObject)

public:
  explicit NodeIdScript(NodeId* node) : m_node(node) {}

  Object* AsScriptType(const char16_t* name) override;
  const char16_t* GetScriptTypeName() const override { return u"rep-Id"; }

  NodeId* GetNode() const { return m_node.Get(); }

  String GetType() const;
  void SetType(const String& type);
  String GetText() const;
  void SetText(const String& text);
  String GetGuidText() const;
  void SetGuidText(const String& text);
  Ref<NodeIdScript> GetParent() const;
  Ref<NodeIdScript> GetChildHead() const;
  Ref<NodeIdScript> GetNext() const;
  Ref<NodeIdScript> GetPrev() const;
  Ref<NodeIdScript> FindRoot(const String& type) const;
  Ref<NodeIdScript> FindIdByName(const String& name, const String& type) const;
  Ref<NodeIdScript> FindIdByGUID(const String& guid) const;
  String GetValue(const String& attributeName) const;

private:
  static Ref<NodeIdScript> Wrap(const Ref<NodeId>& node) { return Ref<NodeIdScript>(DT_NEW NodeIdScript(node.Get())); }

  const Ref<NodeId> m_node;
};
