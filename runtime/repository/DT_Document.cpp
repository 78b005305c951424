// Document and the change tracking shared by documents and their nodes.
#include "repository/DT_Document.h"

#include <bit>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_StoreList.h"
#include "values/DT_MD5.h"

// --- Change records ------------------------------------------------------------

namespace {

// The MD5 digest of a text over its UTF-16 units (low byte first), as 32
// lower-case hexadecimal digits.
String TextHash(const String& text) {
  MD5 md5;
  const char16_t* units = text.GetWChars();
  int n = text.Length();
  // A little-endian machine already holds each unit low byte first, so the text is hashed in one
  // call. Elsewhere the bytes are split out by hand, giving the same digest: the unit 0x0041 is
  // fed as 41 00 either way.
  if constexpr (std::endian::native == std::endian::little) {
    md5.Update(units, size_t(n) * 2);
  } else {
    for (int i = 0; i < n; ++i) {
      uint8_t b[2] = {uint8_t(units[i] & 0xFF), uint8_t(units[i] >> 8)};
      md5.Update(b, 2);
    }
  }
  // 32 digits and the terminating zero.
  char hex[33];
  md5.GetHexDigest(hex);
  return String(hex);
}

}  // namespace

// Lets callers skip building records nobody would receive. The document's listeners count as well
// as the node's own, since EndChange fires the batch at both.
bool Node::IsTrackingChanges() const {
  if (!m_trackChanges) return false;
  if (HasEventEntries()) return true;
  return m_document && m_document->Events().HasEntries();
}

void Node::BeginChange() {
  // Changes nest, and only the outermost one starts with an empty batch; an inner call must leave
  // the records gathered so far.
  if (m_changeLevel++ == 0 && m_pendingBatch && m_pendingBatch->GetType() != VarTypeUninit) m_pendingBatch->Clear();
}

void Node::EndChange() {
  // An EndChange without its BeginChange leaves the level at 0 instead of taking it negative,
  // which would upset the pairing of later changes.
  if (m_changeLevel > 0) --m_changeLevel;
  if (m_changeLevel > 0) return;
  if (!m_pendingBatch || m_pendingBatch->GetType() == VarTypeUninit) return;
  // Take the batch out: a listener that edits this node opens a batch of its
  // own, delivered by its own event.
  Var batch;
  batch.Swap(*m_pendingBatch);
  Ref<Node> self(this);  // a listener may drop the last outside reference
  Events().FireEvent(u"NodeModification", batch, 0, true);
  // Looked at only after the node's own listeners have run, as one of them may have taken the node
  // out of its document.
  if (m_document) {
    m_document->Events().FireEvent(u"NodeModification", batch, 0, true);
    SetModified(true, true);
  }
}

// Every record goes through a change of its own. With none open the level runs 0, 1, 0 and the
// record is delivered at once as a batch of one; inside a caller's BeginChange it runs 1, 2, 1, so
// the record waits for the caller's EndChange.
void Node::AppendRecord(Var& record) {
  BeginChange();
  if (!m_pendingBatch) m_pendingBatch = Ref<Var>(DT_NEW Var());
  m_pendingBatch->GetArray()->Append(String(), record);
  EndChange();
}

void Node::RecordTextChange(const String& newText) {
  Var record;
  record.ElementByName(u"Type").SetStringW(u"TextChange");
  // Listeners get the digest of the new text, not the text, so a record stays small however long
  // the text is.
  record.ElementByName(u"TextHash").SetStringW(TextHash(newText));
  AppendRecord(record);
}

void Node::RecordAttributeChange(const String& name, const Var& newValue, const Var& oldValue) {
  Var record;
  record.ElementByName(u"Type").SetStringW(u"AttrChange");
  record.ElementByName(u"Attr").SetStringW(name);
  record.ElementByName(u"Val") = newValue;
  record.ElementByName(u"Old") = oldValue;
  AppendRecord(record);
}

void Node::RecordChildAdd(Node* child) {
  Var record;
  record.ElementByName(u"Type").SetStringW(u"ChildAdd");
  record.ElementByName(u"Child").SetObject(child);
  AppendRecord(record);
}

void Node::RecordChildRemove(Node* child) {
  Var record;
  record.ElementByName(u"Type").SetStringW(u"ChildRem");
  record.ElementByName(u"Child").SetObject(child);
  AppendRecord(record);
}

void Node::SetModified(bool modified, bool propagate) {
  m_modified = modified;
  // The document is only ever marked modified from here, whatever value the node was given;
  // clearing goes the other way, from the document down to its nodes.
  if (propagate && m_document) m_document->SetModified(true);
}

void Node::OnAttributeChanged(const String& name, const Var& newValue, const Var& oldValue) {
  if (IsTrackingChanges()) RecordAttributeChange(name, newValue, oldValue);
}

// --- Document --------------------------------------------------------------------

Ref<Document> Document::Create() { return Ref<Document>(DT_NEW Document()); }

Document::~Document() {
  // Nodes point at their document without counting it: detach the tree so
  // that a node that outlives the document does not point at freed memory.
  if (m_root) m_root->SetDocument(nullptr);
}

void Document::SetRoot(Node* root) {
  // Setting the same root again keeps the markup. For another root it must go, because m_kept is
  // keyed by node address and would be left with keys of nodes the document no longer holds. The
  // old root is detached before the assignment below, which may release the last reference to it.
  if (m_root && m_root.Get() != root) {
    m_root->SetDocument(nullptr);
    m_kept.clear();
    m_keptAfterRoot.clear();
  }
  m_root = root;
  if (root) root->SetDocument(this);
}

namespace {
void ClearModified(Node* node) {
  // Must not propagate: the document's flag is already false at this point, so propagating would
  // set it again and fire a further event.
  node->SetModified(false, false);
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) ClearModified(c);
}
}  // namespace

void Document::SetModified(bool modified) {
  // Only a real change of the flag goes on, so a run of edits to a modified document fires one
  // "Changed" event, not one for each edit. It also ends the calls that come back from nodes
  // through Node::SetModified.
  if (m_modified == modified) return;
  m_modified = modified;
  if (!modified && m_root) ClearModified(m_root.Get());
  Var root;
  if (m_root) root.SetObject(m_root.Get());
  m_events.FireEvent(u"Changed", root, 0, false);
}

String Document::GetNamespaceUri(const String& prefix) const {
  for (const NamespaceEntry& e : m_prefixes)
    if (e.prefix.EqualsNoCase(prefix)) return e.uri;
  return String();
}

int32_t Document::GetNamespaceIndex(const String& uri) const {
  for (size_t i = 0; i < m_namespaces.size(); ++i)
    if (m_namespaces[i].uri.EqualsNoCase(uri)) return int32_t(i);
  return -1;
}

// m_namespaces only grows here, so an index handed out by GetNamespaceIndex stays good, while
// m_prefixes holds one entry per prefix with its latest URI. Declaring p for A and then p for B
// leaves A at index 0 and B at index 1, and p now answers B.
void Document::DeclareNamespace(const String& prefix, const String& uri) {
  if (GetNamespaceIndex(uri) >= 0) return;
  m_namespaces.push_back({uri, prefix});
  for (NamespaceEntry& e : m_prefixes) {
    if (e.prefix.EqualsNoCase(prefix)) {
      e.uri = uri;
      return;
    }
  }
  m_prefixes.push_back({uri, prefix});
}

Ref<Document> Document::Duplicate(NodeCopyVisitor* visitor) const {
  Ref<Document> copy = Create();
  if (m_root) {
    // Assigned directly and not through SetRoot, as DuplicateFor is given the new document to make
    // the nodes for.
    copy->m_root = m_root->DuplicateFor(true, copy.Get(), visitor);
    CopyKeptMarkup(*m_root, *copy->m_root);
  }
  copy->m_keptAfterRoot = m_keptAfterRoot;
  copy->m_path = m_path;
  return copy;
}

// Moves the tree instead of copying it: this document is left without a root and keeps its path.
// The entries of m_kept can move along unchanged because their keys, the node addresses, stay the
// same.
Ref<Document> Document::TakeAsCopy(NodeCopyVisitor* visitor) {
  Ref<Document> taken = Create();
  taken->m_path = m_path;
  if (m_root) {
    taken->m_root = std::move(m_root);
    taken->m_root->BecomeCopyFor(taken.Get(), visitor);
    // The nodes stay what they were: so does the markup kept beside them.
    taken->m_kept = std::move(m_kept);
    taken->m_keptAfterRoot = std::move(m_keptAfterRoot);
  }
  return taken;
}

namespace {
// The node after n in document order within top's subtree, or null: a walk
// without recursion, so that a deep tree costs no stack.
Node* NextBelow(const Node* n, const Node* top) {
  // Children come first, then the next sibling, then the next sibling of the nearest ancestor that
  // has one. The climb stops at top, so the walk never strays to top's own siblings. For a top
  // with children a and b, where a holds a1, the order is top, a, a1, b, null.
  if (n->FirstChild()) return n->FirstChild();
  while (n != top && !n->NextSibling()) n = n->Parent();
  return n == top ? nullptr : n->NextSibling();
}
}  // namespace

// Markup is noted by position in document order and not by node address, so that KeepMarkupBelow
// can put it on another tree of the same shape. Counting starts with top at 0: in a tree of top,
// a, a1, b, markup kept at b is noted as 3.
std::vector<Document::KeptAt> Document::KeptMarkupBelow(const Node& top) {
  std::vector<KeptAt> markup;
  const Document* document = top.GetDocument();
  if (!document || document->m_kept.empty()) return markup;
  size_t at = 0;
  for (const Node* n = &top; n;) {
    if (const KeptMarkup* kept = document->KeptMarkupOf(n)) markup.push_back({at, kept->before, kept->atEnd});
    ++at;
    n = NextBelow(n, &top);
  }
  return markup;
}

// Walks the tree and the list side by side in one pass. This needs the positions in rising order,
// as KeptMarkupBelow makes them, and a tree of the same shape; an entry whose position has been
// passed would hold up those after it.
void Document::KeepMarkupBelow(Node& top, const std::vector<KeptAt>& markup) {
  Document* document = top.GetDocument();
  if (!document || markup.empty()) return;
  size_t at = 0;
  auto next = markup.begin();
  for (Node* n = &top; n && next != markup.end();) {
    if (next->at == at) {
      KeptMarkup& kept = document->m_kept[n];
      kept.node = n;
      kept.before = next->before;
      kept.atEnd = next->atEnd;
      ++next;
    }
    ++at;
    n = NextBelow(n, &top);
  }
}

Ref<Document> Document::CopyOf(const Node& top) {
  Ref<Document> copy = Create();
  // The root is set before the markup is copied, since kept markup is stored in the document a
  // node belongs to. SetRoot also takes the reference that keeps the duplicate alive once the
  // temporary is gone.
  copy->SetRoot(top.Duplicate(true).Get());
  CopyKeptMarkup(top, *copy->m_root);
  return copy;
}

// The store's own document: only the parse reaches its tree (see
// StoreRoot_XML::ParseAndTake).
void Document::ListForStore(Node& node, size_t depth) { m_storeList->AppendUnshared(node, uint32_t(depth)); }

// --- Script members of xml-Document ------------------------------------------------

namespace {

// Goes back through Object, because a void pointer must be cast to the type it was made from
// before it is cast down.
Document* Self(void* self) { return static_cast<Document*>(static_cast<Object*>(self)); }

// A missing argument and one without a value both answer null. The pointer leads into the array
// behind args, so it is good only while args keeps that array unchanged.
const Var* Arg(const Var& args, const char16_t* name) {
  if (!args.HasElement(name)) return nullptr;
  Ref<VarArray> a = args.AsArray();
  const Var& v = a->GetValue(a->FindName(name));
  return v.GetType() == VarTypeUninit ? nullptr : &v;
}

// A file name from a script: a backslash reads as a separator.
String ScriptPath(const Var& v) {
  String path = v.GetString();
  path.ReplaceChar(u'\\', u'/');
  return path;
}

Object* DocumentCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  // Nothing takes a reference to the document while it loads, so it can be
  // handed over still unreferenced.
  Document* doc = Document::NewUnreferenced();
  if (args.IsArray() && args.GetValueCount() > 0) {
    const Var& path = args.AsArray()->GetValue(0);
    // The result of the load is dropped: the script gets a document object even when the file
    // could not be loaded.
    if (path.GetType() != VarTypeUninit) (void)doc->Load(ScriptPath(path));
  }
  return doc;
}

void GetDirty(void* self, Var& out) { out.SetBool(Self(self)->IsModified()); }
void PutDirty(void* self, const Var& in) { Self(self)->SetModified(in.GetBool()); }

void GetRootP(void* self, Var& out) {
  if (Node* root = Self(self)->GetRoot())
    out.SetObject(root);
  else
    out.SetNull();
}

// A value that is not an xml-Node, null among them, leaves root null, so assigning it takes the
// document's tree away.
void PutRootP(void* self, const Var& in) {
  Node* root = nullptr;
  if (in.GetType() == VarTypeObject) {
    Ref<Object> o = in.GetObject();
    if (Object* n = o ? o->AsScriptType(u"xml-Node") : nullptr) root = static_cast<Node*>(n);
  }
  Self(self)->SetRoot(root);
}

void GetPath(void* self, Var& out) { out.SetStringW(Self(self)->GetPath()); }
void GetTextP(void* self, Var& out) { out.SetStringW(Self(self)->GetXmlText()); }
void PutTextP(void* self, const Var& in) { (void)Self(self)->SetXmlText(in.GetString()); }

void GetLastError(void* self, Var& out) {
  const String& e = Self(self)->GetLastError();
  // Without an error text, out is left as it came.
  if (!e.IsEmpty()) out.SetStringW(e);
}

void GetQuiet(void* self, Var& out) { out.SetBool(Self(self)->GetQuietParse()); }
void PutQuiet(void* self, const Var& in) { Self(self)->SetQuietParse(in.GetBool()); }

void SaveFileM(void* self, Var& args, Var&, Var&) {
  const Var* file = Arg(args, u"FileName");
  // A missing FileName is passed on as an empty path, and a missing Format counts as false.
  const Var* format = Arg(args, u"Format");
  (void)Self(self)->Save(file ? ScriptPath(*file) : String(), format && format->GetBool());
}

void LoadFileM(void* self, Var& args, Var&, Var&) {
  const Var* file = Arg(args, u"FileName");
  (void)Self(self)->Load(file ? ScriptPath(*file) : String());
}

}  // namespace

// A property is a pair of members with the endings -~get and -~put; path and lastError have the
// getter alone.
DT_NATIVE_BEGIN(XmlDocument)
  DT_NATIVE(u"xml-Document", u"~ctor", DocumentCtor);
  DT_NATIVE(u"xml-Document", u"dirty-~get", GetDirty);
  DT_NATIVE(u"xml-Document", u"dirty-~put", PutDirty);
  DT_NATIVE(u"xml-Document", u"root-~get", GetRootP);
  DT_NATIVE(u"xml-Document", u"root-~put", PutRootP);
  DT_NATIVE(u"xml-Document", u"path-~get", GetPath);
  DT_NATIVE(u"xml-Document", u"text-~get", GetTextP);
  DT_NATIVE(u"xml-Document", u"text-~put", PutTextP);
  DT_NATIVE(u"xml-Document", u"lastError-~get", GetLastError);
  DT_NATIVE(u"xml-Document", u"quietParse-~get", GetQuiet);
  DT_NATIVE(u"xml-Document", u"quietParse-~put", PutQuiet);
  DT_NATIVE(u"xml-Document", u"saveFile", SaveFileM);
  DT_NATIVE(u"xml-Document", u"loadFile", LoadFileM);
DT_NATIVE_END(XmlDocument)
