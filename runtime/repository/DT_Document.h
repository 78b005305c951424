// Document: one XML tree with its namespace tables, file path and dirty flag.
//
// Change tracking, shared by documents and their nodes:
//  - An edit of a node (text set, attribute set or removed, child added or
//    removed) appends one change record to the node's open batch; an edit
//    outside an open batch opens and closes its own. Text changes are always
//    recorded; the others only while the node "is tracking changes": its
//    track flag is on and it or its document has listeners.
//  - Closing the outermost batch with at least one record fires
//    "NodeModification" (argument: the batch, an array of records) on the
//    node, then on its document, synchronously; then the node is marked
//    modified and the document dirty. A node without a document stays
//    unmodified.
//  - A change of the document's dirty flag fires "Changed" (argument: the
//    root) through the event queue; clearing the flag clears every node's.
//
// Records are Var arrays of named values with "Type" = "TextChange" (with
// "TextHash"), "AttrChange" ("Attr", "Val", "Old"), "ChildAdd" or "ChildRem"
// ("Child").
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "repository/DT_Node.h"

class Buffer;
class StoreList;

class Document : public Object {
public:
  DT_OBJECT(Document, Object)
  DT_SCRIPT_TYPE("xml-Document", Object)

public:

  static Ref<Document> Create();
  // A new document that no reference holds yet (count 0).
  static Document* NewUnreferenced() { return DT_NEW Document(); }
  ~Document() override;

  Node* GetRoot() const { return m_root.Get(); }
  // The node (may be null) becomes the root and takes this document as owner,
  // with all its descendants.
  void SetRoot(Node* root);

  bool IsModified() const { return m_modified; }
  void SetModified(bool modified);

  // The URI bound to a prefix, "" when none.
  String GetNamespaceUri(const String& prefix) const;
  // The index of a declared URI, -1 when unknown.
  int32_t GetNamespaceIndex(const String& uri) const;

  const String& GetPath() const { return m_path; }
  void SetPath(const String& path) { m_path = path; }

  bool GetQuietParse() const { return m_quietParse; }
  void SetQuietParse(bool on) { m_quietParse = on; }
  const String& GetLastError() const { return m_lastError; }

  // A new document with a deep copy of the root, the markup kept beside it
  // and the same path. The visitor, when given, is told about every node of
  // the copy as it is made.
  Ref<Document> Duplicate(NodeCopyVisitor* visitor = nullptr) const;
  // What Duplicate would answer, made by moving this document's tree instead
  // of copying it: the new document reads exactly as a copy would (what a
  // copy leaves behind, such as the namespace table and the nodes' namespace
  // indexes, is cleared), and this document is left without
  // a root. For a caller that would drop this document right after copying
  // it; the caller holds the only references to it and to its nodes.
  Ref<Document> TakeAsCopy(NodeCopyVisitor* visitor = nullptr);

  // --- Parsing (XML text in, tree replaced) --------------------------------
  // Parses bytes as one complete XML text (UTF-8 unless the text declares
  // otherwise). False on failure, with DT_ERR_XML_SYNTAX in the status (or,
  // with quietParse, only in GetLastError()).
  bool ParseBytes(const void* bytes, size_t count);
  // Parses UTF-16 characters.
  bool ParseChars(const char16_t* chars, size_t count);
  bool ParseString(const String& text);
  // UTF-16 when the buffer's text-mode bits say so, else bytes.
  bool ParseBuffer(const Buffer& buffer);
  // Reads the whole file and parses it; the path is kept on success.
  bool Load(const String& path);
  bool LoadFromStream(InputStream& in, const String& path);

  // --- Writing ---------------------------------------------------------------
  // The declaration line, then the root (indented from column 0 when format).
  void Write(OutputStream& out, bool format) const;
  // Writes to a temporary file beside path and renames it over path, so a
  // failed save leaves the old file as it was. False with the status set.
  bool Save(const String& path, bool format);

  // The tree as XML text, indented from column 0, without the declaration
  // line; empty when there is no root.
  String GetXmlText() const;
  // Parses the text, replacing the tree.
  bool SetXmlText(const String& text) { return ParseString(text); }

  // --- Binary form ------------------------------------------------------------
  void SerializeOut(OutputStream& out) const;
  bool SerializeIn(InputStream& in);

  // The event part: "NodeModification" and "Changed".
  // Comments and processing instructions read with the tree, each as it was
  // written ("<!--...-->", "<?...?>"), so that writing the tree puts them
  // back where they stood: before an element, at the end of an element's
  // content, or after the root element. Markup kept for a node goes with
  // the node when it moves within the document and is not written once the
  // node has left the tree.
  struct KeptMarkup {
    Ref<Node> node;  // holds the node, so that its address names no other
    std::vector<String> before;
    std::vector<String> atEnd;
  };
  const KeptMarkup* KeptMarkupOf(const Node* node) const {
    if (m_kept.empty()) return nullptr;
    auto found = m_kept.find(node);
    return found == m_kept.end() ? nullptr : &found->second;
  }
  const std::vector<String>& KeptAfterRoot() const { return m_keptAfterRoot; }
  // What a copy of a subtree takes along of the markup kept for it: each
  // entry names a node by its place in a walk of the subtree (the top 0,
  // then the nodes below it in document order). Empty when the top is in no
  // document or nothing is kept for the subtree.
  struct KeptAt {
    size_t at;
    std::vector<String> before;
    std::vector<String> atEnd;
  };
  static std::vector<KeptAt> KeptMarkupBelow(const Node& top);
  // Keeps the markup for the nodes at the same places of another subtree of
  // the same shape, one in a document (a copy put back, say); what no node
  // answers to is dropped.
  static void KeepMarkupBelow(Node& top, const std::vector<KeptAt>& markup);
  // Keeps for the nodes of to's subtree, a copy of from's in a document, the
  // markup kept for the nodes at the same places of from's subtree.
  static void CopyKeptMarkup(const Node& from, Node& to) { KeepMarkupBelow(to, KeptMarkupBelow(from)); }
  // A new document whose root is a deep copy of top's subtree, with the
  // markup kept for its nodes: a part of a document taken along whole (to
  // the clipboard, into an undo step), apart from later edits of top.
  static Ref<Document> CopyOf(const Node& top);

  EventSource& Events() { return m_events; }

  // The namespace handler of the parser: the first declaration of a URI wins.
  void DeclareNamespace(const String& prefix, const String& uri);

  // The parser's call for each element it makes, in document order, once
  // the element has its attributes and is in the tree; depth 0 is the
  // root's. While the XML store loads this document, the element is listed
  // for the store, which takes a reference of its own.
  void ElementParsed(Node& node, size_t depth) {
    if (m_storeList) ListForStore(node, depth);
  }

private:
  friend struct XmlBuilder;
  friend class StoreRoot_XML;

  Document() = default;
  bool ParseWith(const void* bytes, size_t count, const char16_t* encoding);
  void ListForStore(Node& node, size_t depth);

  struct NamespaceEntry {
    String uri;
    String prefix;
  };

  EventSource m_events;
  Ref<Node> m_root;
  String m_path;
  bool m_modified = false;
  bool m_quietParse = false;
  String m_lastError;
  // Declared namespaces in declaration order (the position is the index), and
  // the prefix bindings (a later binding of a prefix replaces an earlier one).
  std::vector<NamespaceEntry> m_namespaces;
  std::vector<NamespaceEntry> m_prefixes;
  // Set by the XML store while it loads this document itself; not owned.
  StoreList* m_storeList = nullptr;
  std::unordered_map<const Node*, KeptMarkup> m_kept;
  std::vector<String> m_keptAfterRoot;
};

// Writes the line <?xml version="1.0"?> and CR LF.
void WriteXmlDeclaration(OutputStream& out);
// What the document keeps after its root element (comments, processing
// instructions), written after the root.
void WriteXmlAfterRoot(OutputStream& out, const Document& document);

// The XML escape of a text: & < > ' " become entity references.
String XmlEscape(const String& text);
