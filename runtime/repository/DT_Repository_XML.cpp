// The XML store: adding, indexing, finding and removing XML trees, and the
// node handles that forward to them.
#include "repository/DT_Repository_XML.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "platform/kernel/Invariant.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"

namespace {

NodeTypeResolver g_typeResolver;

// The attribute names the store reads, made once.
const String& GuidAttr() {
  static const String name(u"GUID");
  return name;
}
const String& NameAttr() {
  static const String name(u"Name");
  return name;
}

// Every handle reads its node's identity: the text is parsed where it lies.
NodeGuid GuidFrom(const Node* node, int32_t index);
NodeGuid GuidOf(const Node* node) {
  NodeGuid g;
  if (node->GetCompactIdentity(g)) return g;
  return GuidFrom(node, node->IndexOf(GuidAttr()));
}

// The indexes of the GUID and Name attributes of a node (the first of each
// name, case ignored; -1 when missing), found in one pass over its
// attributes. Valid until the node's attributes next change.
struct IdAttributes {
  int32_t guid = -1;
  int32_t name = -1;
};

NodeGuid GuidFrom(const Node* node, int32_t index) {
  NodeGuid g;
  if (index >= 0) node->IdentityAt(size_t(index), g);
  return g;
}

bool LogEnabled(OutputStream* log) { return log && log->CanWrite(); }

void LogLine(OutputStream* log, const String& text) {
  if (LogEnabled(log)) log->PrintLine(text.GetWChars(), text.Length());
}

// The elements of a device definition (a device and the skin that draws
// it), kept by their own names.
bool IsDeviceDefinitionElement(const String& name) {
  return name == u"Device" || name == u"DeviceEmulatorSkin";
}

String NameOrUnnamed(const Node* node) { return node->GetString(NameAttr(), u"unnamed"); }

void DenyGuid() { DT_SET_ERROR(DT_ERR_GUID_CREATE_DENIED); }

// The documents whose trees hold owed identities, each with its store: the
// identity hook finds a node's store through the node's document. A tree
// leaves this list with its root, so an identity made after that is no
// store's to find. The lock also guards every store's identities made on
// demand; it is taken under the identity lock, never the other way round.
std::mutex& OwedLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::pair<const Object*, StoreRoot_XML*>>& OwedDocuments() {
  static auto* list = new std::vector<std::pair<const Object*, StoreRoot_XML*>>();
  return *list;
}
void ForgetOwedDocuments(const StoreRoot_XML* store, const Object* document) {
  std::lock_guard<std::mutex> guard(OwedLock());
  auto& list = OwedDocuments();
  std::erase_if(list, [&](const auto& e) { return e.second == store && (!document || e.first == document); });
}

// The stores whose name index has entries waiting (see QueueNames). The
// lock guards each store's queue and this list; it is taken under no other
// lock of the store and takes none while it is held.
std::mutex& NamesLock() {
  static std::mutex lock;
  return lock;
}
std::vector<StoreRoot_XML*>& QueuedStores() {
  static auto* list = new std::vector<StoreRoot_XML*>();
  return *list;
}

}  // namespace

std::atomic<uint32_t> StoreRoot_XML::s_storesWithQueuedNames{0};

StoreRoot_XML::~StoreRoot_XML() {
  ForgetOwedDocuments(this, nullptr);
  std::lock_guard<std::mutex> guard(NamesLock());
  if (std::erase(QueuedStores(), this) > 0) s_storesWithQueuedNames.fetch_sub(1, std::memory_order_release);
}

// --- The name index's waiting entries -------------------------------------------
//
// An add does not enter its named nodes in the name index: it queues them,
// in registration order, and the first reader or writer of the index enters
// them all (EnterQueuedNames), each under the Name it holds then. Before any
// attribute of any node changes (AttributeSet_XML::MakeWritable, RemoveAll,
// ShareAttributes), every store's queue is entered
// (EnterEveryQueuedName): a queued node's Name is therefore the one it had
// when it was registered, and the index ends exactly as if each node had
// been entered at its registration. A load that nobody asks a name of makes
// no key and no index entry.

void StoreRoot_XML::QueueNames(std::vector<Ref<Node>>&& nodes) {
  if (nodes.empty()) return;
  std::lock_guard<std::mutex> guard(NamesLock());
  if (m_queuedNames.empty()) {
    m_queuedNames.swap(nodes);
  } else {
    m_queuedNames.reserve(m_queuedNames.size() + nodes.size());
    for (Ref<Node>& n : nodes) m_queuedNames.push_back(std::move(n));
  }
  if (!m_namesQueued.load(std::memory_order_relaxed)) {
    QueuedStores().push_back(this);
    s_storesWithQueuedNames.fetch_add(1, std::memory_order_release);
    m_namesQueued.store(true, std::memory_order_release);
  }
}

void StoreRoot_XML::EnterQueuedNames() {
  if (!m_namesQueued.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(NamesLock());
  if (!m_namesQueued.load(std::memory_order_relaxed)) return;
  std::erase(QueuedStores(), this);
  EnterQueuedNamesLocked();
}

void StoreRoot_XML::EnterEveryQueuedName() {
  std::lock_guard<std::mutex> guard(NamesLock());
  for (StoreRoot_XML* store : QueuedStores()) store->EnterQueuedNamesLocked();
  QueuedStores().clear();
}

// Under the names lock, with the store already out of the list.
void StoreRoot_XML::EnterQueuedNamesLocked() {
  m_byName.Reserve(m_byName.Size() + m_queuedNames.size());
  for (Ref<Node>& node : m_queuedNames) {
    int32_t guid = -1, name = -1;
    node->IdentityIndexes(guid, name);
    if (name >= 0) m_byName.FindOrAdd(node->ValueStringAt(size_t(name))).Append(std::move(node));
  }
  std::vector<Ref<Node>>().swap(m_queuedNames);
  s_storesWithQueuedNames.fetch_sub(1, std::memory_order_relaxed);
  // Readers that see the queue empty read the index without the lock.
  m_namesQueued.store(false, std::memory_order_release);
}

void StoreRoot_XML::OnIdentityMade(AttributeSet_XML& set, const NodeGuid& id) {
  Node* node = set.AsNode();
  const Object* document = node ? node->GetDocument() : nullptr;
  if (!document) return;
  std::lock_guard<std::mutex> guard(OwedLock());
  for (const auto& [owner, store] : OwedDocuments()) {
    if (owner != document) continue;
    store->m_made[id] = node;
    store->m_madeCount.store(store->m_made.size(), std::memory_order_release);
    return;
  }
}

// --- StoreRoot_XML -------------------------------------------------------------

void StoreRoot_XML::NamedNodes::Append(Ref<Node>&& node) {
  if (!m_first)
    m_first = std::move(node);
  else
    m_more.push_back(std::move(node));
}

void StoreRoot_XML::NamedNodes::Remove(const Node* node) {
  std::erase_if(m_more, [node](const Ref<Node>& n) { return n.Get() == node; });
  if (m_first.Get() != node) return;
  if (m_more.empty()) {
    m_first.Release();
    return;
  }
  m_first = std::move(m_more.front());
  m_more.erase(m_more.begin());
}

Ref<StoreRoot_XML> StoreRoot_XML::CreateStore() {
  AttributeSet_XML::SetIdentityMadeHook(&StoreRoot_XML::OnIdentityMade);
  return Ref<StoreRoot_XML>(DT_NEW StoreRoot_XML());
}

StoreRoot_XML* StoreRoot_XML::Get() {
  if (!Repository::IsRunning()) return nullptr;
  Ref<StoreRoot> store = Repository::FindStore(u"XML");
  if (!store || !store->IsKindOf(u"StoreRoot_XML")) return nullptr;
  // The registry holds the store for the life of the repository.
  return static_cast<StoreRoot_XML*>(store.Get());
}

void StoreRoot_XML::SetTypeResolver(const NodeTypeResolver& resolver) { g_typeResolver = resolver; }
const NodeTypeResolver& StoreRoot_XML::GetTypeResolver() { return g_typeResolver; }

Node* StoreRoot_XML::FindNodeById(const NodeGuid& id) const {
  if (const Ref<Node>* node = m_byId.Find(id)) return node->Get();
  if (m_madeCount.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> guard(OwedLock());
  auto made = m_made.find(id);
  return made == m_made.end() ? nullptr : made->second.Get();
}

Ref<NodeId> StoreRoot_XML::FindById(const NodeGuid& id) { return NodeId_XML::Create(FindNodeById(id)); }

Ref<NodeId> StoreRoot_XML::FindByName(const String& name, const String& type) {
  return FindByNameInScope(name, type, nullptr);
}

Ref<NodeId> StoreRoot_XML::FindRoot(const String& type) {
  for (const RootEntry& e : m_roots)
    if (e.root->GetName().EqualsNoCase(type)) return NodeId_XML::Create(e.root.Get());
  return nullptr;
}

Ref<NodeId> StoreRoot_XML::FindByNameInScope(const String& name, const String& type, Node* scope) {
  EnterQueuedNames();
  const NamedNodes* found = m_byName.Find(name);
  if (!found) return nullptr;
  const NamedNodes& list = *found;
  for (size_t i = 0, count = list.Count(); i < count; ++i) {
    Node* n = list.At(i);
    if (!type.IsEmpty() && !n->GetName().EqualsNoCase(type)) continue;
    if (scope && !scope->Contains(n)) continue;
    return NodeId_XML::Create(n);
  }
  return nullptr;
}

void StoreRoot_XML::EnsureGuid(Node* node, uint32_t flags, uint32_t& result, OutputStream* log) {
  EnsureGuidInto(node, flags, result, log, nullptr);
}

void StoreRoot_XML::EnsureGuidInto(Node* node, uint32_t flags, uint32_t& result, OutputStream* log,
                                   StoreList* out, uint32_t depth) {
  IdAttributes ids;
  NodeGuid id;
  node->Identity(ids.guid, ids.name, id);
  if (id.IsNull()) {
    if (!(flags & AddModify)) {
      DenyGuid();
      return;
    }
    id = NodeGuid::Create();
    node->SetString(GuidAttr(), id.ToString());
    if (flags & AddLog) {
      String line;
      line.Format(u"Created new ID for '%s/%s' node ", node->GetName().GetWChars(), NameOrUnnamed(node).GetWChars());
      LogLine(log, line);
    }
    result |= AddResultChanged;
  }
  // The list reads the identity back from the attribute just written.
  if (out) out->Append(*node, depth);
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) EnsureGuidInto(c, flags, result, log, out, depth + 1);
}

void StoreRoot_XML::ListTree(Node* node, StoreList& out, uint32_t depth) {
  out.Append(*node, depth);
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) ListTree(c, out, depth + 1);
}

// Lists the nodes of the store's copy of a document while the copy is made,
// so that the identity and Name of each are read while its attributes are at
// hand, and the copy is not walked once more for them.
class StoreRoot_XML::CopyLister final : public NodeCopyVisitor {
public:
  explicit CopyLister(StoreList& list) : m_list(list) {}
  void Entered(Node& copy) override { m_list.Append(copy, m_depth++); }
  void Left(Node&) override { --m_depth; }

private:
  StoreList& m_list;
  uint32_t m_depth = 0;
};

// As EnsureGuidInto, in the same order: a node refused skips its subtree,
// its siblings are still visited.
void StoreRoot_XML::EnsureGuidListed(StoreList& list, uint32_t flags, uint32_t& result, OutputStream* log) {
  // A logged add names every identity it makes; a tree indexed without
  // being held has no document this store answers for.
  const bool owe = !(flags & (AddLog | AddIndexOnly));
  for (size_t i = 0, n = list.size(); i < n;) {
    StoreList::Entry& p = list[i];
    if (p.id.IsNull()) {
      if (!(flags & AddModify)) {
        DenyGuid();
        i = list.SubtreeEnd(i);
        continue;
      }
      Node* node = p.node.Get();
      // An element without attributes (not the root, whose identity the add
      // reads) is given its identity when first asked for.
      if (i > 0 && owe && !node->IsTrackingChanges() && node->OweIdentity()) {
        list.MarkOwed(p);
        result |= AddResultChanged;
        ++i;
        continue;
      }
      p.id = NodeGuid::Create();
      p.made = 1;
      // An element without attributes keeps it as its 16 bytes until the
      // attribute is read; one watched for changes gets it as a change.
      if (node->IsTrackingChanges() || !node->SetCompactIdentity(p.id)) node->SetString(GuidAttr(), p.id.ToString());
      if (flags & AddLog) {
        String line;
        line.Format(u"Created new ID for '%s/%s' node ", node->GetName().GetWChars(), NameOrUnnamed(node).GetWChars());
        LogLine(log, line);
      }
      result |= AddResultChanged;
    }
    ++i;
  }
}

void StoreRoot_XML::RegisterNode(Node* node, uint32_t flags, uint32_t& result, OutputStream* log) {
  StoreList list;
  ListTree(node, list, 0);
  RegisterListed(list, flags, result, log);
}

// The nodes are visited in pre-order: a node left out skips its subtree, and
// an error stops the whole pass, as a depth-first walk that returns on the
// first pending error would. Only the node being registered is written (a
// replacement identity), so what the list read of the nodes after it stays
// true. The indexes take the list's references to the nodes: entering a
// node reads nothing of it.
void StoreRoot_XML::RegisterListed(StoreList& list, uint32_t flags, uint32_t& result, OutputStream* log) {
  // New identities are random, and so are the names' tags, so each add
  // probes an index at a random place: in a table larger than the first
  // caches, the slot of an entry some places ahead is fetched while this one
  // is added. A table of a megabyte or two (10^5 nodes, a forms
  // application) misses there too, since the parse before the add has
  // passed megabytes through the caches.
  // The identities' tags are taken as their slots are fetched, and kept
  // until their entries are added (tags[j % kTags] for entry j < ahead).
  constexpr size_t kAhead = 16;
  constexpr size_t kTags = 32;
  constexpr size_t kFetchFrom = size_t(256) << 10;
  const bool fetchIds = m_byId.SlotBytes() > kFetchFrom;
  const size_t names = list.NameCount();
  // Only a replacement identity and the other stores' lookups can fail.
  const bool otherStores = Repository::HasOtherStores(this);
  uint32_t tags[kTags];
  size_t ahead = 0;
  size_t named = 0;  // the first name entry not yet passed
  // The named nodes registered, queued for the name index on every way
  // out: a failed add removes what it registered, names included.
  struct Queue {
    StoreRoot_XML& store;
    std::vector<Ref<Node>> nodes;
    ~Queue() { store.QueueNames(std::move(nodes)); }
  } queue{*this, {}};
  queue.nodes.reserve(names);
  for (size_t i = 0, n = list.size(); i < n;) {
    StoreList::Entry& p = list[i];
    if (p.owed) {  // no identity yet, no attributes: no index takes it
      ++i;
      continue;
    }
    uint32_t tag;
    if (fetchIds) {
      if (ahead < i) ahead = i;
      for (size_t end = std::min(n, i + kAhead + 1); ahead < end; ++ahead) {
        uint32_t t = IdIndex::HashOf(list[ahead].id);
        m_byId.PrefetchSlot(t);
        tags[ahead % kTags] = t;
      }
      tag = tags[i % kTags];
    } else {
      tag = IdIndex::HashOf(p.id);
    }
    Node* node = p.node.Get();
    NodeGuid id = p.id;
    // Ask this store first, then the others in registration order. The
    // usual case is an identity no store holds: the one probe of the
    // identity index then also makes its entry.
    Ref<NodeId> holder;
    bool fresh = false;
    Ref<Node>& slot = m_byId.FindOrAddHashed(id, tag, &fresh);
    if (!fresh) {
      holder = NodeId_XML::Create(slot.Get());
    } else if (otherStores && !p.made) {
      // Other stores never touch this index: the slot stays valid. An
      // identity made for this add is random (122 bits): no store is asked.
      holder = Repository::FindByIdInOtherStores(id, this);
      if (!holder) slot = std::move(p.node);
      else m_byId.Erase(id);
    } else {
      slot = std::move(p.node);
    }
    if (holder) {
      if (flags & AddSkipDuplicates) {
        i = list.SubtreeEnd(i);
        continue;
      }
      if (!(flags & AddModify)) {
        DenyGuid();
        return;
      }
      id = NodeGuid::Create();
      if (!Status::IsOK()) return;
      node->SetString(GuidAttr(), id.ToString());
      if (flags & AddLog) {
        String mine, theirs, line;
        mine.Format(u"%s/%s", node->GetName().GetWChars(), NameOrUnnamed(node).GetWChars());
        theirs.Format(u"%s/%s", holder->GetType().GetWChars(), holder->GetAttribute(u"name", u"unnamed").GetWChars());
        line.Format(u"ID for '%s' already used by '%s', created replacement ID", mine.GetWChars(), theirs.GetWChars());
        LogLine(log, line);
      }
      result |= AddResultChanged;
      m_byId.FindOrAdd(id) = std::move(p.node);
    }
    // The names of a skipped subtree are passed over; the list is read once.
    while (named < names && list.NameAt(named).at < i) ++named;
    if (named < names && list.NameAt(named).at == i) queue.nodes.push_back(std::move(list.NameAt(named++).node));
    if ((holder || otherStores) && !Status::IsOK()) return;
    ++i;
  }
}

// Only index entries that refer to this subtree are removed: an identity
// entry that another node holds (a clash that was refused) stays.
void StoreRoot_XML::UnregisterNode(Node* node, bool settle) {
  EnterQueuedNames();
  if (node->IsIdentityOwed()) {
    if (settle) node->SettleOwedIdentity();
  } else {
    NodeGuid id = GuidOf(node);
    if (const Ref<Node>* held = m_byId.Find(id); held && held->Get() == node) {
      m_byId.Erase(id);
    } else if (m_madeCount.load(std::memory_order_acquire) > 0) {
      std::lock_guard<std::mutex> guard(OwedLock());
      if (auto made = m_made.find(id); made != m_made.end() && made->second.Get() == node) m_made.erase(made);
      m_madeCount.store(m_made.size(), std::memory_order_release);
    }
  }
  if (int32_t i = node->IndexOf(NameAttr()); i >= 0) {
    if (NamedNodes* list = m_byName.Find(node->ValueStringAt(size_t(i)))) list->Remove(node);
  }
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) UnregisterNode(c, settle);
}

void StoreRoot_XML::RemoveNode(Node* node) {
  Ref<Node> keep(node);
  // A root leaves with its document: identities its nodes still owe are
  // then no store's, and are not made for the unload.
  bool settle = true;
  if (Node* parent = node->Parent()) {
    (void)parent->RemoveChild(node);
  } else {
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it) {
      if (it->root.Get() == node) {
        ForgetOwedDocuments(this, it->owner.Get());
        settle = false;
        m_roots.erase(it);
        break;
      }
    }
  }
  UnregisterNode(node, settle);
  MRV_ASSERT_CONSISTENT(CheckIndexes());
}

void StoreRoot_XML::RenameNode(const String& oldName, const String& newName, Node* node) {
  EnterQueuedNames();
  if (NamedNodes* list = m_byName.Find(oldName)) {
    list->Remove(node);
    if (list->Count() == 0) m_byName.Erase(oldName);
  }
  m_byName.FindOrAdd(newName).Append(node);
  MRV_ASSERT_CONSISTENT(CheckIndexes());
}

const char* StoreRoot_XML::CheckIndexes() const {
  if (const char* broken = m_byId.CheckConsistency()) return broken;
  if (const char* broken = m_byName.CheckConsistency()) return broken;
  const char* broken = nullptr;
  m_byId.ForEach([&](const NodeGuid&, const Ref<Node>& node) {
    if (!node && !broken) broken = "the identity index holds an entry without a node";
  });
  m_byName.ForEach([&](const String&, const NamedNodes& nodes) {
    if (!nodes.IsConsistent() && !broken) broken = "a name index list has entries after an empty first one";
    for (size_t i = 0; i < nodes.Count() && !broken; ++i) {
      if (!nodes.At(i)) broken = "a name index list holds an empty entry";
    }
  });
  return broken;
}

bool StoreRoot_XML::ResolveNodeTypes(Node* node, OutputStream* log) {
  if (node->GetName().EqualsNoCase(u"TypeLib")) return false;
  const NodeTypeResolver& r = g_typeResolver;
  if (!r.lookup) return false;  // no type information: nothing to check against
  bool changed = false;
  String qualified;
  String type = node->GetName();
  if (IsDeviceDefinitionElement(type)) {
    // A device definition an application carries: no script type, read by
    // name by the emulator and the compiler. It stays as written; its
    // resources are checked as any others.
    for (Ref<Node> c = node->FirstChild(); c;) {
      Ref<Node> next = c->NextSibling();
      if (ResolveNodeTypes(c.Get(), log)) changed = true;
      if (!Status::IsOK()) return changed;
      c = next;
    }
    return changed;
  }
  if (!r.lookup(r.context, type, qualified)) {
    DT_SET_ERROR(DT_ERR_UNKNOWN_TYPE, {u"type", type});
    if (!LogEnabled(log)) return false;
    Status::ClearError();
    String line;
    line.Format(u"Unable to locate type information for component '%s', node has been removed.", type.GetWChars());
    LogLine(log, line);
    RemoveNode(node);
    return true;
  }
  if (type != qualified) {
    String line;
    if (!type.EqualsNoCase(qualified))
      line.Format(u"Fully qualified type not found for '%s', assuming '%s'.", type.GetWChars(), qualified.GetWChars());
    else
      line.Format(u"Case incorrect for '%s', assuming '%s'.", type.GetWChars(), qualified.GetWChars());
    LogLine(log, line);
    node->SetName(qualified);
    changed = true;
  }
  if (r.runValueHooks) {
    Ref<NodeId> handle = NodeId_XML::Create(node);
    if (r.runValueHooks(r.context, qualified, handle.Get(), log)) changed = true;
  }
  for (Ref<Node> c = node->FirstChild(); c;) {
    Ref<Node> next = c->NextSibling();  // the child may be removed
    if (ResolveNodeTypes(c.Get(), log)) changed = true;
    if (!Status::IsOK()) return changed;
    c = next;
  }
  return changed;
}

Ref<NodeId> StoreRoot_XML::AddRoot(Node* root, Object* owner, uint32_t flags, uint32_t* resultFlags,
                                   OutputStream* log) {
  Ref<Node> keepRoot(root);
  Ref<Object> keepOwner(owner);
  uint32_t result = 0;
  StoreList list;
  EnsureGuidInto(root, flags, result, log, &list);
  return AddListed(root, owner, list, result, flags, resultFlags, log);
}

Ref<NodeId> StoreRoot_XML::AddListed(Node* root, Object* owner, StoreList& list, uint32_t result, uint32_t flags,
                                     uint32_t* resultFlags, OutputStream* log) {
  Ref<Node> keepRoot(root);
  Ref<Object> keepOwner(owner);
  if (!Status::IsOK()) return nullptr;

  NodeGuid id = list[0].id;
  Ref<NodeId> holder;
  if (Node* mine = FindNodeById(id))
    holder = NodeId_XML::Create(mine);
  else
    holder = Repository::FindById(id);
  if (holder) {
    if (flags & AddSkipDuplicates) return holder;
    if (!(flags & AddModify)) {
      DenyGuid();
      return nullptr;
    }
  } else if (!(flags & AddCreate)) {
    DenyGuid();
    return nullptr;
  }

  ReserveFor(list);

  if (!(flags & AddIndexOnly)) {
    m_roots.push_back({keepOwner, keepRoot});
    result |= AddResultAdded;
    if (list.OwedCount() > 0 && keepOwner) {
      std::lock_guard<std::mutex> guard(OwedLock());
      OwedDocuments().emplace_back(keepOwner.Get(), this);
    }
  }
  RegisterListed(list, flags, result, log);
  if (!Status::IsOK()) {
    RemoveNode(root);
    return nullptr;
  }
  MRV_ASSERT_CONSISTENT(CheckIndexes());
  Ref<NodeId> handle = NodeId_XML::Create(root);
  if (flags & AddResolveTypes) {
    if (ResolveNodeTypes(root, (flags & AddLog) ? log : nullptr)) result |= AddResultChanged;
    if (!Status::IsOK()) {
      RemoveNode(root);
      return nullptr;
    }
  }
  if (resultFlags) *resultFlags = result;
  return handle;
}

// Room in the identity index for the whole tree, so that indexing a large
// document does not rehash along the way. The name index makes its room
// when its queue is entered.
void StoreRoot_XML::ReserveFor(StoreList& list) { m_byId.Reserve(m_byId.Size() + list.size() - list.OwedCount()); }

// For a large tree the room is asked for once the identities are given
// (the identities owed take none), ahead of the checks of the add, so that
// the page filler's thread backs the indexes' fresh arrays meanwhile. A
// smaller tree's arrays stay in the caches, and are best made just before
// they are filled. Only for a root that will be added (a
// new identity, or one no store holds): a refused or duplicate tree leaves
// the indexes as they were.
void StoreRoot_XML::ReserveAhead(StoreList& list, uint32_t flags) {
  constexpr size_t kLargeTree = size_t(1) << 18;  // a slot table of 4 MB and more
  if (list.size() - list.OwedCount() < kLargeTree || !(flags & AddCreate)) return;
  const NodeGuid& id = list[0].id;
  if (id.IsNull() ? !(flags & AddModify) : (FindNodeById(id) || Repository::FindById(id))) return;
  ReserveFor(list);
}

Ref<NodeId> StoreRoot_XML::AddNode(Node* node, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  Ref<Node> copy = node->Duplicate(true);
  return AddRoot(copy.Get(), nullptr, flags, resultFlags, log);
}

Ref<NodeId> StoreRoot_XML::AddDocument(Document* document, uint32_t flags, uint32_t* resultFlags,
                                       OutputStream* log) {
  StoreList list;
  CopyLister lister(list);
  Ref<Document> copy = document->Duplicate(&lister);
  if (!copy->GetRoot()) return nullptr;
  uint32_t result = 0;
  EnsureGuidListed(list, flags, result, log);
  ReserveAhead(list, flags);
  return AddListed(copy->GetRoot(), copy.Get(), list, result, flags, resultFlags, log);
}

Ref<NodeId> StoreRoot_XML::TakeDocument(Ref<Document> document, uint32_t flags, uint32_t* resultFlags,
                                        OutputStream* log) {
  if (document->GetRefCount() != 1 || document->Events().HasEntries())
    return AddDocument(document.Get(), flags, resultFlags, log);
  StoreList list;
  CopyLister lister(list);
  Ref<Document> taken = document->TakeAsCopy(&lister);
  document.Release();
  if (!taken->GetRoot()) return nullptr;
  uint32_t result = 0;
  EnsureGuidListed(list, flags, result, log);
  ReserveAhead(list, flags);
  return AddListed(taken->GetRoot(), taken.Get(), list, result, flags, resultFlags, log);
}

// The document is the store's own from its start: nothing but the parser
// touches its tree before the take, so the list the parser made is what the
// take's own listing would read. The take still makes the tree read as a
// copy (TakeAsCopy: a walk over the nodes alone, which lie in the order they
// were made); it reads no attributes.
template <class Parse>
Ref<NodeId> StoreRoot_XML::ParseAndTake(Parse&& parse, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  Ref<Document> document = Document::Create();
  StoreList list;
  document->m_storeList = &list;
  bool parsed = parse(*document);
  document->m_storeList = nullptr;
  if (!parsed || !document->GetRoot()) return nullptr;
  Ref<Document> taken = document->TakeAsCopy(nullptr);
  document.Release();
  uint32_t result = 0;
  EnsureGuidListed(list, flags, result, log);
  ReserveAhead(list, flags);
  return AddListed(taken->GetRoot(), taken.Get(), list, result, flags, resultFlags, log);
}

Ref<NodeId> StoreRoot_XML::LoadDocument(const String& path, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  return ParseAndTake([&](Document& d) { return d.Load(path); }, flags, resultFlags, log);
}

Ref<NodeId> StoreRoot_XML::LoadBytes(const void* bytes, size_t count, uint32_t flags, uint32_t* resultFlags,
                                     OutputStream* log) {
  return ParseAndTake([&](Document& d) { return d.ParseBytes(bytes, count); }, flags, resultFlags, log);
}

// --- Repository entry points -------------------------------------------------------

namespace Repository {

namespace {
// The store a whole document goes to, with the caller's status and result
// flags cleared first; null when there is none.
StoreRoot_XML* StoreForDocument(uint32_t* resultFlags) {
  Status::ClearError();
  if (resultFlags) *resultFlags = 0;
  return StoreRoot_XML::Get();
}
}  // namespace

Ref<NodeId> AddXmlDocument(Document* document, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  StoreRoot_XML* store = StoreForDocument(resultFlags);
  if (!store || !document) return nullptr;
  return store->AddDocument(document, flags, resultFlags, log);
}

Ref<NodeId> TakeXmlDocument(Ref<Document> document, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  StoreRoot_XML* store = StoreForDocument(resultFlags);
  if (!store || !document) return nullptr;
  return store->TakeDocument(std::move(document), flags, resultFlags, log);
}

Ref<NodeId> LoadXmlDocument(const String& path, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  StoreRoot_XML* store = StoreForDocument(resultFlags);
  return store ? store->LoadDocument(path, flags, resultFlags, log) : nullptr;
}

Ref<NodeId> LoadXmlBytes(const void* bytes, size_t count, uint32_t flags, uint32_t* resultFlags, OutputStream* log) {
  StoreRoot_XML* store = StoreForDocument(resultFlags);
  return store ? store->LoadBytes(bytes, count, flags, resultFlags, log) : nullptr;
}

Ref<NodeId> AddXmlNode(Node* node, uint32_t flags, uint32_t* resultFlags, NodeId* parent, NodeId* before,
                       OutputStream* log) {
  Status::ClearError();
  if (resultFlags) *resultFlags = 0;
  StoreRoot_XML* store = StoreRoot_XML::Get();
  if (!store || !node) return nullptr;
  Node* parentNode = (parent && parent->IsKindOf(u"NodeId_XML")) ? static_cast<NodeId_XML*>(parent)->GetNode() : nullptr;
  if (!parentNode) return store->AddNode(node, flags, resultFlags, log);

  Node* beforeNode = (before && before->IsKindOf(u"NodeId_XML")) ? static_cast<NodeId_XML*>(before)->GetNode() : nullptr;
  if (beforeNode && beforeNode->Parent() != parentNode) beforeNode = nullptr;
  Ref<Node> copy = node->Duplicate(true);
  uint32_t result = 0;
  // Each step must succeed before the next: a copy whose identities were
  // refused is neither indexed nor inserted.
  store->EnsureGuid(copy.Get(), flags, result, log);
  if (!Status::IsOK()) return nullptr;
  store->RegisterNode(copy.Get(), flags, result, log);
  if (!Status::IsOK()) {
    store->UnregisterNode(copy.Get());
    return nullptr;
  }
  if (!parentNode->InsertChild(copy.Get(), beforeNode, true)) {
    store->UnregisterNode(copy.Get());
    return nullptr;
  }
  result |= AddResultAdded;
  if (resultFlags) *resultFlags = result;
  return NodeId_XML::Create(copy.Get());
}

}  // namespace Repository

// --- NodeId_XML ----------------------------------------------------------------------

NodeId_XML::NodeId_XML(Node* node) : m_node(node) {}

Ref<NodeId_XML> NodeId_XML::Create(Node* node) {
  if (!node) return nullptr;
  Ref<NodeId_XML> handle(DT_NEW NodeId_XML(node));
  handle->m_guid = GuidOf(node);
  return handle;
}

Ref<AttributeSet> NodeId_XML::GetAttributes() { return Ref<AttributeSet>(m_node.Get()); }
void NodeId_XML::SetType(const String& type) { m_node->SetName(type); }
String NodeId_XML::GetType() { return m_node->GetName(); }
String NodeId_XML::GetText() { return m_node->GetText(); }
void NodeId_XML::SetText(const String& text) { m_node->SetText(text); }
int32_t NodeId_XML::FindText(const String& what, int32_t start, uint32_t flags) {
  return m_node->FindInText(what, start, flags);
}
int32_t NodeId_XML::GetTextLength() { return m_node->GetTextLength(); }
Ref<NodeId> NodeId_XML::GetParent() { return Create(m_node->Parent()); }
Ref<NodeId> NodeId_XML::GetFirstChild() { return Create(m_node->FirstChild()); }

Ref<NodeId> NodeId_XML::FindRoot(const String& type) {
  for (Node* n = m_node.Get(); n; n = n->Parent())
    if (n->GetName().EqualsNoCase(type)) return Create(n);
  return nullptr;
}

Ref<NodeId> NodeId_XML::GetPrevSibling() { return Create(m_node->PrevSibling()); }
Ref<NodeId> NodeId_XML::GetNextSibling() { return Create(m_node->NextSibling()); }
bool NodeId_XML::IsFirst() { return m_node->IsFirst(); }
bool NodeId_XML::IsLast() { return m_node->IsLast(); }

String NodeId_XML::GetDocumentPath() {
  Document* doc = m_node->GetDocument();
  return doc ? doc->GetPath() : String();
}

void NodeId_XML::SetDocumentPath(const String& path) {
  if (Document* doc = m_node->GetDocument()) doc->SetPath(path);
}

void NodeId_XML::AddListener(EventListener* listener, const String& eventName, bool immediate) {
  m_node->Events().AddListener(listener, eventName, immediate);
}

namespace {
void CollectChildren(Node* node, const String& type, int32_t depth, NodeIdIterator& out) {
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) {
    if (type.IsEmpty() || c->GetName().EqualsNoCase(type)) out.Append(NodeId_XML::Create(c).Get());
    if (depth == -1)
      CollectChildren(c, type, -1, out);
    else if (depth > 0)
      CollectChildren(c, type, depth - 1, out);
  }
}
}  // namespace

Ref<NodeIdIterator> NodeId_XML::GetChildren(const String& type, int32_t depth) {
  Ref<NodeIdIterator> it = NodeIdIterator::Create();
  CollectChildren(m_node.Get(), type, depth, *it);
  return it;
}

Ref<NodeId> NodeId_XML::FindById(const NodeGuid& id) {
  StoreRoot_XML* store = StoreRoot_XML::Get();
  return store ? Create(store->FindNodeById(id)) : nullptr;
}

Ref<NodeId> NodeId_XML::FindByName(const String& name, const String& type) {
  StoreRoot_XML* store = StoreRoot_XML::Get();
  return store ? store->FindByNameInScope(name, type, m_node.Get()) : nullptr;
}

void NodeId_XML::Remove() {
  if (StoreRoot_XML* store = StoreRoot_XML::Get()) store->RemoveNode(m_node.Get());
}

void NodeId_XML::SerializeOut(OutputStream& out) { m_node->SerializeOut(out); }

// The declaration line, then the node at indentation level 0, whether or not
// the node belongs to a document.
void NodeId_XML::WriteXml(OutputStream& out) {
  WriteXmlDeclaration(out);
  m_node->WriteXml(out, 0, true);
  const Document* document = m_node->GetDocument();
  if (document && document->GetRoot() == m_node.Get()) WriteXmlAfterRoot(out, *document);
}

Ref<Node> NodeId_XML::Duplicate(bool deep) { return m_node->Duplicate(deep); }

String NodeId_XML::GetAttribute(const String& name, const String& defaultValue) {
  return m_node->GetString(name, defaultValue);
}

void NodeId_XML::GetAttributeValue(const String& name, Var& out) {
  out.Clear();
  m_node->GetValue(name, out);
}

Ref<CompileDataStream> NodeId_XML::GetCompileData() { return CompileDataStream::Create(); }
void NodeId_XML::SetTrackChanges(bool on) { m_node->SetTrackChanges(on); }
