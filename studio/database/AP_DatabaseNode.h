// Handlers of a database and of its tables, indexes and other elements. The
// elements hand their changes to the database they belong to.
#pragma once

#include <initializer_list>
#include <map>

#include "repository/DT_NodeGuid.h"
#include "studio/tree/AP_DefaultNode.h"

class Connection;
class DatabaseNode;
struct DatabasePageEvent;
class Grid;
class Form;
class Node;
class Recordset;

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
  bool HasOptions() override { return true; }
  // The table dialog on a copy (no key column offered); OK applies Name and
  // caption as one step.
  void ShowOptions() override;
};

class IndexNode : public DatabaseElementNode {
  DT_OBJECT(IndexNode, DatabaseElementNode)

public:
  bool HasOptions() override { return true; }
  // The index dialog on copies of the index and its table; OK replaces the
  // index with the edited copy at its place, as one undo step.
  void ShowOptions() override;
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
  DatabaseNode();
  ~DatabaseNode() override;

  String GetContextName() override { return u"DBRoot"; }
  // "ElementDatabaseConnected" while connected.
  void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) override;
  bool HasOptions() override { return true; }
  // The database dialog on a copy; OK applies name, driver, path, data link
  // and connect options as one step.
  void ShowOptions() override;

  // The design-time connection. Connect saves a changed application first,
  // then makes and opens a new connection (replacing one that is open); a
  // failure shows the connect report and leaves the node disconnected.
  void Connect();
  void Disconnect();
  bool IsConnected() const;
  // Connects only when not connected; shows an error still pending.
  void EnsureConnected();
  Connection* GetConnection() const;
  // "NodeStateChanged" on the node's events.
  void FireNodeStateChanged();

  // The table data and query editor (AP_TableEditor.cpp): a modal form that
  // runs SQL on the design-time connection and edits the rows it returns.
  // EditTableData opens it on the table of the handler (or its nearest table
  // ancestor); nothing happens without one.
  void EditTableData(NodeHandler* selected);
  void EditQuery();
  void OpenTableEditor(const String& sql);
  // Runs the text of efSQL; false when the user gave up after an error.
  bool ExecuteEditorQuery();
  void UpdateSaveButton();
  // 1 when committing unsaved changes failed, else 2.
  int PromptSaveChanges();
  // Node events go to the base; the editor's and the page's are handled here.
  void OnEvent(EventRecord& record) override;

  // --- The design page (AP_DatabasePage.cpp) ---------------------------------
  // One framed group per table in a content group: the column grid (key
  // columns first, an image telling key, indexed or plain column, the name
  // and with showTypes the type) and buttons to add a column, an index or a
  // form; in front of them the link that adds a table.
  struct TableGroupEntry {
    Ref<Element> group;
    Ref<Element> grid;  // null until the table first has a column
    Ref<Element> addIndex;
    bool buttonsBuilt = false;
    std::map<NodeGuid, int32_t> rowOfColumn;
    std::map<int32_t, NodeGuid> columnOfRow;
  };
  // The page from the studio's grpDBDesign, in the container; the tree's
  // selection shown on it.
  void OpenDesign(List<String>* selection, Element* container) override;
  void CloseDesign() override;
  void SetDesignSelection(List<String>* selection) override { ShowSelection(selection); }
  void BuildDesignContent(Element* content, bool showTypes);
  void AddTableGroup(NodeId* table, Element* content, Element* before, bool showTypes);
  void FillTableGroup(NodeId* table, bool showTypes);
  String GetTableCaption(NodeId* table);
  // Highlights the tables and selects the column rows of the nodes given by
  // identity text, with the grids' selection events held back.
  void ShowSelection(List<String>* selection);
  void ClearHighlights(Element* spare);
  // The identities of the columns whose rows are selected, over all tables.
  Ref<List<String>> GetSelectedColumnIds();
  // The table the element (a group or button of the page) belongs to.
  Ref<NodeId> GetTableOf(Element* element);
  const std::map<NodeGuid, TableGroupEntry>& GetTableMap() const { return m_tables; }
  // Changes of the database's children and below.
  void OnChildAdded(NodeId* child, NodeId* next) override;
  void OnChildRemoved(NodeId* child) override;

  // Changes of the database's elements, reported by their handlers.
  virtual void OnElementAttributeChanged(NodeId* element, const String& attribute, const String& newValue,
                                         const String& oldValue);
  virtual void OnTableChildAdded(NodeId* element, NodeId* child, NodeId* next);
  virtual void OnTableChildRemoved(NodeId* element, NodeId* child);

private:
  // Shows why the connection failed (frmConnectResult).
  void ShowConnectResult(const String& name, const String& report, const String& error);

  bool OnEditorEvent(EventRecord& record);
  // The page's events (AP_DatabasePage.cpp); false for others. Each goes to
  // the handler of its row, by event and element name.
  bool OnPageEvent(EventRecord& record);
  void OnAddTableClicked(const DatabasePageEvent& event);
  void OnAddColumnClicked(const DatabasePageEvent& event);
  void OnAddIndexClicked(const DatabasePageEvent& event);
  void OnAddFormClicked(const DatabasePageEvent& event);
  // A table's group: the tree goes to the table (Ctrl: toggles it in the
  // selection).
  void OnTableClicked(const DatabasePageEvent& event);
  void OnColumnSelectionChanged(const DatabasePageEvent& event);
  void OnPageContextMenu(const DatabasePageEvent& event);
  void OnPageDoubleClicked(const DatabasePageEvent& event);
  // Goes to the table of the event's element and inserts a new node of the
  // type there.
  void AddToTableOf(const DatabasePageEvent& event, const char16_t* type);
  // Builds the content again, keeping the tree's selection shown.
  void RebuildDesignContent();
  void RefillTable(NodeId* table);

  Ref<Connection> m_connection;
  // The page: its content group, whether it shows column types, its tables.
  Ref<Element> m_content;
  bool m_showTypes = false;
  bool m_listensToTypes = false;
  std::map<NodeGuid, TableGroupEntry> m_tables;
  // Which group or button stands for which table.
  std::map<Element*, NodeGuid> m_tableOfElement;
  Ref<Form> m_editorForm;
  Ref<Recordset> m_editorRecordset;
};

// The SELECT of a table's columns ("*" for a table without columns). A name
// that is a plain identifier (letters, digits, "_", no leading digit) is
// written bare, any other quoted by the connection; empty, with the error in
// the status, when the connection cannot quote a name.
String BuildTableSelect(Connection* connection, NodeId* table);

// Applies the named attributes of the copy to the node as one undoable
// change (an attribute the copy lacks is removed).
void ApplyAttributesFrom(NodeId* target, Node* copy, std::initializer_list<const char16_t*> names);

// The database commands ("Connect", "Disconnect", "EditTable", "EditQuery")
// on the database node that is the selected handler or its nearest
// ancestor; nothing without one.
void RunDatabaseCommand(NodeHandler* selected, const String& what);

// The new-object wizard of a db-Index: the index dialog on the new index and
// a copy of the table of the selected handler (or its nearest table
// ancestor); false, and nothing inserted, without one.
bool NewIndexWizard(NodeHandler* selected, Node* index);

// The text the failed-connect report shows: the connect report, a line
// break when it was not empty, "The following error status was
// generated:\n" and the error, every "\n" made "\r\n" for the entry field.
String ConnectFailureText(const String& report, const String& error);

// The handler when its kind test accepts "DatabaseNode", else null.
DatabaseNode* CastToDatabaseNode(NodeHandler* handler);
