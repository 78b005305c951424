// The schema page of the database wizard, apart from its check boxes: the
// choices a connection's actual schema offers (a table, its columns, its
// indexes, then the next table), the rules that keep them consistent while
// the user clicks, and the import of the chosen ones as elements below a
// db-Database element.
//
// Names read from a foreign database are outside text: they go into
// captions and attribute values only, and reach documents through the XML
// writer.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Node;
class Tables;

struct SchemaChoice {
  enum Kind { Table, Column, Index };
  Kind kind = Table;
  String name;   // the table's, the column's (without its table part) or the index's
  String table;  // the table of a column or index; empty for a table
  String caption;
  bool checked = true;
};
using SchemaChoices = std::vector<SchemaChoice>;

// The choices of the schema, all checked, in page order; the database's own
// (system) tables are left out.
SchemaChoices ListSchemaChoices(Tables* tables);

// After the user clicked choices[clicked] (its state already the new one),
// brings the others in line: columns and indexes follow their table; a
// checked column checks its table; an unchecked column unchecks the indexes
// that use it and, when it was its table's last checked column, the whole
// table; a checked index checks its columns and its table.
void ApplySchemaClick(Tables* tables, SchemaChoices& choices, size_t clicked);

// Replaces the children of the database element with the checked choices:
// db-Table, db-Column and db-Index (with its db-IndexColumn children).
// Attributes that do not apply are left out, never written as "false" or
// "0", and a column whose database type has no value type gets no Type);
// primary-key indexes are not imported (their columns carry
// IsPrimaryKey, set only when the table has such an index). A column or index
// whose table is not imported is dropped.
void ImportSchema(Tables* tables, const SchemaChoices& choices, Node* database);
