// Children of an object's node that become script objects with it: the
// app-ScriptModule children (bound in document order when the object is),
// the children marked AutoCreate (made once the object is bound), and, for an
// extensible type, a child a script names before it exists.
#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "repository/DT_RepId.h"
#include "repository/DT_Repository_XML.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptModule.h"
#include "script/DT_ScriptObject.h"
#include "script/DT_ScriptObjectPrivate.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

namespace {

// The children of an XML node, walked over the nodes themselves: an
// application of many elements is walked once for each name its scripts
// look up on it and once for its AutoCreate children, and a handle per
// child cost more than the rest of the walk. The child being visited is
// held while visit runs (its scripts may change the tree); visit answers
// false to stop. False when node is not an XML node.
template <class Visit>
bool ForEachXmlChild(NodeId* node, Visit visit) {
  if (!node->IsKindOf(u"NodeId_XML")) return false;
  for (Ref<::Node> child(static_cast<NodeId_XML*>(node)->GetNode()->FirstChild()); child;
       child = Ref<::Node>(child->NextSibling()))
    if (!visit(child.Get())) break;
  return true;
}

}  // namespace

bool ScriptObject::ResolveName(const String& name) {
  if (!m_node) return true;
  static const String kName(u"Name");
  bool result = true;
  if (ForEachXmlChild(m_node.Get(), [&](::Node* child) {
        if (!child->GetString(kName, String()).EqualsNoCase(name)) return true;
        result = GetChildScriptObject(NodeId_XML::Create(child).Get()) && Status::IsOK();
        return false;
      }))
    return result;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetAttribute(u"Name", String()).EqualsNoCase(name)) continue;
    return GetChildScriptObject(child.Get()) && Status::IsOK();
  }
  return true;
}

// A child's object is made once: a name looked up before the AutoCreate
// children are made (a module's top level naming one) makes it, and the
// AutoCreate step then finds it here instead of binding a second object.
Ref<ScriptObject> ScriptObject::GetChildScriptObject(NodeId* child) {
  Ref<ScriptObject> object;
  Ref<Object> found = FindNodeObject(child);
  if (found && found.CastTo(object)) return object;
  Ref<Object> made = CreateInstanceFromNode(child, Var(), true);
  if (!made || !made.CastTo(object) || !Status::IsOK()) return Ref<ScriptObject>();
  JSObject* parent = GetEngineObject() ? GetEngineObject() : GetParentEngineObject();
  if (!object->InitScript(parent, nullptr, child->GetAttribute(u"Name", String()),
                          InitRunModules | InitNewObject | InitNamed)) {
    // A module of the child failed: a script error has been reported by the
    // engine; an error the binding recorded is reported here the same way,
    // whether the child was made by AutoCreate or by a script naming it.
    if (!Status::IsOK()) Status::ClearError(false);
  }
  return object;
}

bool ScriptObject::BindNodeModules() {
  if (!m_node) return true;
  // Modules run against this object's engine object, or, when it has none,
  // against the engine object that holds it.
  JSObject* scope = m_data->object ? m_data->object.get() : m_data->parent.get();
  auto bind = [&](NodeId* child) -> bool {
    Ref<Object> made = CreateInstanceFromNode(child, Var(), true);
    Ref<Module> module;
    if (!made || !made.CastTo(module)) DT_FAIL(false, DT_ERR_JS_MOD);
    module->AttachToEngine(GetScriptEngine());
    module->SetOwner(this);
    String prefix = child->GetAttribute(u"Prefix", String());
    // A prefixed module has handlers of its own and hears this object's
    // events itself; an unprefixed one defines its handlers on this object,
    // whose relay calls them.
    if (!prefix.IsEmpty()) AddListener(module.Get(), String(), false);
    AddModule(module.Get());
    (void)module->InitScript(scope, nullptr, prefix, prefix.IsEmpty() ? 0 : (InitNewObject | InitNamed));
    return Status::IsOK();
  };
  static const String kModuleType(u"app-ScriptModule");
  // An XML node's children are looked at without a handle each: a handle
  // reads its node's identity, which an element is given only when asked.
  bool ok = true;
  if (ForEachXmlChild(m_node.Get(), [&](::Node* child) {
        if (!child->GetName().EqualsNoCase(kModuleType)) return true;
        ok = bind(NodeId_XML::Create(child).Get());
        return ok;
      }))
    return ok;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->GetType().EqualsNoCase(kModuleType)) continue;
    if (!bind(child.Get())) return false;
  }
  return true;
}

bool ScriptObject::RunModules() {
  for (size_t i = 0; i < m_modules.size(); ++i) {
    Ref<Module> module = m_modules[i];
    if (!module->Run()) return false;
    if (!module->RunModules()) return false;
  }
  return true;
}

namespace {

bool IsAutoCreate(const String& flag) {
  char16_t c = flag.IsEmpty() ? 0 : flag.GetWChars()[0];
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

}  // namespace

void ScriptObject::CreateAutoChildren() {
  if (!m_node) return;
  static const String kAutoCreate(u"AutoCreate");
  if (ForEachXmlChild(m_node.Get(), [&](::Node* child) {
        if (IsAutoCreate(child->GetString(kAutoCreate, String())))
          (void)GetChildScriptObject(NodeId_XML::Create(child).Get());
        return true;
      }))
    return;
  for (Ref<NodeId> child = m_node->GetFirstChild(); child; child = child->GetNextSibling())
    if (IsAutoCreate(child->GetAttribute(kAutoCreate, String()))) (void)GetChildScriptObject(child.Get());
}
