// The repository: the process-wide set of node stores.
//
// Every application, type library, error list and form the runtime reads is a
// node of some store. Stores are asked in registration order and the first
// answer wins: the XML store "XML" (registered by Init), the built-in hive, the
// in-memory application hive, then hive files under their path text.
//
// States:  [not started] --Init--> [running] --Term--> [stopped]
// Invariants while running:
//  - The store list holds each name (compared without regard to case) once;
//    the first registration of a name stays, and nothing is unregistered.
//  - The shared EmptyNodeId and EmptyAttributeSet exist.
// Using the repository outside [running] is a fatal use of an empty
// reference. Everything here runs on the main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "repository/DT_NodeId.h"

class Document;
class OutputStream;

namespace Repository {

// Starts the repository: the store list, the shared null objects and the XML
// store "XML". The hive stores are registered after it by the hive layer
// (RegisterHiveStores), so that the XML store always answers first.
void Init();
void Term();
bool IsRunning();

// Appends the store under name; a name already registered keeps its store and
// the call does nothing. Names compare without case, unless exactCase (file
// paths, which differ by case on this system).
void RegisterStore(StoreRoot* store, const String& name, bool exactCase = false);
Ref<StoreRoot> FindStore(const String& name, bool exactCase = false);

Ref<NodeId> FindById(const NodeGuid& id);
// As FindById, without asking the given store (one that was asked already).
Ref<NodeId> FindByIdInOtherStores(const NodeGuid& id, const StoreRoot* asked);
// Whether a store other than `asked` is registered.
bool HasOtherStores(const StoreRoot* asked);
// An empty type matches every type.
Ref<NodeId> FindByName(const String& name, const String& type);
Ref<NodeId> FindRoot(const String& elementName);

Ref<NodeId> GetEmptyNodeId();
Ref<AttributeSet> GetEmptyAttributeSet();

// Adds a copy of the document (the caller's document never changes) to the XML
// store; answers the handle of the new root, or null with the status set.
// Flags: see StoreRoot_XML. resultFlags (may be null) receives 1 when the tree
// was added and 2 when the store changed it.
Ref<NodeId> AddXmlDocument(Document* document, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
// As AddXmlDocument, for a caller that gives the document up (a document it
// parsed only to add it): the store takes the tree instead of a copy, and
// the document is left empty. A document held elsewhere too is copied.
Ref<NodeId> TakeXmlDocument(Ref<Document> document, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
// As TakeXmlDocument for a document read from the file (Document::Load) or
// parsed from the bytes (Document::ParseBytes) for the store: the parser
// lists what the store indexes as it makes each element. Null with the
// status set when the text cannot be read or parsed.
Ref<NodeId> LoadXmlDocument(const String& path, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
Ref<NodeId> LoadXmlBytes(const void* bytes, size_t count, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
// Adds a deep copy of node: as a new root when parent is not an XML handle,
// else as a child of parent before `before` (at the end when before is not an
// XML handle). Stops without inserting when a step fails.
Ref<NodeId> AddXmlNode(Node* node, uint32_t flags, uint32_t* resultFlags, NodeId* parent, NodeId* before,
                       OutputStream* log);

}  // namespace Repository
