// Type lookup and loading: the entry to the type-information layer. It starts
// from one of two sources (a type-library tree, which makes node-built
// objects, or a compiled block), finds type and member descriptions by name
// and kind, creates runtime objects by script type name, and keeps the map
// from repository nodes to the runtime objects bound to them.
//
// Before InitTypeInfo... and after TermTypeInfo every lookup answers empty and
// the node-object map does nothing.
#pragma once

#include "repository/DT_Dispatch.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"

class CompHelp;

// Identity of the built-in type-library node: the runtime's hive carries the
// compiled block on it; the studio's carries the type-library tree.
constexpr const char16_t* kRuntimeTypeInfoGuid = u"33371CD4F96C431A8258636098371276";
constexpr const char16_t* kStudioTypeInfoGuid = u"A85F6E7763F343439DE6271106B5BEAE";

// Starts type information from the runtime's built-in hive: the node of the
// given identity carries the compiled block (the runtime's form) or is the
// root of a type-library tree (the studio's form). False when the hive or the
// node is missing or damaged.
bool InitTypeInfo(const char16_t* typeInfoGuid = kRuntimeTypeInfoGuid);
// Starts type information from a type-library tree: builds the root namespace
// and resolves and binds every interface.
bool InitTypeInfoFromTree(TypeLibNodePtr root);
// Starts type information from a compiled block (which must outlive it);
// false with the status set when the block is damaged.
bool InitTypeInfoFromBlock(const uint8_t* block, size_t size);
// Releases every type-information object and the node-object map.
void TermTypeInfo();

Ref<NamespaceTI> GetRootNamespace();
Ref<CompHelp> GetTypeInfoBlock();

Ref<IdentifierTI> FindTypeInfo(NodeId* context, const String& name, int32_t kind, bool qualified);
// The interface of a script type name: qualified, then unqualified, then by
// the text after the last hyphen (node-built form; the compiled form finds
// qualified names only, in any letter case).
Ref<InterfaceTI> FindInterfaceTI(NodeId* context, const String& name);
// The interface a dispatching object dispatches through (DT_Dispatch.h):
// looked up by its script type once and kept by the object, so Peek's answer
// may be used without a reference while the object lives.
inline InterfaceTI* PeekInterfaceTI(DispatchObject* object) {
  return static_cast<InterfaceTI*>(object->PeekTypeInfo());
}
Ref<InterfaceTI> GetInterfaceTI(DispatchObject* object);
void SetInterfaceTI(DispatchObject* object, InterfaceTI* ti);
// The same rules inside one node-built tree (used while it is resolved).
Ref<InterfaceTI> FindInterfaceIn(TypeNamespace* root, const String& name);
// The constant's value, or a copy of fallback when no constant has that name.
Var GetConstantValue(NodeId* context, const String& name, const Var& fallback);

// A new object of the type, initialised from the attributes; empty when the
// type is unknown or has no constructor.
Ref<Object> CreateInstanceByType(NodeId* context, const String& type, const Var& args, AttributeSet* attributes);

// A new object for the node's type, made from its attributes; with
// initialise, set up from them too (empty when that fails).
Ref<Object> CreateInstanceFromNode(NodeId* node, const Var& args, bool initialise);
Ref<InterfaceTI> FindInterfaceTIForNode(NodeId* node);
// The node of that Name and element name inside the application that holds node.
Ref<NodeId> FindNodeInApplication(NodeId* node, const String& name, const String& type);

// The node-object map: a plain pointer per node identity (the object's own
// destruction unregisters it).
void RegisterNodeObject(const NodeGuid& node, Object* object);
void UnregisterNodeObject(const NodeGuid& node);
Ref<Object> FindNodeObject(const NodeGuid& node);
inline void RegisterNodeObject(NodeId* node, Object* object) { RegisterNodeObject(node->GetGuid(), object); }
inline void UnregisterNodeObject(NodeId* node) { UnregisterNodeObject(node->GetGuid()); }
inline Ref<Object> FindNodeObject(NodeId* node) { return FindNodeObject(node->GetGuid()); }

// True for the element name "TypeLib" (ignoring case): its subtree is not type-checked.
bool IsTypeLibNode(const String& type);
