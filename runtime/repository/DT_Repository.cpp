// The repository manager: the store registry and the lookups across stores.
#include "repository/DT_Repository.h"

#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Repository_XML.h"
#include "platform/kernel/Kernel.h"

namespace {

struct StoreEntry {
  Ref<StoreRoot> store;
  String name;
};

struct RepositoryState {
  std::vector<StoreEntry> stores;
  Ref<AttributeSet> emptyAttributes;
  Ref<NodeId> emptyNode;
  uint32_t ownerThread = 0;  // the thread that started the repository
};

RepositoryState* g_repository = nullptr;

// Error texts and other named texts (Error nodes of any store) for the status
// formatter. The stores are not locked, so only the thread that owns the
// repository asks them; other threads fall back to the built-in list.
bool LookupNodeText(const char16_t* type, const char16_t* name, String& text) {
  if (!g_repository || plat::CurrentThreadId() != g_repository->ownerThread) return false;
  Ref<NodeId> node = Repository::FindByName(String(name), type ? String(type) : String());
  if (!node) return false;
  text = node->GetText();
  return true;
}

RepositoryState& State() {
  if (!g_repository) RefUsedEmpty(__LINE__);
  return *g_repository;
}

}  // namespace

namespace Repository {

void Init() {
  if (g_repository) return;
  g_repository = new RepositoryState();
  g_repository->ownerThread = plat::CurrentThreadId();
  g_repository->emptyAttributes = Ref<AttributeSet>(DT_NEW EmptyAttributeSet());
  g_repository->emptyNode = Ref<NodeId>(DT_NEW EmptyNodeId());
  RegisterStore(StoreRoot_XML::CreateStore().Get(), u"XML");
  SetNodeTextLookup(LookupNodeText);
}

void Term() {
  if (!g_repository) return;
  SetNodeTextLookup(nullptr);
  RepositoryState* state = g_repository;
  // Release the stores first (they may still reach the repository while
  // their trees go), then the null objects.
  std::vector<StoreEntry> stores = std::move(state->stores);
  stores.clear();
  state->emptyAttributes.Release();
  state->emptyNode.Release();
  g_repository = nullptr;
  delete state;
}

bool IsRunning() { return g_repository != nullptr; }

void RegisterStore(StoreRoot* store, const String& name, bool exactCase) {
  Ref<StoreRoot> keep(store);
  RepositoryState& s = State();
  for (const StoreEntry& e : s.stores)
    if (exactCase ? e.name == name : e.name.EqualsNoCase(name)) return;
  s.stores.push_back({keep, name});
}

Ref<StoreRoot> FindStore(const String& name, bool exactCase) {
  for (const StoreEntry& e : State().stores)
    if (exactCase ? e.name == name : e.name.EqualsNoCase(name)) return e.store;
  return nullptr;
}

Ref<NodeId> FindById(const NodeGuid& id) {
  for (const StoreEntry& e : State().stores)
    if (Ref<NodeId> n = e.store->FindById(id)) return n;
  return nullptr;
}

Ref<NodeId> FindByIdInOtherStores(const NodeGuid& id, const StoreRoot* asked) {
  for (const StoreEntry& e : State().stores) {
    if (e.store.Get() == asked) continue;
    if (Ref<NodeId> n = e.store->FindById(id)) return n;
  }
  return nullptr;
}

bool HasOtherStores(const StoreRoot* asked) {
  for (const StoreEntry& e : State().stores)
    if (e.store.Get() != asked) return true;
  return false;
}

Ref<NodeId> FindByName(const String& name, const String& type) {
  for (const StoreEntry& e : State().stores)
    if (Ref<NodeId> n = e.store->FindByName(name, type)) return n;
  return nullptr;
}

Ref<NodeId> FindRoot(const String& elementName) {
  for (const StoreEntry& e : State().stores)
    if (Ref<NodeId> n = e.store->FindRoot(elementName)) return n;
  return nullptr;
}

Ref<NodeId> GetEmptyNodeId() { return State().emptyNode; }
Ref<AttributeSet> GetEmptyAttributeSet() { return State().emptyAttributes; }

}  // namespace Repository
