// ScriptNodeSet: the selection object returned to scripts.
#include "repository/DT_NodeSet.h"

#include "repository/DT_NativeMember.h"

// Lets scripts read a selection of nodes: the native members turn the object pointer back into the
// set and put its count or one of its nodes into a Var.
Ref<ScriptNodeSet> ScriptNodeSet::Create() { return Ref<ScriptNodeSet>(DT_NEW ScriptNodeSet()); }

Ref<Node> ScriptNodeSet::GetNode(int32_t index) const {
  if (index < 0 || size_t(index) >= m_nodes.size()) return nullptr;
  return m_nodes[size_t(index)];
}

// --- Script members of xml-NodeSet -------------------------------------------------

namespace {

// The pointer is taken as an Object's address, so it goes through Object first; the downcast then
// applies any base offset, which a direct cast from void* would not.
ScriptNodeSet* Self(void* self) { return static_cast<ScriptNodeSet*>(static_cast<Object*>(self)); }

void GetCount(void* self, Var& out) { out.SetInt32(Self(self)->GetCount()); }
void GetNodeCountM(void* self, Var&, Var&, Var& result) { result.SetInt32(Self(self)->GetCount()); }

void GetNodeM(void* self, Var& args, Var&, Var& result) {
  if (!args.HasElement(u"index")) return;
  // An index outside the list gives null, and result then stays as the caller passed it, just as
  // when "index" is missing.
  Ref<Node> node = Self(self)->GetNode(args.GetElementInt32(u"index", -1));
  if (node) result.SetObject(node.Get());
}

}  // namespace

DT_NATIVE_BEGIN(XmlNodeSet)
  DT_NATIVE(u"xml-NodeSet", u"count-~get", GetCount);
  DT_NATIVE(u"xml-NodeSet", u"getNodeCount", GetNodeCountM);
  DT_NATIVE(u"xml-NodeSet", u"getNode", GetNodeM);
DT_NATIVE_END(XmlNodeSet)
