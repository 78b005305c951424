/*
 * Recursive walks that pass identifiers, nodes and declared functions to a visitor. A false answer
 * travels back up as the false result of each nested walk, and nothing more is visited.
 * WalkIdentifiers combines the other walks: it climbs from a node through its parents, then from a
 * scope through its owners. WalkAllNamespaces instead descends from the root of each lookup scope.
 */
#include "studio/script/AP_ScriptWalker.h"
#include "core/DT_KeepAlive.h"

#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/script/AP_FunctionScan.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_TypeMgr.h"
#include "types/DT_TypeInfo.h"

DefaultNode* CastToDefaultNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"DefaultNode") ? static_cast<DefaultNode*>(handler) : nullptr;
}

// The defaults answer true, so a visitor overrides just the kinds it wants and the walk passes
// over the rest.
bool IdentifierVisitor::VisitFunction(ScriptNode*, const FunctionDeclaration&) { return true; }
bool IdentifierVisitor::VisitIdentifier(IdentifierTI*) { return true; }
bool IdentifierVisitor::VisitNode(DefaultNode*) { return true; }

namespace {

NodeHandler* HandlerOf(NodeHandler* near, NodeId* node) {
  return studio::FindNodeHandler(node, near);
}

// A module without a prefix adds its functions to the scope it stands in.
ScriptNode* GlobalModule(NodeHandler* handler) {
  ScriptNode* script = CastToScriptNode(handler);
  return script && script->GetName().IsEmpty() ? script : nullptr;
}

}  // namespace

bool WalkNamespace(IdentifierVisitor& visitor, TypeNamespace* scope, bool recurse) {
  if (!scope)
    return true;
  for (int32_t i = 0; i < scope->GetMemberCount(); ++i) {
    Ref<IdentifierTI> member = scope->GetMember(i);
    if (!member)
      continue;
    if (!visitor.VisitIdentifier(member.Get()))
      return false;
    Ref<TypeNamespace> inner;
    if (recurse && member.CastTo(inner) && !WalkNamespace(visitor, inner.Get(), true))
      return false;
  }
  return true;
}

bool WalkNodeChildren(IdentifierVisitor& visitor, DefaultNode* node) {
  // Taken before the null test, so it is constructed for a null node too.
  KeepAlive<DefaultNode> keep(node);
  if (!node || !node->GetNode())
    return true;
  // The next sibling is read after the visit, so a visitor that moves or removes the child changes
  // where the walk goes on.
  for (Ref<NodeId> child = node->GetNode()->GetFirstChild(); child; child = child->GetNextSibling()) {
    Ref<NodeHandler> handler(HandlerOf(node, child.Get()));
    DefaultNode* named = CastToDefaultNode(handler.Get());
    if (!named)
      continue;
    if (!visitor.VisitNode(named))
      return false;
    // The module itself was already reported as a node; its functions follow before the next
    // sibling.
    if (ScriptNode* module = GlobalModule(named); module && !WalkScriptNode(visitor, module))
      return false;
  }
  return true;
}

bool WalkScriptNode(IdentifierVisitor& visitor, ScriptNode* scriptNode) {
  KeepAlive<ScriptNode> keep(scriptNode);
  if (!scriptNode)
    return true;
  int32_t count = scriptNode->GetFunctionCount();
  for (int32_t i = 0; i < count; ++i) {
    const FunctionDeclaration* function = scriptNode->GetFunction(i);
    if (function && !visitor.VisitFunction(scriptNode, *function))
      return false;
  }
  if (!scriptNode->GetNode())
    return true;
  for (Ref<NodeId> child = scriptNode->GetNode()->GetFirstChild(); child; child = child->GetNextSibling()) {
    Ref<NodeHandler> handler(HandlerOf(scriptNode, child.Get()));
    // Modules with a name are skipped along with everything below them, and no nested module is
    // passed to VisitNode.
    if (ScriptNode* module = GlobalModule(handler.Get()); module && !WalkScriptNode(visitor, module))
      return false;
  }
  return true;
}

void WalkAllNamespaces(IdentifierVisitor& visitor) {
  // The result is dropped, so a visitor that keeps its first match must expect further calls for
  // the next scope after it has stopped. A null root counts as an empty walk.
  for (const Ref<TypeNamespace>& scope : GetTypeNamespaces())
    WalkNamespace(visitor, GetRootNamespace(scope.Get()).Get(), true);
}

void WalkIdentifiers(IdentifierVisitor& visitor, DefaultNode* node, TypeNamespace* scope, bool upward) {
  // The lookup scopes serve as a fallback only: a given scope replaces them.
  const std::vector<Ref<TypeNamespace>>* list = !scope && upward ? &GetTypeNamespaces() : nullptr;
  size_t next = 0;
  Ref<DefaultNode> at(node);
  while (at) {
    Ref<InterfaceTI> type = at->GetTypeInfo();
    if (type && !WalkNamespace(visitor, type.Get(), false))
      return;
    // A script node offers its functions in place of its child nodes.
    if (ScriptNode* module = CastToScriptNode(at.Get())) {
      if (!WalkScriptNode(visitor, module))
        return;
    } else if (!WalkNodeChildren(visitor, at.Get())) {
      return;
    }
    // With a node and no upward walk, the scope argument is never looked at.
    if (!upward)
      return;
    // A parent that is not a DefaultNode ends the climb, even if it has parents of its own.
    at = CastToDefaultNode(at->GetParent());
  }
  Ref<TypeNamespace> current(scope);
  for (;;) {
    while (current) {
      if (!WalkNamespace(visitor, current.Get(), false))
        return;
      if (!upward)
        return;
      current = current->GetOwner();
    }
    if (!list || next >= list->size())
      return;
    // With two lookup scopes and no scope given, the first pass takes entry 0 and climbs its
    // owners, the second takes entry 1, and the third returns because next is 2. An owner shared
    // by both is walked twice.
    current = (*list)[next++];
  }
}
