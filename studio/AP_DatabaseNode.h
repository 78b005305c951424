// Handlers of a database and of its tables, indexes and other elements. The
// elements hand their changes to the database they belong to.
#pragma once

#include "studio/AP_DefaultNode.h"

class DatabaseNode;

// The base of the elements of a database.
class DatabaseElementNode : public DefaultNode {
  DT_OBJECT(DatabaseElementNode, DefaultNode)

public:
  // The Name alone.
  String GetLabel() override;
  // Handed to the nearest database node.
  void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) override;
  void OnChildAdded(NodeId* child, NodeId* next) override;
  void OnChildRemoved(NodeId* child) override;

protected:
  DatabaseNode* FindDatabase();
};

class TableNode : public DatabaseElementNode {
  DT_OBJECT(TableNode, DatabaseElementNode)

public:
  String GetContextName() override { return u"DBTable"; }
};

class IndexNode : public DatabaseElementNode {
  DT_OBJECT(IndexNode, DatabaseElementNode)
};

class IndexColumnNode : public DatabaseElementNode {
  DT_OBJECT(IndexColumnNode, DatabaseElementNode)
};

class InitSQLNode : public DatabaseElementNode {
  DT_OBJECT(InitSQLNode, DatabaseElementNode)
};

// A database: its design page and design-time connection.
class DatabaseNode : public DefaultNode {
  DT_OBJECT(DatabaseNode, DefaultNode)

public:
  String GetContextName() override { return u"DBRoot"; }

  // Changes of the database's elements, reported by their handlers.
  virtual void OnElementAttributeChanged(NodeId* element, const String& attribute, const String& newValue,
                                         const String& oldValue);
  virtual void OnTableChildAdded(NodeId* element, NodeId* child, NodeId* next);
  virtual void OnTableChildRemoved(NodeId* element, NodeId* child);
};

// The handler when its kind test accepts "DatabaseNode", else null.
DatabaseNode* CastToDatabaseNode(NodeHandler* handler);
