/*
 * Turns a connection's tables into a flat list of check box choices, keeps those choices
 * consistent after a click, and writes the checked ones as child elements of a database element.
 * The list holds each table followed by its columns and then its indexes, and ImportSchema depends
 * on that order because a column or index can only join a table element that already exists.
 * Choices carry names, not objects, so the click rules and the import look up the live columns and
 * indexes again, ignoring case.
 */
#include "studio/database/AP_DatabaseSchema.h"

#include <map>

#include "db/DT_DB_SchemaObjects.h"
#include "repository/DT_Node.h"
#include "values/DT_Var.h"

namespace {

bool IsTextType(int32_t type) { return type == VarTypeStringA || type == VarTypeStringW; }

// The item of the collection whose name (as nameOf reads it) matches,
// ignoring case. Looked up by position: the schema collections append a
// record when asked for a name they lack.
template <class Collection, class NameOf>
auto FindNamed(Collection* items, const String& name, NameOf nameOf) -> decltype(items->GetItem(0)) {
  // A null collection ends the loop at once, so callers may pass on the result of a failed table
  // lookup. When two names differ only in case, the first one wins.
  for (int32_t i = 0; items && i < items->GetCount(); ++i)
    if (auto item = items->GetItem(i); item && nameOf(*item).EqualsNoCase(name)) return item;
  return nullptr;
}

Ref<Table> FindTable(Tables* tables, const String& name) {
  return FindNamed(tables, name, [](Table& t) { return t.GetName(); });
}

Ref<Column> FindColumn(Table* table, const String& name) {
  // The Ref from GetColumns is a temporary that lives until the whole return expression is done,
  // so the raw pointer stays valid during the search.
  return FindNamed(table ? table->GetColumns().Get() : nullptr, name, [](Column& c) { return c.GetLocalName(); });
}

Ref<Index> FindIndex(Table* table, const String& name) {
  return FindNamed(table ? table->GetIndexes().Get() : nullptr, name, [](Index& x) { return x.GetName(); });
}

bool IndexUses(Index* index, const String& column) {
  // A null index uses no column, so an index that FindIndex cannot find does not affect, and is
  // not affected by, a click on a column.
  Ref<IndexColumns> columns = index ? index->GetColumns() : nullptr;
  for (int32_t i = 0; columns && i < columns->GetCount(); ++i)
    if (Ref<IndexColumn> c = columns->GetItem(i); c && c->GetName().EqualsNoCase(column)) return true;
  return false;
}

bool HasPrimaryKeyIndex(Table* table) {
  Ref<Indexes> indexes = table->GetIndexes();
  for (int32_t i = 0; i < indexes->GetCount(); ++i)
    if (Ref<Index> index = indexes->GetItem(i); index && index->IsPrimaryKey()) return true;
  return false;
}

String Decimal(int32_t n) { return String().Format(u"%d", n); }

Ref<Node> NewElement(const char16_t* type, const String& name) {
  Ref<Node> element = Node::Create(String(type));
  element->SetString(u"Name", name);
  return element;
}

Ref<Node> ColumnElement(Table* table, Column* column) {
  Ref<Node> element = NewElement(u"db-Column", column->GetLocalName());
  // A database type without a value type (tag 0) leaves Type unset.
  if (column->GetTypeCode() != 0) element->SetString(u"Type", String(VarTypeToName(column->GetTypeCode(), true)));
  if (column->IsPrimaryKey() && HasPrimaryKeyIndex(table)) element->SetString(u"IsPrimaryKey", u"true");
  // A size of 0 or less writes none of the size attributes. A text column of size 50 gets
  // Characters "50" and neither Scale nor Precision.
  if (column->GetSize() > 0) {
    if (IsTextType(column->GetTypeCode())) {
      element->SetString(u"Characters", Decimal(column->GetSize()));
    } else {
      element->SetString(u"Scale", Decimal(column->GetSize()));
      element->SetString(u"Precision", Decimal(column->GetPrecision()));
    }
  }
  if (column->IsAutoIncrement()) element->SetString(u"isAutoIncrement", u"true");
  return element;
}

Ref<Node> IndexElement(Index* index) {
  Ref<Node> element = NewElement(u"db-Index", index->GetName());
  Ref<IndexColumns> columns = index->GetColumns();
  for (int32_t i = 0; i < columns->GetCount(); ++i) {
    Ref<IndexColumn> c = columns->GetItem(i);
    if (!c) continue;
    Ref<Node> child = NewElement(u"db-IndexColumn", c->GetName());
    if (c->IsAscending()) child->SetString(u"Ascending", u"true");
    (void)element->InsertChild(child.Get(), nullptr, false);
  }
  return element;
}

}  // namespace

SchemaChoices ListSchemaChoices(Tables* tables) {
  SchemaChoices out;
  for (int32_t t = 0; tables && t < tables->GetCount(); ++t) {
    Ref<Table> table = tables->GetItem(t);
    // The database's own tables are not offered: the wizard's connections
    // ignore them, and a declared copy of one (its columns have no value
    // type) would keep the application from opening its database.
    if (!table || table->IsSystem()) continue;
    SchemaChoice choice;
    choice.name = table->GetName();
    choice.caption = String().Format(u"Table: %s", choice.name.GetWChars());
    out.push_back(choice);

    Ref<Columns> columns = table->GetColumns();
    for (int32_t i = 0; i < columns->GetCount(); ++i) {
      Ref<Column> column = columns->GetItem(i);
      if (!column) continue;
      // The checked member is not listed, so it keeps its default of true, which is also the state
      // the wizard gives a new check box.
      SchemaChoice c{SchemaChoice::Column, column->GetLocalName(), table->GetName(), String()};
      c.caption.Format(u"Column: %s - %s", c.name.GetWChars(), VarTypeToName(column->GetTypeCode(), true));
      if (IsTextType(column->GetTypeCode()) && column->GetSize() != 0)
        c.caption += String().Format(u" (%d)", column->GetSize());
      out.push_back(c);
    }
    Ref<Indexes> indexes = table->GetIndexes();
    for (int32_t i = 0; i < indexes->GetCount(); ++i) {
      Ref<Index> index = indexes->GetItem(i);
      if (!index) continue;
      SchemaChoice c{SchemaChoice::Index, index->GetName(), table->GetName(), String()};
      String names;
      Ref<IndexColumns> columns = index->GetColumns();
      for (int32_t k = 0; k < columns->GetCount(); ++k) {
        // The separator goes by position, so an index over City and Name reads "City, Name".
        if (k > 0) names += u", ";
        if (Ref<IndexColumn> ic = columns->GetItem(k)) names += ic->GetName();
      }
      c.caption.Format(u"Index: %s - %s", c.name.GetWChars(), names.GetWChars());
      if (index->IsPrimaryKey()) c.caption += u" (PK)";
      out.push_back(c);
    }
  }
  return out;
}

void ApplySchemaClick(Tables* tables, SchemaChoices& choices, size_t clicked) {
  if (clicked >= choices.size()) return;
  // A copy, because the loops below write to choices while the decisions still need the clicked
  // entry's name, table and new state.
  const SchemaChoice box = choices[clicked];
  auto sameTable = [&](const SchemaChoice& c) { return c.table.EqualsNoCase(box.table); };
  auto setTableBox = [&](bool on) {
    for (SchemaChoice& c : choices)
      if (c.kind == SchemaChoice::Table && c.name.EqualsNoCase(box.table)) c.checked = on;
  };
  Ref<Table> table = box.kind == SchemaChoice::Table ? nullptr : FindTable(tables, box.table);

  if (box.kind == SchemaChoice::Table) {
    // Entries are matched by their owning table. The clicked table's own entry has an empty table
    // field and already holds the new state.
    for (SchemaChoice& c : choices)
      if (c.table.EqualsNoCase(box.name)) c.checked = box.checked;
    return;
  }
  if (box.kind == SchemaChoice::Column && box.checked) {
    setTableBox(true);
    return;
  }
  if (box.kind == SchemaChoice::Column) {
    // The clicked column is already unchecked and so is not counted. With columns A and B checked
    // and an index over A, unchecking A turns the index off and counts 1, so the table stays on;
    // unchecking B as well counts 0 and turns the table off.
    int checkedColumns = 0;
    for (SchemaChoice& c : choices) {
      if (!sameTable(c)) continue;
      if (c.kind == SchemaChoice::Column && c.checked) ++checkedColumns;
      if (c.kind == SchemaChoice::Index && IndexUses(FindIndex(table.Get(), c.name).Get(), box.name))
        c.checked = false;
    }
    setTableBox(checkedColumns > 0);
    // This also clears indexes the loop above left checked, such as one that could not be looked
    // up.
    if (checkedColumns == 0)
      for (SchemaChoice& c : choices)
        if (sameTable(c)) c.checked = false;
    return;
  }
  // Unchecking an index matches no branch and changes nothing else, since its columns and table
  // are useful without it.
  if (box.checked) {  // an index
    Ref<Index> index = FindIndex(table.Get(), box.name);
    for (SchemaChoice& c : choices)
      if (sameTable(c) && c.kind == SchemaChoice::Column && IndexUses(index.Get(), c.name)) c.checked = true;
    setTableBox(true);
  }
}

void ImportSchema(Tables* tables, const SchemaChoices& choices, Node* database) {
  // The old children go before the null check, so a call without tables leaves the element empty.
  database->RemoveAllChildren();
  if (!tables) return;
  // The elements made so far and the connection's tables, by name, so that
  // a large schema imports in one pass: the first element of a name is the
  // one its columns and indexes join, the first table of a name (in any
  // letter case) the one they are read from.
  std::map<String, Node*> elements;
  std::map<String, Ref<Table>> byName;
  for (int32_t i = 0; i < tables->GetCount(); ++i)
    if (Ref<Table> table = tables->GetItem(i)) byName.emplace(String(table->GetName()).MakeUpper(), table);
  for (const SchemaChoice& c : choices) {
    if (!c.checked) continue;
    if (c.kind == SchemaChoice::Table) {
      Ref<Node> element = NewElement(u"db-Table", c.name);
      // The map holds a raw pointer, which relies on the database element keeping the inserted
      // child alive. Since emplace does not overwrite, a second table of the same name gets an
      // element but no columns.
      if (database->InsertChild(element.Get(), nullptr, false)) elements.emplace(c.name, element.Get());
      continue;
    }
    auto parent = elements.find(c.table);
    auto table = byName.find(String(c.table).MakeUpper());
    // An unchecked table has no entry in elements, so its columns and indexes are dropped here.
    if (parent == elements.end() || table == byName.end()) continue;
    Ref<Node> element;
    if (c.kind == SchemaChoice::Column) {
      if (Ref<Column> column = FindColumn(table->second.Get(), c.name))
        element = ColumnElement(table->second.Get(), column.Get());
    } else if (Ref<Index> index = FindIndex(table->second.Get(), c.name); index && !index->IsPrimaryKey()) {
      element = IndexElement(index.Get());
    }
    // The element is still null when the column or index can no longer be found, or when the index
    // is a primary key.
    if (element) (void)parent->second->InsertChild(element.Get(), nullptr, false);
  }
}
