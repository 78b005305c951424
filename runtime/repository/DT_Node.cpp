// Node: tree links, searches and duplication of XML elements.
#include "repository/DT_Node.h"

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeSet.h"

namespace {

// Holds XML elements as a tree and offers the same operations to scripts. A node owns its first
// child, last child and next sibling through counted references, while its previous sibling and
// parent are plain pointers, so the links form no ownership cycle. InsertChild and RemoveChild
// check the request, change the links through Link and Unlink, pass the document pointer to the
// moved subtree and record the change. AppendNew and the copying methods set the links themselves
// and record nothing. The thunks in the second half unpack script arguments, call these methods
// and are published in the native registry while static objects are made.
const char16_t kInTreeText[] =
    u"Attempting to insert a node that is already part of another hierchy.  Do you need to call Duplicate() first?";

// Two empty names match each other, but an empty name does not act as a wildcard: against a
// non-empty name it gives false.
bool NameMatches(const String& a, const String& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return a.EqualsNoCase(b);
}

}  // namespace

// A node's size is what every element of a loaded application costs first.
static_assert(sizeof(Node) <= 128, "a node outgrew 128 bytes");

namespace {
// The slab's block size is fixed at sizeof(Node), so only requests of exactly that size may come
// here. Being a function static, it is made on first use, which also serves nodes created while
// other statics are still being set up.
BlockSlab& NodeSlab() {
  // Never destroyed: nodes may be released during the process's exit. A
  // load makes one per element: each thread hands them out from runs.
  static BlockSlab* slab = new BlockSlab(sizeof(Node), true);
  return *slab;
}
}  // namespace

// A derived class with a larger object arrives here with its own size and goes to the general
// heap, as the slab's blocks would be too small. operator delete repeats the same size test, so
// the two must change together.
void* Node::operator new(size_t size) {
  return size == sizeof(Node) ? NodeSlab().Alloc() : MemAlloc(size, "<unknown file>", 0);
}
// The file and line reach the heap for other sizes; a slab block carries no such record.
void* Node::operator new(size_t size, const char* file, int line) {
  return size == sizeof(Node) ? NodeSlab().Alloc() : MemAlloc(size, file, line);
}
// The size must be the one used at allocation, because it alone decides which allocator gets the
// block back. A derived class that adds no bytes takes the slab path both ways.
void Node::operator delete(void* p, size_t size) {
  if (size == sizeof(Node)) NodeSlab().Free(p);
  else MemFree(p);
}

Node::Node(const String& name) : m_name(name) {}

// A new node is the caller's alone: its first reference is a plain store.
Ref<Node> Node::Create(const String& name) {
  Node* made = DT_NEW Node(name);
  // This must come before the pointer is shared with anyone, since the count is not changed
  // atomically. Adopt then takes over this one reference instead of adding another.
  made->AddUnsharedRefs(1);
  return Ref<Node>::Adopt(made);
}

Node::~Node() { Clear(); }

// Unlinks the children one after another, so that a long sibling chain is
// released iteratively rather than by a chain of destructors.
void Node::Clear() {
  m_name = u"(missing)";
  m_text.Empty();
  RemoveAll();
  // The local reference keeps the child alive while m_firstChild moves on to the next sibling.
  // Clearing the child's own links before it is let go means its destructor finds no sibling to
  // follow, and a child still held elsewhere is left without pointers to this node. Depth is still
  // handled by recursion, as each released child clears its own children.
  while (m_firstChild.Exists()) {
    Ref<Node> child = m_firstChild;
    m_firstChild = child->m_nextSibling;
    child->m_nextSibling.Release();
    child->m_prevSibling = nullptr;
    child->m_parent = nullptr;
  }
  // The last child has a second reference from here, besides the one from its previous sibling or
  // m_firstChild, so it can go away only after this release.
  m_lastChild.Release();
  if (m_nextSibling.Exists()) m_nextSibling->m_prevSibling = m_prevSibling;
  m_nextSibling.Release();
  m_changeLevel = 0;
  m_pendingBatch.Release();
}

// The new text is stored before the change is recorded. Unlike SetCDATA, no comparison is made, so
// setting an equal text is recorded too.
void Node::SetText(const String& text) {
  m_text = text;
  RecordTextChange(text);
}

// Bit 1 of flags asks for a case-sensitive search and bit 2 for a backward one, so 3 means both.
// The result is the position found, or -1.
int32_t Node::FindInText(const String& what, int32_t start, uint32_t flags) const {
  int found = -1;
  // A start outside the text finds nothing forwards; backwards it starts at the end.
  if (start < 0 || m_text.IsEmpty()) return -1;
  // With a text of length 5 and start 9, a forward search returns -1, while a backward one
  // continues from 4, the last unit. A negative start has already been refused for both
  // directions.
  if (start >= m_text.Length()) {
    if (!(flags & 2)) return -1;
    start = m_text.Length() - 1;
  }
  bool caseSensitive = (flags & 1) != 0;
  bool ok;
  if (flags & 2)
    ok = caseSensitive ? m_text.ReverseFind(what.GetWChars(), start, &found)
                       : m_text.ReverseFindNoCase(what.GetWChars(), start, &found);
  else
    ok = caseSensitive ? m_text.Find(what.GetWChars(), start, &found) : m_text.FindNoCase(what.GetWChars(), start, &found);
  return ok ? found : -1;
}

void Node::SetCDATA(bool on) {
  // Setting the value it already has must not mark the node as modified.
  if (m_textIsCDATA == on) return;
  m_textIsCDATA = on;
  SetModified(true, true);
}

// Climbs from node through its parents, so the cost is the depth of node and not the size of this
// subtree. A node contains itself, and null gives false.
bool Node::Contains(const Node* node) const {
  for (const Node* n = node; n; n = n->m_parent)
    if (n == this) return true;
  return false;
}

// Returns false with an error status set and both trees untouched when the child cannot go in.
// With A the parent of B and A a root, B.InsertChild(A) passes the link tests, as A has no parent
// or siblings; only the Contains test, climbing from B to A, stops the cycle. The same test
// refuses inserting a node into itself.
bool Node::InsertChild(Node* child, Node* before, bool record) {
  DT_ASSERT_MSG(child != nullptr, "InsertChild needs a node");
  // A node in another tree (or this node's own ancestor) would end up in two
  // places or in a cycle: refuse it and leave both trees as they are.
  if (child->m_nextSibling.Exists() || child->m_prevSibling || child->m_parent || child->Contains(this)) {
    Status::SetError(u"DT_ERR_INVALID_ARG", kInTreeText, 1);
    return false;
  }
  // The position must be a child of this very node; null is allowed and means the end of the list.
  if (before && before->m_parent != this) {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    return false;
  }
  // Link touches just the sibling chain and the two ends, so the parent and the document have to
  // be set after it. The document goes to the whole subtree, since the child may bring descendants
  // along.
  Link(child, before);
  child->m_parent = this;
  child->SetDocument(m_document);
  // The child is fully in place by now, with parent and document set. With record false the tree
  // changes without a child-add record.
  if (record && IsTrackingChanges()) RecordChildAdd(child);
  return true;
}

// Puts child before the given sibling, or at the end when before is null. It checks nothing and
// leaves child's parent to the caller, which must make sure that child is unlinked and before
// belongs to this node.
void Node::Link(Node* child, Node* before) {
  if (!m_firstChild.Exists()) {
    m_firstChild = child;
    m_lastChild = child;
    child->m_nextSibling.Release();
    child->m_prevSibling = nullptr;
  } else if (before) {
    // The child takes its reference to before first: the next line overwrites the previous
    // sibling's reference to it, which may have been the one keeping it alive. For A, C with B put
    // before C, the chain becomes A, B, C; with A as before, no previous sibling exists and
    // m_firstChild moves instead.
    child->m_nextSibling = before;
    if (before->m_prevSibling) before->m_prevSibling->m_nextSibling = child;
    child->m_prevSibling = before->m_prevSibling;
    before->m_prevSibling = child;
    if (m_firstChild.Get() == before) m_firstChild = child;
  } else {
    // The old last node must be linked to the child while m_lastChild still points to it.
    m_lastChild->m_nextSibling = child;
    child->m_prevSibling = m_lastChild.Get();
    child->m_nextSibling.Release();
    m_lastChild = child;
  }
}

// A short path for a fresh, childless node: no error status, no change record and no walk over a
// subtree. The child must have no children because the document is set on it alone.
void Node::AppendNew(Ref<Node>&& child) {
  Node* c = child.Get();
  DT_ASSERT_MSG(c && !c->m_parent && !c->m_prevSibling && !c->m_nextSibling.Exists() && !c->m_firstChild.Exists(),
                "AppendNew takes a node that is in no tree");
  c->m_parent = this;
  c->m_document = m_document;
  if (m_lastChild.Exists()) {
    c->m_prevSibling = m_lastChild.Get();
    m_lastChild->m_nextSibling = c;
  } else {
    m_firstChild = c;
  }
  // Moving hands the caller's reference to m_lastChild without touching the count; the other
  // reference was taken just above by the previous sibling or m_firstChild. It must be last, as
  // the old m_lastChild is needed to link the child.
  m_lastChild = std::move(child);
}

// Only a direct child is accepted; null or a deeper descendant gives false with an error status.
bool Node::RemoveChild(Node* child) {
  if (!child || child->m_parent != this) {
    DT_SET_ERROR(DT_ERR_INVALID_ARG);
    return false;
  }
  Ref<Node> keep = child;  // the sibling links may hold the last reference
  Unlink(child);
  // The record is made after unlinking, when the child has no parent any more but still points to
  // its document.
  if (IsTrackingChanges()) RecordChildRemove(child);
  // A removed node leaves its document: it may outlive it, and its edits no
  // longer concern it (they must not mark it dirty).
  child->SetDocument(nullptr);
  return true;
}

// Closes the gap around child and adjusts the ends when child was first or last; for an only child
// both ends become null. The caller must hold a reference, since the neighbours' links may be the
// last ones, and child's own links are cleared only after they have been read.
void Node::Unlink(Node* child) {
  if (child->m_nextSibling.Exists()) child->m_nextSibling->m_prevSibling = child->m_prevSibling;
  if (child->m_prevSibling) child->m_prevSibling->m_nextSibling = child->m_nextSibling;
  if (m_firstChild.Get() == child) m_firstChild = child->m_nextSibling;
  if (m_lastChild.Get() == child) m_lastChild = child->m_prevSibling;
  child->m_nextSibling.Release();
  child->m_prevSibling = nullptr;
  child->m_parent = nullptr;
}

// Removes from the front through RemoveChild, so each removal is recorded and each child leaves
// the document. The loop ends because every listed child has this node as its parent; a child with
// another parent would be refused and stay first forever.
void Node::RemoveAllChildren() {
  BeginChange();
  while (m_firstChild.Exists()) {
    // Holds the child across the call, which unlinks it from m_firstChild.
    Ref<Node> child = m_firstChild;
    (void)RemoveChild(child.Get());
  }
  EndChange();
}

// The copy belongs to no document, as null is passed for it; it also has no parent or siblings, so
// InsertChild accepts it at once.
Ref<Node> Node::Duplicate(bool deep) const { return DuplicateFor(deep, nullptr); }

// Setting the document while copying spares the copy of a whole document a
// second walk over its tree.
Ref<Node> Node::DuplicateFor(bool deep, Document* document, NodeCopyVisitor* visitor) const {
  Ref<Node> copy = Create();
  copy->m_line = m_line;
  copy->m_column = m_column;
  copy->m_name = m_name;
  copy->m_text = m_text;
  // A text read from a CDATA section is written back as one.
  copy->m_textIsCDATA = m_textIsCDATA;
  copy->m_document = document;
  copy->ShareAttributes(*this);
  // Entered comes when the copy has its own fields and attributes but no children yet; Left comes
  // after all its children are linked. For a root with children A and B the order is root entered,
  // A entered and left, B entered and left, root left.
  if (visitor) visitor->Entered(*copy);
  if (deep) {
    // Siblings lie apart in memory: the next one (and the one after it, and
    // its attributes) is asked for ahead, while this one is copied.
    for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) {
      if (Node* next = c->m_nextSibling.Get()) {
        next->PrefetchAttributes();
        if (Node* after = next->m_nextSibling.Get()) __builtin_prefetch(after);
      }
      Ref<Node> cc = c->DuplicateFor(true, document, visitor);
      // Link appends directly, without the checks and change records of InsertChild: the child
      // copy is new and already has its document. Link does not set the parent, so that follows
      // here.
      copy->Link(cc.Get(), nullptr);
      cc->m_parent = copy.Get();
    }
  }
  if (visitor) visitor->Left(*copy);
  return copy;
}

// The fields DuplicateFor copies stay; the others get the values of a new
// node, and the attributes those of a set that shares its array with the
// original (the first write makes the set the owner of every attribute).
void Node::BecomeCopyFor(Document* document, NodeCopyVisitor* visitor) {
  // The recursion repeats this check for each node of the subtree, not just for the top one.
  DT_ASSERT_MSG(!HasEventEntries() && m_changeLevel == 0, "only a node nobody watches is taken as a copy");
  m_modified = false;
  m_trackChanges = true;
  m_namespace = -1;
  m_pendingBatch.Release();
  m_document = document;
  AdoptAttributesOnWrite();
  if (visitor) visitor->Entered(*this);
  // Parents and sibling links stay as they are, since the nodes themselves become the copy. The
  // visitor sees the same order of calls as in DuplicateFor.
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) c->BecomeCopyFor(document, visitor);
  if (visitor) visitor->Left(*this);
}

// Searches depth first, testing this node before its children, and returns the first match in
// document order or null.
Ref<Node> Node::FindFirst(const String& name) {
  if (m_name.EqualsNoCase(name)) return Ref<Node>(this);
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) {
    Ref<Node> found = c->FindFirst(name);
    if (found) return found;
  }
  return nullptr;
}

int32_t Node::SelectByName(const String& name, std::vector<Ref<Node>>& out, int32_t depth, bool includeThis,
                           int32_t namespaceIndex) {
  // A match ends the search on this branch: matching nodes nested below it are neither added nor
  // counted. With includeThis false the node is passed over and its children are searched.
  if (includeThis && NameMatches(m_name, name) && (namespaceIndex == -1 || namespaceIndex == m_namespace)) {
    out.push_back(Ref<Node>(this));
    return 1;
  }
  // A depth of -1 has no limit. With depth 1 and includeThis false, the children are called with
  // depth 0: each is tested itself, then returns here before reaching its own children.
  if (depth != -1 && depth <= 0) return 0;
  int32_t next = depth == -1 ? -1 : depth - 1;
  int32_t count = 0;
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get())
    count += c->SelectByName(name, out, next, true, namespaceIndex);
  return count;
}

int32_t Node::SelectByNameNS(const String& name, std::vector<Ref<Node>>& out, int32_t depth, bool includeThis,
                             const String& namespaceUri) {
  // Without a URI or a document the index is -1, which turns the namespace test off.
  int32_t ns = (namespaceUri.IsEmpty() || !m_document) ? -1 : m_document->GetNamespaceIndex(namespaceUri);
  return SelectByName(name, out, depth, includeThis, ns);
}

int32_t Node::SelectByAttribute(const String* elementName, const String& attrName, const Var& value,
                                std::vector<Ref<Node>>& out, int32_t depth, int32_t namespaceIndex) {
  // This node is always tested, as there is no includeThis here, and a match again hides its
  // descendants. A null elementName accepts an element of whatever name.
  if ((!elementName || m_name.EqualsNoCase(*elementName)) && FindByValue(attrName, value) &&
      (namespaceIndex == -1 || namespaceIndex == m_namespace)) {
    out.push_back(Ref<Node>(this));
    return 1;
  }
  if (depth != -1 && depth <= 0) return 0;
  int32_t next = depth == -1 ? -1 : depth - 1;
  int32_t count = 0;
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get())
    count += c->SelectByAttribute(elementName, attrName, value, out, next, namespaceIndex);
  return count;
}

int32_t Node::SelectByAttributeNS(const String* elementName, const String& attrName, const Var& value,
                                  std::vector<Ref<Node>>& out, int32_t depth, const String& namespaceUri) {
  int32_t ns = (namespaceUri.IsEmpty() || !m_document) ? -1 : m_document->GetNamespaceIndex(namespaceUri);
  return SelectByAttribute(elementName, attrName, value, out, depth, ns);
}

// Here an empty URI is looked up like another one instead of turning the namespace test off, and a
// node without a document gives null.
Attribute* Node::FindAttributeNS(const String& name, const String& namespaceUri) {
  if (!m_document) return nullptr;
  int32_t ns = m_document->GetNamespaceIndex(namespaceUri);
  for (int32_t i = 0, n = GetCount(); i < n; ++i) {
    auto* a = static_cast<Attribute_XML*>(GetAt(i));
    if (a->Name().EqualsNoCase(name) && a->NamespaceIndex() == ns) return a;
  }
  return nullptr;
}

// Keeps the rule that a subtree shares one document pointer; the cost grows with the size of the
// subtree.
void Node::SetDocument(Document* document) {
  m_document = document;
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) c->SetDocument(document);
}

// Verifies the whole subtree: both ends set or both null, each child pointing back to this parent
// and to the sibling before it, and the walk ending at m_lastChild. A childless node passes, as
// prev and m_lastChild are both null.
bool Node::CheckLinks() const {
  if (m_firstChild.Exists() != m_lastChild.Exists()) return false;
  const Node* prev = nullptr;
  for (const Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) {
    if (c->m_parent != this || c->m_prevSibling != prev) return false;
    if (!c->CheckLinks()) return false;
    prev = c;
  }
  return prev == m_lastChild.Get();
}

// --- Script members of xml-Node --------------------------------------------------

namespace {

// The named argument, or null when it was not given (or given empty).
const Var* Arg(const Var& args, const char16_t* name) {
  if (!args.HasElement(name)) return nullptr;
  Ref<VarArray> a = args.AsArray();
  const Var& v = a->GetValue(a->FindName(name));
  return v.GetType() == VarTypeUninit ? nullptr : &v;
}

// Narrow and wide strings both count as text.
bool IsText(const Var& v) { return v.GetType() == VarTypeStringA || v.GetType() == VarTypeStringW; }

// The xml-Node held by a value, or null.
Node* NodeOf(const Var* v) {
  // The pointer returned carries no reference, so the value must go on holding the object while
  // the node is used.
  if (!v || v->GetType() != VarTypeObject) return nullptr;
  Ref<Object> o = v->GetObject();
  Object* n = o ? o->AsScriptType(u"xml-Node") : nullptr;
  return n ? static_cast<Node*>(n) : nullptr;
}

// A missing node is written as an explicit null rather than leaving out as it was.
void SetNode(Var& out, Node* node) {
  if (node)
    out.SetObject(node);
  else
    out.SetNull();
}

// The pointer was handed over as an Object, so it must become an Object again before the step down
// to Node; a direct cast from void would skip any adjustment between the two.
Node* Self(void* self) { return static_cast<Node*>(static_cast<Object*>(self)); }

// The attribute an "index" argument names: by name when it is text, else by
// position.
Attribute* IndexedAttribute(Node* node, const Var* index) {
  if (!index) return nullptr;
  // The type of the index decides, not its content: the text "2" looks for an attribute named 2,
  // the number 2 takes the one at position 2.
  if (IsText(*index)) return node->Find(index->GetString());
  return node->GetAt(index->GetInt32());
}

Object* NodeCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  String name;
  // Only the first argument is used, as the name; without arguments the node gets an empty name.
  if (args.IsArray() && args.GetValueCount() > 0) name = args.AsArray()->GetValue(0).GetString();
  return Node::NewUnreferenced(name);
}

void GetName(void* self, Var& out) { out.SetStringW(Self(self)->GetName()); }
void PutName(void* self, const Var& in) { Self(self)->SetName(in.GetString()); }
void GetCdata(void* self, Var& out) { out.SetBool(Self(self)->IsCDATA()); }
void PutCdata(void* self, const Var& in) { Self(self)->SetCDATA(in.GetBool()); }
void GetText(void* self, Var& out) { out.SetStringW(Self(self)->GetText()); }
void PutText(void* self, const Var& in) { Self(self)->SetText(in.GetString()); }
void GetAttributeCount(void* self, Var& out) { out.SetInt32(Self(self)->GetCount()); }
void GetChildHead(void* self, Var& out) { SetNode(out, Self(self)->FirstChild()); }
void GetChildTail(void* self, Var& out) { SetNode(out, Self(self)->LastChild()); }
void GetNextSibling(void* self, Var& out) { SetNode(out, Self(self)->NextSibling()); }
void GetPreviousSibling(void* self, Var& out) { SetNode(out, Self(self)->PrevSibling()); }
void GetParent(void* self, Var& out) { SetNode(out, Self(self)->Parent()); }

void GetAttributeM(void* self, Var& args, Var&, Var& result) {
  if (Attribute* a = IndexedAttribute(Self(self), Arg(args, u"index"))) result = a->GetValue();
  // The default applies both when no attribute was found and when its value is uninitialised. This
  // relies on result being uninitialised on entry.
  if (result.GetType() == VarTypeUninit)
    if (const Var* d = Arg(args, u"default")) result = *d;
}

void SetAttributeM(void* self, Var& args, Var&, Var&) {
  Node* node = Self(self);
  const Var* index = Arg(args, u"index");
  const Var* value = Arg(args, u"Value");
  if (!index) return;
  if (IsText(*index)) {
    // By name the value is stored as a string, empty when none was given. By position, below, the
    // value keeps its type, and nothing happens if there is no such attribute.
    node->SetString(index->GetString(), value ? value->GetString() : String());
    return;
  }
  if (Attribute* a = node->GetAt(index->GetInt32())) a->SetValue(value ? *value : Var());
}

void AttributeExistsM(void* self, Var& args, Var&, Var& result) {
  const Var* name = Arg(args, u"Name");
  result.SetBool(name && Self(self)->Has(name->GetString()));
}

void GetAttributeNameM(void* self, Var& args, Var&, Var& result) {
  // Without a matching attribute the result is left as it came in.
  if (Attribute* a = IndexedAttribute(Self(self), Arg(args, u"index"))) result.SetStringW(a->GetName());
}

void SelectM(void* self, Var& args, Var&, Var& result) {
  const Var* name = Arg(args, u"nodeName");
  const Var* ns = Arg(args, u"namespace");
  const Var* include = Arg(args, u"includeThisNode");
  const Var* depth = Arg(args, u"depth");
  Ref<ScriptNodeSet> set = ScriptNodeSet::Create();
  // Left-out arguments mean no depth limit, this node excluded and no namespace test. A left-out
  // name becomes an empty one, which matches only nameless elements.
  Self(self)->SelectByNameNS(name ? name->GetString() : String(), set->Nodes(), depth ? depth->GetInt32() : -1,
                             include && include->GetBool(), ns ? ns->GetString() : String());
  result.SetObject(set.Get());
}

void FindFirstM(void* self, Var& args, Var&, Var& result) {
  const Var* name = Arg(args, u"nodeName");
  Ref<Node> found = Self(self)->FindFirst(name ? name->GetString() : String());
  SetNode(result, found.Get());
}

void RemoveAllChildrenM(void* self, Var&, Var&, Var&) { Self(self)->RemoveAllChildren(); }

void AddChildM(void* self, Var& args, Var&, Var&) {
  // An argument that is missing or holds no xml-Node makes the call do nothing. The same in
  // InsertBefore gives null, so the child is appended at the end. A refused insertion shows only
  // in the error status.
  Node* child = NodeOf(Arg(args, u"ChildNode"));
  if (!child) return;
  (void)Self(self)->InsertChild(child, NodeOf(Arg(args, u"InsertBefore")), true);
}

void RemoveChildM(void* self, Var& args, Var&, Var&) {
  if (Node* child = NodeOf(Arg(args, u"ChildNode"))) (void)Self(self)->RemoveChild(child);
}

void RemoveM(void* self, Var&, Var&, Var&) {
  Node* node = Self(self);
  // A root has no parent to remove it from, so the call does nothing.
  if (Node* parent = node->Parent()) (void)parent->RemoveChild(node);
}

void RemoveAttributeM(void* self, Var& args, Var&, Var&) {
  if (const Var* name = Arg(args, u"Name")) Self(self)->Remove(name->GetString());
}

void RemoveAllAttributesM(void* self, Var&, Var&, Var&) { Self(self)->RemoveAll(); }

void DuplicateM(void* self, Var& args, Var&, Var& result) {
  // Without the argument the copy is shallow: name, text and attributes, but no children.
  const Var* deep = Arg(args, u"includeChildren");
  Ref<Node> copy = Self(self)->Duplicate(deep && deep->GetBool());
  result.SetObject(copy.Get());
}

}  // namespace

// Each line becomes a call in the constructor of a static object, and the thunk's signature picks
// the overload and so the kind. Getter and setter of one property are separate keys, such as
// xml-Node-name-~get and xml-Node-name-~put.
DT_NATIVE_BEGIN(XmlNode)
  DT_NATIVE(u"xml-Node", u"~ctor", NodeCtor);
  DT_NATIVE(u"xml-Node", u"name-~get", GetName);
  DT_NATIVE(u"xml-Node", u"name-~put", PutName);
  DT_NATIVE(u"xml-Node", u"textIsCDATA-~get", GetCdata);
  DT_NATIVE(u"xml-Node", u"textIsCDATA-~put", PutCdata);
  DT_NATIVE(u"xml-Node", u"text-~get", GetText);
  DT_NATIVE(u"xml-Node", u"text-~put", PutText);
  // From here to parent the properties have a getter but no setter registered.
  DT_NATIVE(u"xml-Node", u"attributeCount-~get", GetAttributeCount);
  DT_NATIVE(u"xml-Node", u"childHead-~get", GetChildHead);
  DT_NATIVE(u"xml-Node", u"childTail-~get", GetChildTail);
  DT_NATIVE(u"xml-Node", u"nextSibling-~get", GetNextSibling);
  DT_NATIVE(u"xml-Node", u"previousSibling-~get", GetPreviousSibling);
  DT_NATIVE(u"xml-Node", u"parent-~get", GetParent);
  DT_NATIVE(u"xml-Node", u"getAttribute", GetAttributeM);
  DT_NATIVE(u"xml-Node", u"setAttribute", SetAttributeM);
  DT_NATIVE(u"xml-Node", u"attributeExists", AttributeExistsM);
  DT_NATIVE(u"xml-Node", u"getAttributeName", GetAttributeNameM);
  DT_NATIVE(u"xml-Node", u"select", SelectM);
  DT_NATIVE(u"xml-Node", u"findFirst", FindFirstM);
  DT_NATIVE(u"xml-Node", u"removeAllChildren", RemoveAllChildrenM);
  DT_NATIVE(u"xml-Node", u"addChild", AddChildM);
  DT_NATIVE(u"xml-Node", u"removeChild", RemoveChildM);
  DT_NATIVE(u"xml-Node", u"remove", RemoveM);
  DT_NATIVE(u"xml-Node", u"removeAttribute", RemoveAttributeM);
  DT_NATIVE(u"xml-Node", u"removeAllAttributes", RemoveAllAttributesM);
  DT_NATIVE(u"xml-Node", u"duplicate", DuplicateM);
DT_NATIVE_END(XmlNode)
