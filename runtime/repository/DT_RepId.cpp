// rep-Id: repository node handles for scripts.
#include "repository/DT_RepId.h"

#include "repository/DT_NativeMember.h"
#include "values/DT_Var.h"

// Only rep-Id's own members take this object: the members every script
// object has (name, id, waitUntil) run on its script binding, which is one.
Object* NodeIdScript::AsScriptType(const char16_t* name) {
  if (KindNameEquals(name, u"rep-Id"))
    return this;
  return nullptr;
}

String NodeIdScript::GetType() const {
  return m_node ? m_node->GetType() : String();
}

// With no node the change is dropped and the status is left alone. A node that refuses writes,
// such as a hive node, gets the call and records the refusal itself.
void NodeIdScript::SetType(const String& type) {
  if (m_node)
    m_node->SetType(type);
}

String NodeIdScript::GetText() const {
  return m_node ? m_node->GetText() : String();
}

void NodeIdScript::SetText(const String& text) {
  if (m_node)
    m_node->SetText(text);
}

// Both cases go through the same ToString: a handle over no node answers the text of a default
// NodeGuid.
String NodeIdScript::GetGuidText() const {
  return m_node ? m_node->GetGuid().ToString() : NodeGuid().ToString();
}

void NodeIdScript::SetGuidText(const String& text) {
  if (m_node)
    m_node->SetGuid(text);
}

// Wrap runs even when there is no relative, so the result is never null and scripts can chain
// steps without testing each one. On a root, parent gives a rep-Id over no node, and next on that
// gives another.
Ref<NodeIdScript> NodeIdScript::GetParent() const {
  return Wrap(m_node ? m_node->GetParent() : Ref<NodeId>());
}

Ref<NodeIdScript> NodeIdScript::GetChildHead() const {
  return Wrap(m_node ? m_node->GetFirstChild() : Ref<NodeId>());
}

Ref<NodeIdScript> NodeIdScript::GetNext() const {
  return Wrap(m_node ? m_node->GetNextSibling() : Ref<NodeId>());
}

Ref<NodeIdScript> NodeIdScript::GetPrev() const {
  return Wrap(m_node ? m_node->GetPrevSibling() : Ref<NodeId>());
}

// The node decides how to search. A hive node starts with itself and climbs its parents, so it can
// answer a handle to its own record.
Ref<NodeIdScript> NodeIdScript::FindRoot(const String& type) const {
  return Wrap(m_node ? m_node->FindRoot(type) : Ref<NodeId>());
}

Ref<NodeIdScript> NodeIdScript::FindIdByName(const String& name, const String& type) const {
  return Wrap(m_node ? m_node->FindByName(name, type) : Ref<NodeId>());
}

Ref<NodeIdScript> NodeIdScript::FindIdByGUID(const String& guid) const {
  return Wrap(m_node ? m_node->FindById(ParseNodeGuid(guid)) : Ref<NodeId>());
}

// A hive node leaves value untouched when it has no such attribute, so the answer is then the text
// of a fresh Var. Otherwise GetStringW gives the text form, whatever kind was stored.
String NodeIdScript::GetValue(const String& attributeName) const {
  Var value;
  if (m_node)
    m_node->GetAttributeValue(attributeName, value);
  return value.GetStringW();
}

// ---------------------------------------------------------------------------
// Script members

namespace {

// The void pointer must have been made from an Object pointer. Going back through Object first
// lets the second cast adjust the address if that base does not sit at the start of NodeIdScript.
NodeIdScript* Self(void* self) {
  return static_cast<NodeIdScript*>(static_cast<Object*>(self));
}

// The Ref passed in is a temporary that ends with the calling statement, so the new handle lives
// on only through what out holds.
void PutObject(Var& out, const Ref<NodeIdScript>& object) {
  out.SetObject(object.Get());
}

// A getter fills out and a setter reads in. Values cross as text, so an assigned value of another
// kind is converted by GetStringW before the node sees it.
void GetTypeThunk(void* self, Var& out) { out.SetStringW(Self(self)->GetType()); }
void PutTypeThunk(void* self, const Var& in) { Self(self)->SetType(in.GetStringW()); }
void GetTextThunk(void* self, Var& out) { out.SetStringW(Self(self)->GetText()); }
void PutTextThunk(void* self, const Var& in) { Self(self)->SetText(in.GetStringW()); }
void GetGuidThunk(void* self, Var& out) { out.SetStringW(Self(self)->GetGuidText()); }
void PutGuidThunk(void* self, const Var& in) { Self(self)->SetGuidText(in.GetStringW()); }
void GetParentThunk(void* self, Var& out) { PutObject(out, Self(self)->GetParent()); }
void GetChildHeadThunk(void* self, Var& out) { PutObject(out, Self(self)->GetChildHead()); }
void GetNextThunk(void* self, Var& out) { PutObject(out, Self(self)->GetNext()); }
void GetPrevThunk(void* self, Var& out) { PutObject(out, Self(self)->GetPrev()); }

// Method thunks take their arguments by name from named and do not read the unnamed Var. The keys
// used here are the argument names a script has to use.
void FindRootThunk(void* self, Var& named, Var&, Var& result) {
  PutObject(result, Self(self)->FindRoot(named[u"type"].GetStringW()));
}
void FindIdByNameThunk(void* self, Var& named, Var&, Var& result) {
  PutObject(result, Self(self)->FindIdByName(named[u"name"].GetStringW(), named[u"type"].GetStringW()));
}
void FindIdByGUIDThunk(void* self, Var& named, Var&, Var& result) {
  PutObject(result, Self(self)->FindIdByGUID(named[u"guid"].GetStringW()));
}
void GetValueThunk(void* self, Var& named, Var&, Var& result) {
  result.SetStringW(Self(self)->GetValue(named[u"attrName"].GetStringW()));
}

}  // namespace

// The type name here must stay equal to the one AsScriptType accepts, since that call supplies the
// object the thunks run on. Properties have separate get and put entries; methods have a bare
// name.
DT_NATIVE_BEGIN(RepId)
  DT_NATIVE(u"rep-Id", u"type-~get", GetTypeThunk);
  DT_NATIVE(u"rep-Id", u"type-~put", PutTypeThunk);
  DT_NATIVE(u"rep-Id", u"text-~get", GetTextThunk);
  DT_NATIVE(u"rep-Id", u"text-~put", PutTextThunk);
  DT_NATIVE(u"rep-Id", u"guid-~get", GetGuidThunk);
  DT_NATIVE(u"rep-Id", u"guid-~put", PutGuidThunk);
  // The four relatives have a get entry only, so this table gives scripts no way to move a node by
  // assigning them.
  DT_NATIVE(u"rep-Id", u"parent-~get", GetParentThunk);
  DT_NATIVE(u"rep-Id", u"childHead-~get", GetChildHeadThunk);
  DT_NATIVE(u"rep-Id", u"next-~get", GetNextThunk);
  DT_NATIVE(u"rep-Id", u"prev-~get", GetPrevThunk);
  DT_NATIVE(u"rep-Id", u"findRoot", FindRootThunk);
  DT_NATIVE(u"rep-Id", u"findIdByName", FindIdByNameThunk);
  DT_NATIVE(u"rep-Id", u"findIdByGUID", FindIdByGUIDThunk);
  DT_NATIVE(u"rep-Id", u"getValue", GetValueThunk);
DT_NATIVE_END(RepId)
