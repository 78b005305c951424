// Handlers of databases and their elements.
#include "studio/AP_DatabaseNode.h"

// Null passes through as null, so FindDatabase can hand over the result of FindUp unchecked.
DatabaseNode* CastToDatabaseNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"DatabaseNode") ? static_cast<DatabaseNode*>(handler) : nullptr;
}

String DatabaseElementNode::GetLabel() { return GetAttr(u"Name"); }

// Searched on every call, nothing is cached, so an element reports to the database it is under at
// that moment.
DatabaseNode* DatabaseElementNode::FindDatabase() { return CastToDatabaseNode(FindUp(u"DatabaseNode")); }

void DatabaseElementNode::OnAttributeChanged(const String& attribute, const String& newValue,
                                             const String& oldValue) {
  // An element with no database above it drops the report; otherwise GetNode() tells the database
  // which element changed.
  if (DatabaseNode* database = FindDatabase())
    database->OnElementAttributeChanged(GetNode(), attribute, newValue, oldValue);
}

void DatabaseElementNode::OnChildAdded(NodeId* child, NodeId* next) {
  if (DatabaseNode* database = FindDatabase())
    database->OnTableChildAdded(GetNode(), child, next);
}

void DatabaseElementNode::OnChildRemoved(NodeId* child) {
  if (DatabaseNode* database = FindDatabase())
    database->OnTableChildRemoved(GetNode(), child);
}

// The reports forwarded by the elements end here without effect.
void DatabaseNode::OnElementAttributeChanged(NodeId*, const String&, const String&, const String&) {}
void DatabaseNode::OnTableChildAdded(NodeId*, NodeId*, NodeId*) {}
void DatabaseNode::OnTableChildRemoved(NodeId*, NodeId*) {}
