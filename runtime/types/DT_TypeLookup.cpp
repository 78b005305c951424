// Type lookup and loading.
#include "types/DT_TypeLookup.h"

#include <cstdio>
#include <map>

#include "core/DT_Stream.h"
#include "repository/DT_HiveRecordNode.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_TypeInfoBlock.h"

namespace {

// Finds type descriptions by name and kind, creates runtime objects from them and maps node
// identities to live objects. Each start function first clears the single shared state through
// TermTypeInfo, then fills it with either a root namespace built from a tree or a reader over a
// compiled block, and installs the resolver through which the XML store calls back into the
// lookup. Lookups ask the root first and the block second. Both ways of creating an object go
// through FindInterfaceTI, as do the dispatch callbacks that a static object registers before any
// start.
struct TypeInfoState {
  bool started = false;
  Ref<NamespaceTI> root;
  Ref<CompHelp> block;
  Ref<HiveHeader> hive;  // keeps the block's image alive
  Ref<NodeId> node;      // the same, when read through the repository
  std::map<NodeGuid, Object*> nodeObjects;
};

// The debug output: standard error until the runtime's debug stream takes it.
void DebugLine(const String& line) {
  std::fprintf(stderr, "%s\n", line.ToUtf8().GetChars());
}

// The index of the last hyphen of a name, or -1.
int LastHyphen(const String& name) {
  // Scanning from the end finds the last hyphen: "a-b-C" gives 3, and an empty name skips the loop
  // and gives -1.
  for (int i = name.Length() - 1; i >= 0; --i) {
    if (name.GetAt(i) == u'-')
      return i;
  }
  return -1;
}

TypeInfoState& State() {
  static TypeInfoState state;
  return state;
}

// The XML store checks the types of the nodes it loads against type information.
bool LookupNodeType(void*, const String& type, String& qualifiedName) {
  Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
  if (!ti)
    return false;
  // The full name replaces the spelling that was asked for, so a type matched by its short name
  // still comes back qualified.
  qualifiedName = ti->GetFullName();
  return true;
}

bool RunNodeValueHooks(void*, const String& qualifiedName, NodeId* node, OutputStream* log) {
  Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, qualifiedName);
  return ti && ti->RunValHooks(node, 1, log);
}

void Started() {
  State().started = true;
  NodeTypeResolver resolver;
  resolver.lookup = LookupNodeType;
  resolver.runValueHooks = RunNodeValueHooks;
  StoreRoot_XML::SetTypeResolver(resolver);
}

}  // namespace

bool InitTypeInfo(const char16_t* typeInfoGuid) {
  // Clearing first means a failed start leaves no type information at all, not that of the
  // previous start.
  TermTypeInfo();
  NodeGuid id = ParseNodeGuid(String(typeInfoGuid));
  // Through the repository when it runs (its stores hold the built-in hive);
  // else straight from the built-in hive.
  if (Repository::IsRunning()) {
    Ref<NodeId> node = Repository::FindById(id);
    if (!node)
      return false;
    Ref<CompileDataStream> data = node->GetCompileData();
    bool started = data->GetData() ? InitTypeInfoFromBlock(data->GetData(), data->GetSize())
                                   : InitTypeInfoFromTree(MakeNodeIdSource(node.Get()));
    // Stored only now because the start functions above call TermTypeInfo, which releases
    // State().node. Until this point the local reference keeps the node alive.
    if (started)
      State().node = node;
    return started;
  }
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  if (!hive->LoadBuiltin())
    return false;
  uint32_t record = hive->FindById(id);
  if (record == kHiveNone)
    return false;
  uint32_t length = 0;
  const uint8_t* data = hive->GetImage().GetData(record, &length);
  bool started = data ? InitTypeInfoFromBlock(data, length)
                      : InitTypeInfoFromTree(HiveRecordNode::Create(hive.Get(), record));
  // As with the node above, the hive can be stored only after the start has cleared the state.
  if (started)
    State().hive = hive;
  return started;
}

bool InitTypeInfoFromTree(TypeLibNodePtr root) {
  TermTypeInfo();
  if (!root)
    return false;
  TypeInfoState& state = State();
  state.root = NamespaceTI::CreateRoot(std::move(root));
  Started();
  // The root is already in the state and Started() has run, so a lookup made while binding sees
  // the new tree.
  state.root->BindNatives(nullptr);
  return true;
}

bool InitTypeInfoFromBlock(const uint8_t* block, size_t size) {
  TermTypeInfo();
  Ref<CompHelp> reader = CompHelp::Create(block, size);
  if (!reader)
    return false;
  State().block = reader;
  Started();
  return true;
}

void TermTypeInfo() {
  TypeInfoState& state = State();
  state.root.Release();
  // Clear runs even when someone else still holds the reader, where Release alone would only drop
  // this reference.
  if (state.block)
    state.block->Clear();
  state.block.Release();
  // The hive and the node go after the block, because the block is read in place from the image
  // they keep alive.
  state.hive.Release();
  state.node.Release();
  state.nodeObjects.clear();
  // The resolver is removed only if Started() installed one, so clearing a state that never
  // started leaves the store alone.
  if (state.started)
    StoreRoot_XML::SetTypeResolver(NodeTypeResolver());
  state.started = false;
}

Ref<NamespaceTI> GetRootNamespace() {
  return State().root;
}

Ref<CompHelp> GetTypeInfoBlock() {
  return State().block;
}

Ref<IdentifierTI> FindTypeInfo(NodeId* context, const String& name, int32_t kind, bool qualified) {
  TypeInfoState& state = State();
  if (state.root) {
    Ref<IdentifierTI> found = state.root->FindIdentifier(name, qualified, kind);
    if (found)
      return found;
  }
  if (state.block && qualified) {
    Ref<IdentifierTI> found = state.block->FindIdentifier(kind, name);
    // Only interfaces get a second search when the first finds nothing; for other kinds the first
    // answer is final.
    if (!found && kind == IdentifierInterface)
      found = state.block->FindIdentifierLinear(kind, name);
    return found;
  }
  return Ref<IdentifierTI>();
}

Ref<InterfaceTI> FindInterfaceIn(TypeNamespace* root, const String& name) {
  Ref<InterfaceTI> found;
  if (!root || name.IsEmpty())
    return found;
  if (root->FindIdentifier(name, true, IdentifierInterface).CastTo(found))
    return found;
  if (root->FindIdentifier(name, false, IdentifierInterface).CastTo(found))
    return found;
  // For "app-ui-Button" the last hyphen is at 6, so Mid(7) searches for "Button". Without a hyphen
  // this step would only repeat the unqualified search above.
  int hyphen = LastHyphen(name);
  if (hyphen >= 0)
    root->FindIdentifier(name.Mid(hyphen + 1), false, IdentifierInterface).CastTo(found);
  return found;
}

Ref<InterfaceTI> FindInterfaceTI(NodeId* context, const String& name) {
  Ref<InterfaceTI> found;
  // Only this qualified call can reach a compiled block; the two unqualified calls below search
  // the node-built root alone.
  if (FindTypeInfo(context, name, IdentifierInterface, true).CastTo(found))
    return found;
  if (FindTypeInfo(context, name, IdentifierInterface, false).CastTo(found))
    return found;
  int hyphen = LastHyphen(name);
  if (hyphen >= 0)
    FindTypeInfo(context, name.Mid(hyphen + 1), IdentifierInterface, false).CastTo(found);
  return found;
}

Var GetConstantValue(NodeId* context, const String& name, const Var& fallback) {
  Ref<ConstantTI> constant;
  if (FindTypeInfo(context, name, IdentifierConstant, true).CastTo(constant))
    return constant->GetValue();
  return fallback;
}

Ref<Object> CreateInstanceByType(NodeId* context, const String& type, const Var& args, AttributeSet* attributes) {
  Ref<InterfaceTI> ti = FindInterfaceTI(context, type);
  if (!ti)
    return Ref<Object>();
  Ref<Object> object = ti->CreateInstance(args, nullptr, attributes);
  // A type that is found but yields no object is logged here, while an unknown type returns empty
  // above without a message.
  if (!object) {
    String line;
    line.Format(u"!!!!!!!!! Failed to create instance of '%s'", ti->GetName().GetWChars());
    DebugLine(line);
    return object;
  }
  // The result of Initialize is dropped on purpose: the object is returned even when it fails,
  // unlike in CreateInstanceFromNode.
  if (object->IsKindOf(u"DispatchObject"))
    (void)static_cast<DispatchObject*>(object.Get())->Initialize(attributes, nullptr);
  return object;
}

Ref<InterfaceTI> FindInterfaceTIForNode(NodeId* node) {
  return node ? FindInterfaceTI(node, node->GetType()) : Ref<InterfaceTI>();
}

Ref<Object> CreateInstanceFromNode(NodeId* node, const Var& args, bool initialise) {
  // A null node gives an empty interface here, so the function returns before node is dereferenced
  // below.
  Ref<InterfaceTI> ti = FindInterfaceTIForNode(node);
  if (!ti)
    return Ref<Object>();
  Ref<AttributeSet> attributes = node->GetAttributes();
  Ref<Object> object = ti->CreateInstance(args, node, attributes.Get());
  if (!object || !initialise)
    return object;
  if (object->IsKindOf(u"DispatchObject") &&
      !static_cast<DispatchObject*>(object.Get())->Initialize(attributes.Get(), node))
    return Ref<Object>();
  return object;
}

Ref<NodeId> FindNodeInApplication(NodeId* node, const String& name, const String& type) {
  Ref<NodeId> app = node ? node->FindRoot(u"app-Application") : Ref<NodeId>();
  return app ? app->FindByName(name, type) : Ref<NodeId>();
}

void RegisterNodeObject(const NodeGuid& node, Object* object) {
  if (State().started)
    State().nodeObjects[node] = object;
}

void UnregisterNodeObject(const NodeGuid& node) {
  if (State().started)
    State().nodeObjects.erase(node);
}

Ref<Object> FindNodeObject(const NodeGuid& node) {
  // No started check is needed: registration is refused before a start and TermTypeInfo empties
  // the map. Using find keeps a miss from inserting a null entry.
  auto& map = State().nodeObjects;
  auto it = map.find(node);
  return it == map.end() ? Ref<Object>() : Ref<Object>(it->second);
}

bool IsTypeLibNode(const String& type) {
  return type.EqualsNoCase(u"TypeLib");
}

// --- Dispatching objects ---------------------------------------------------------------

namespace {

// The answers DispatchObject asks of the type layer: every interface it holds
// came from here, so the casts below are safe.
class TypeInfoDispatch final : public DispatchTypes {
public:
  Ref<Object> FindInterface(const String& scriptType) override {
    return Ref<Object>(FindInterfaceTI(nullptr, scriptType).Get());
  }
  bool RunInitHooks(Object* ti, DispatchObject* self, AttributeSet* attributes, NodeId* node) override {
    return static_cast<InterfaceTI*>(ti)->RunInitHooks(self, attributes, node);
  }
  bool GetProperty(Object* ti, DispatchObject* self, const String& name, Var& out) override {
    Ref<PropertyTI> property;
    if (!static_cast<InterfaceTI*>(ti)->FindMember(name).CastTo(property))
      return false;
    property->CallGetter(self, out);
    return true;
  }
  bool SetProperty(Object* ti, DispatchObject* self, const String& name, const Var& in) override {
    Ref<IdentifierTI> member = static_cast<InterfaceTI*>(ti)->FindMember(name);
    // The kind is checked before the cast below. True means that the name is a property, whatever
    // its setter then does with the value.
    if (!member || member->GetKind() != IdentifierProperty)
      return false;
    static_cast<PropertyTI*>(member.Get())->CallSetter(self, in);
    return true;
  }
};

TypeInfoDispatch g_typeInfoDispatch;

// Its constructor registers the dispatcher during static initialisation. It must stay below
// g_typeInfoDispatch, since objects in one source file are constructed in order of definition.
struct InstallTypeInfoDispatch {
  InstallTypeInfoDispatch() { SetDispatchTypes(&g_typeInfoDispatch); }
} g_installTypeInfoDispatch;

}  // namespace

Ref<InterfaceTI> GetInterfaceTI(DispatchObject* object) { return Ref<InterfaceTI>(PeekInterfaceTI(object)); }

void SetInterfaceTI(DispatchObject* object, InterfaceTI* ti) { object->SetTypeInfo(ti); }
