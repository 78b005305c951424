// Node: one element of an XML document tree.
//
// A node has a name, attributes (it is its own attribute set), text and an
// ordered list of children. It belongs to at most one tree at a time.
//
// Ownership and links:
//  - A parent holds its first and last child; every child holds its next
//    sibling. So each child is held by its predecessor (the first one by its
//    parent), and the last child once more by its parent.
//  - The links back to the parent and to the previous sibling, and the link
//    to the owning Document, are plain pointers: nothing holds a node upward.
//
// Invariants (checked by CheckLinks in debug builds):
//  - m_firstChild is empty exactly when m_lastChild is empty.
//  - For each child c: c->m_parent == this; c->m_prevSibling is the child
//    before it (null for the first); the chain of m_nextSibling from the first
//    child reaches the last child, whose m_nextSibling is empty.
//  - A node without a parent has no siblings.
//
// Edits of a tracked node are gathered into change batches and announced as
// "NodeModification" events (see DT_Document.h for the rules).
#pragma once

#include <cstdint>
#include <vector>

#include "repository/DT_Attribute_XML.h"

class Document;
class Node;
class OutputStream;

// Told about every node of a deep copy as it is made, in pre-order: Entered
// before the node's children are copied, Left after.
class NodeCopyVisitor {
public:
  virtual void Entered(Node& copy) = 0;
  virtual void Left(Node& copy) = 0;

protected:
  ~NodeCopyVisitor() = default;
};
class InputStream;

class Node : public AttributeSet_XML {
public:
  DT_OBJECT(Node, AttributeSet_XML)
  DT_SCRIPT_TYPE("xml-Node", Object)

public:

  static Ref<Node> Create(const String& name = String());

  // A loaded application holds one node per element: nodes come from a slab
  // of node-sized blocks (DT_BlockSlab.h), anything larger from the heap.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const char* file, int line);
  static void operator delete(void* p, size_t size);
  // A new node that no reference holds yet (count 0): the caller's first Ref
  // takes it. The script constructor answers such objects.
  static Node* NewUnreferenced(const String& name) { return DT_NEW Node(name); }
  ~Node() override;

  // --- Name and text -------------------------------------------------------
  const String& GetName() const { return m_name; }
  // Records no change and leaves the modified flag alone.
  void SetName(const String& name) { m_name = name; }
  const String& GetText() const { return m_text; }
  int32_t GetTextLength() const { return int32_t(m_text.Length()); }
  // Replaces the text and records a text change, tracked or not.
  void SetText(const String& text);
  // Index of the first match at or after start, or -1. Flag 1: case counts;
  // flag 2: search backwards for the last match ending at or before start.
  int32_t FindInText(const String& what, int32_t start, uint32_t flags) const;

  bool IsCDATA() const { return m_textIsCDATA; }
  // Stores the flag; a change marks the node (and its document) modified.
  void SetCDATA(bool on);

  // --- Links ---------------------------------------------------------------
  Node* FirstChild() const { return m_firstChild.Get(); }
  Node* LastChild() const { return m_lastChild.Get(); }
  Node* NextSibling() const { return m_nextSibling.Get(); }
  Node* PrevSibling() const { return m_prevSibling; }
  Node* Parent() const { return m_parent; }
  Document* GetDocument() const { return m_document; }
  bool HasDocument() const { return m_document != nullptr; }
  bool IsFirst() const { return m_prevSibling == nullptr; }
  bool IsLast() const { return !m_nextSibling.Exists(); }
  // True when node is this node or lies below it.
  bool Contains(const Node* node) const;

  // Links child into this node's children before `before` (at the end when
  // before is null). Refused (false, DT_ERR_INVALID_ARG) when the child is
  // still in a tree (it has a parent or siblings), when it is this node or one
  // of its ancestors, or when `before` is not a child of this node.
  // `record` asks for a child-add change record when changes are tracked.
  [[nodiscard]] bool InsertChild(Node* child, Node* before, bool record);
  // Unlinks a child; false (DT_ERR_INVALID_ARG) when it is not a child of
  // this node. The child keeps its document pointer.
  bool RemoveChild(Node* child);
  // Removes every child in one change batch.
  void RemoveAllChildren();

  // A new free node copied from this one (name, text, attributes, position),
  // with copies of the children when deep. The copy shares this node's
  // attribute array until one of them changes an attribute.
  Ref<Node> Duplicate(bool deep) const;

  // This node when its name matches (case ignored), else the first match in
  // a depth-first walk of the children; empty when none.
  Ref<Node> FindFirst(const String& name);

  // Appends matches to out and answers their count. Depth -1 has no limit;
  // depth 1 without this node looks at the children only; a match hides the
  // matches below it. Namespace index -1 matches any namespace.
  int32_t SelectByName(const String& name, std::vector<Ref<Node>>& out, int32_t depth, bool includeThis,
                       int32_t namespaceIndex);
  int32_t SelectByNameNS(const String& name, std::vector<Ref<Node>>& out, int32_t depth, bool includeThis,
                         const String& namespaceUri);
  // Matches nodes (this one always tested) with the element name (null: any)
  // that have the attribute with the given value.
  int32_t SelectByAttribute(const String* elementName, const String& attrName, const Var& value,
                            std::vector<Ref<Node>>& out, int32_t depth, int32_t namespaceIndex);
  int32_t SelectByAttributeNS(const String* elementName, const String& attrName, const Var& value,
                              std::vector<Ref<Node>>& out, int32_t depth, const String& namespaceUri);
  Attribute* FindAttributeNS(const String& name, const String& namespaceUri);

  // Sets the owning document of this node and every descendant.
  void SetDocument(Document* document);

  // --- Position and namespace from the parser ------------------------------
  int32_t Line() const { return m_line; }
  int32_t Column() const { return m_column; }
  void SetPosition(int32_t line, int32_t column) { m_line = line, m_column = column; }
  int32_t NamespaceIndex() const { return m_namespace; }
  void SetNamespaceIndex(int32_t index) { m_namespace = index; }

  // --- Change tracking -----------------------------------------------------
  void BeginChange();
  void EndChange();
  bool IsTrackingChanges() const;
  bool GetTrackChanges() const { return m_trackChanges; }
  void SetTrackChanges(bool on) { m_trackChanges = on; }
  bool IsModified() const { return m_modified; }
  // Stores the flag; with propagate, a node in a document makes it dirty.
  void SetModified(bool modified, bool propagate);
  void RecordTextChange(const String& newText);
  void RecordAttributeChange(const String& name, const Var& newValue, const Var& oldValue);
  void RecordChildAdd(Node* child);
  void RecordChildRemove(Node* child);
  void OnAttributeChanged(const String& name, const Var& newValue, const Var& oldValue) override;
  Node* AsNode() override { return this; }

  // --- Binary form ---------------------------------------------------------
  // The whole node form (name, attributes, text, children).
  void SerializeOut(OutputStream& out) const override;
  // Replaces name, attributes, text and children with those read; false
  // (Status set) on truncated or malformed input.
  bool SerializeIn(InputStream& in) override;

  // --- XML text ------------------------------------------------------------
  // Writes this node and its subtree; indent -1 writes without indentation.
  void WriteXml(OutputStream& out, int32_t indent, bool skipEmptyAttributes = true) const;

  // Debug consistency check of the links below this node.
  bool CheckLinks() const;

protected:
  explicit Node(const String& name);

private:
  friend class Document;
  friend struct DocBinaryReader;
  friend struct XmlBuilder;

  void Clear();
  // Duplicate, with every node of the copy owned by the document.
  Ref<Node> DuplicateFor(bool deep, Document* document, NodeCopyVisitor* visitor = nullptr) const;
  // Makes this subtree read as DuplicateFor(true, document, visitor) would
  // have made it, in place: what a copy does not take is reset.
  void BecomeCopyFor(Document* document, NodeCopyVisitor* visitor);
  void AppendRecord(Var& record);
  void AppendText(const char16_t* text, size_t length);
  void TrimTrailingSpace();
  bool ReadBody(InputStream& in, int32_t depth);
  void Unlink(Node* child);
  void Link(Node* child, Node* before);
  // Appends a node just made (no parent, no siblings, no children), taking
  // the caller's reference, and records no change: what InsertChild does for
  // such a node when no change is recorded, with fewer count changes. The
  // parser builds its tree so.
  void AppendNew(Ref<Node>&& child);

  // The flags come first: they fill the end of the attribute set's part,
  // which keeps a node within the heap's 128-byte class (a loaded
  // application holds one node per element).
  bool m_modified = false;
  bool m_textIsCDATA = false;
  bool m_trackChanges = true;
  int32_t m_line = 0;
  int32_t m_column = 0;
  int32_t m_namespace = -1;
  int32_t m_changeLevel = 0;
  String m_name;
  String m_text;
  Ref<Node> m_firstChild;
  Ref<Node> m_lastChild;
  Ref<Node> m_nextSibling;
  Node* m_prevSibling = nullptr;
  Node* m_parent = nullptr;
  Ref<Var> m_pendingBatch;  // records of the open batch; made on the first record, then kept for reuse
  Document* m_document = nullptr;
};

// Deepest nesting the binary reader and the parser accept.
constexpr int32_t MaxDocumentDepth = 1000;
// The largest document file that is read (1 GiB); a larger one is refused
// with an error naming it.
constexpr size_t MaxDocumentBytes = size_t(1) << 30;
