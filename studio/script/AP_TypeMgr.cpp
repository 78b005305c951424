#include "studio/script/AP_TypeMgr.h"

#include <array>

#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/database/AP_ColumnDialog.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/database/AP_DatabaseOptions.h"
#include "studio/database/AP_DatabaseWizard.h"
#include "studio/deploy/AP_Deployment.h"
#include "studio/forms/AP_FormWizard.h"
#include "studio/library/AP_SOAPNode.h"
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

// The wizards by element type, in lookup order. A row joins when its wizard
// is built.
struct WizardRow {
  const char16_t* type;
  NewObjectWizard wizard;
};
constexpr std::array<WizardRow, 7> kWizards{{
    {u"db-Column", [](Ref<Node>& node) { return ShowColumnDialog(node.Get()); }},
    {u"db-Table", [](Ref<Node>& node) { return ShowTableDialog(node.Get()); }},
    {u"db-Index",
     [](Ref<Node>& node) {
       StudioApp* studio = GetStudioApp();
       return NewIndexWizard(studio ? studio->GetSelectedNodeHandler() : nullptr, node.Get());
     }},
    {u"db-Database", [](Ref<Node>& node) { return RunDatabaseWizard(node.Get()); }},
    {u"app-Deployment", [](Ref<Node>& node) { return NewDeploymentWizard(node.Get()); }},
    {u"comm-SOAPClient", [](Ref<Node>& node) { return RunSoapClientWizard(node.Get()); }},
    {u"ui-Form", &RunNewFormWizard},
}};

void CollectNames(TypeNamespace* scope, std::vector<String>& names) {
  for (int32_t i = 0; i < scope->GetMemberCount(); ++i) {
    Ref<IdentifierTI> member = scope->GetMember(i);
    if (!member)
      continue;
    names.push_back(member->GetName());
    Ref<TypeNamespace> inner;
    if (member.CastTo(inner))
      CollectNames(inner.Get(), names);
  }
}

}  // namespace

void InitTypeManager() {
  TypeManager& m = M();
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
  m.namespacesBuilt = false;
}

Ref<NamespaceTI> GetJavaScriptRoot() { return M().jsRoot; }

const std::vector<Ref<TypeNamespace>>& GetTypeNamespaces() {
  TypeManager& m = M();
  if (!m.namespacesBuilt) {
    m.namespacesBuilt = true;
    Ref<TypeNamespace> global;
    if (Ref<InterfaceTI> runtime = FindInterfaceTI(nullptr, String(u"runtime-global")); runtime.CastTo(global))
      m.namespaces.push_back(global);
    Ref<TypeNamespace> js, jsGlobal;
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
  at.CastTo(root);
  return root;
}

Ref<IdentifierTI> FindTypeIdentifier(NodeId* node, const String& name, int32_t kind) {
  if (node) {
    if (Ref<IdentifierTI> found = FindTypeInfo(node, name, kind, true))
      return found;
  }
  for (const Ref<TypeNamespace>& scope : GetTypeNamespaces()) {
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

NewObjectWizard FindNewObjectWizard(const String& typeName) {
  for (const WizardRow& row : kWizards)
    if (row.wizard && typeName.EqualsNoCase(row.type))
      return row.wizard;
  return nullptr;
}

bool HasNewObjectWizard(const String& typeName) { return FindNewObjectWizard(typeName) != nullptr; }

bool RunNewObjectWizard(Ref<Node>& node) {
  return node ? RunNewObjectWizardWith(node, FindNewObjectWizard(node->GetName())) : true;
}

bool RunNewObjectWizardWith(Ref<Node>& node, NewObjectWizard wizard) {
  if (!wizard)
    return true;
  if (!wizard(node))
    return false;
  if (!node)
    return true;
  // Attributes the wizard left blank go; the same index is examined again
  // after a removal.
  for (int32_t i = 0; i < node->GetCount();) {
    Attribute* attribute = node->GetAt(i);
    String value = attribute ? attribute->GetValueString() : String();
    if (attribute && value.Trim().IsEmpty())
      node->Remove(attribute->GetName());
    else
      ++i;
  }
  return true;
}
