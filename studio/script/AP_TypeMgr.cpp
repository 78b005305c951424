/*
 * Keeps one process-wide record: the JavaScript root and a cached list of lookup scopes.
 * InitTypeManager has to run before the first GetTypeNamespaces, because the list is built once
 * from the root present at that moment and a later root is not added until TermTypeManager resets
 * it. Lookups and name collection go through that list and climb from each scope to its root.
 */
#include "studio/script/AP_TypeMgr.h"

#include <array>

#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

const char16_t kJavaScriptTypesGuid[] = u"BADA176B004B4a069DA8A9D4DA8AB006";

namespace {

struct TypeManager {
  Ref<NamespaceTI> jsRoot;
  std::vector<Ref<TypeNamespace>> namespaces;
  bool namespacesBuilt = false;
};

TypeManager& M() {
  static TypeManager manager;
  return manager;
}

void CollectNames(TypeNamespace* scope, std::vector<String>& names) {
  for (int32_t i = 0; i < scope->GetMemberCount(); ++i) {
    Ref<IdentifierTI> member = scope->GetMember(i);
    if (!member)
      continue;
    // Added before descending, so a namespace's own name precedes those of its members.
    names.push_back(member->GetName());
    Ref<TypeNamespace> inner;
    if (member.CastTo(inner))
      CollectNames(inner.Get(), names);
  }
}

}  // namespace

void InitTypeManager() {
  TypeManager& m = M();
  // Cleared first, so a failed lookup leaves null rather than an earlier root.
  m.jsRoot = nullptr;
  Ref<NodeId> node = Repository::FindById(ParseNodeGuid(String(kJavaScriptTypesGuid)));
  if (!node)
    return;
  m.jsRoot = NamespaceTI::CreateRoot(MakeNodeIdSource(node.Get()));
  if (m.jsRoot)
    m.jsRoot->BindNatives(nullptr);
}

void TermTypeManager() {
  TypeManager& m = M();
  m.jsRoot = nullptr;
  m.namespaces.clear();
  // Reset together with the list: left true, the emptied list would never be filled again.
  m.namespacesBuilt = false;
}

Ref<NamespaceTI> GetJavaScriptRoot() { return M().jsRoot; }

const std::vector<Ref<TypeNamespace>>& GetTypeNamespaces() {
  TypeManager& m = M();
  if (!m.namespacesBuilt) {
    // Set before the lookups, so a library that is missing now is not searched for on each call.
    m.namespacesBuilt = true;
    Ref<TypeNamespace> global;
    if (Ref<InterfaceTI> runtime = FindInterfaceTI(nullptr, String(u"runtime-global")); runtime.CastTo(global))
      m.namespaces.push_back(global);
    Ref<TypeNamespace> js, jsGlobal;
    // The global interface is found by position, as the first member of "js", so the member order
    // in the library matters.
    if (m.jsRoot && m.jsRoot->FindMember(String(u"js")).CastTo(js) && js->GetMemberCount() > 0 &&
        js->GetMember(0).CastTo(jsGlobal))
      m.namespaces.push_back(jsGlobal);
  }
  return m.namespaces;
}

Ref<TypeNamespace> GetRootNamespace(IdentifierTI* identifier) {
  Ref<TypeNamespace> root;
  if (!identifier)
    return root;
  Ref<IdentifierTI> at(identifier);
  while (at->GetOwner())
    at = at->GetOwner();
  // An outermost owner that is not a namespace gives null, which callers have to allow for.
  at.CastTo(root);
  return root;
}

Ref<IdentifierTI> FindTypeIdentifier(NodeId* node, const String& name, int32_t kind) {
  if (node) {
    if (Ref<IdentifierTI> found = FindTypeInfo(node, name, kind, true))
      return found;
  }
  for (const Ref<TypeNamespace>& scope : GetTypeNamespaces()) {
    // Searching from the root also reaches names outside the global interface; the first scope
    // with a match wins.
    Ref<TypeNamespace> root = GetRootNamespace(scope.Get());
    if (!root)
      continue;
    if (Ref<IdentifierTI> found = root->FindIdentifier(name, true, kind))
      return found;
  }
  return Ref<IdentifierTI>();
}

void CollectTypeNames(std::vector<String>& names) {
  for (const Ref<TypeNamespace>& scope : GetTypeNamespaces())
    if (Ref<TypeNamespace> root = GetRootNamespace(scope.Get()))
      CollectNames(root.Get(), names);
}
