// The option dialogs of a database's elements: the database's connection and
// synchronisation rights (frmDBOptions), a table's name and caption with an
// optional key column (frmTableEdit), an index's name and columns
// (frmIndexOptions). Each edits the element it is given in place and answers
// true unless the user cancelled; the callers pass copies or new elements and
// apply the result as one undoable step.
#pragma once

#include <array>
#include <vector>

#include "core/DT_String.h"

class Node;

bool ShowDatabaseOptions(Node* database);
bool ShowTableDialog(Node* table);
bool ShowIndexDialog(Node* index, Node* table);

// --- The dialogs' rules, apart from their forms -------------------------------
namespace dboptions {

// The eleven option words, in the order they are written, with their boxes.
struct OptionBox {
  const char16_t* box;
  const char16_t* word;
};
extern const std::array<OptionBox, 11> kOptionBoxes;
using OptionStates = std::array<bool, 11>;
// Which words the text holds ("|"-separated, blanks around a word ignored,
// any letter case).
OptionStates ReadOptionWords(const String& text);
// The ticked words in their order, joined with "|".
String WriteOptionWords(const OptionStates& states);

// Which group the driver shows: the path for the built-in SQLite driver
// (under either of its names), the data link for ADO, else neither.
bool DriverShowsPath(const String& driver);
bool DriverShowsDataLink(const String& driver);

// The table dialog's check of the name: empty when fine, else the message.
String CheckTableName(const String& name);
// Appends the key column a new table asks for: Name + "ID", Int32, key,
// auto-increment.
void AppendKeyColumn(Node* table, const String& tableName);

// One row of the index dialog: a column of the table.
struct IndexRow {
  String name;
  bool use = false, ascending = false;
};
// The table's columns in order, ticked as the index uses them.
std::vector<IndexRow> IndexRowsOf(Node* index, Node* table);
// Empty when the name and rows may be saved, else the message (the name is
// checked first).
String CheckIndex(const String& name, const std::vector<IndexRow>& rows);
// Sets the trimmed name and replaces the index's columns with the used rows.
void ApplyIndexRows(Node* index, const String& name, const std::vector<IndexRow>& rows);

}  // namespace dboptions
