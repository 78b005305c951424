// The new-form wizard: asks for the name and kind of a new ui-Form (blank,
// simple, data entry or data grid) and, for the two data kinds, for a table
// of the application's default database and the fields to show; it then
// replaces the new node by a whole form made from the studio's template of
// that kind, with fields or grid columns bound to the table.
#pragma once

#include <functional>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Node;

// Runs the wizard modally for the new node, which it may replace by the
// form it makes; false when the user cancelled. Without an application
// owning the tree's selection the node stays as it is (true).
bool RunNewFormWizard(Ref<Node>& node);

// --- The wizard's rules, apart from its form ---------------------------------
namespace formwizard {

enum Kind { KindBlank, KindSimple, KindData, KindGrid };

// The studio's template form of the kind.
const char16_t* TemplateName(int kind);

// A table's or column's "caption", else its "name".
String DisplayName(Node* node);
// "table.column".
String QualifiedName(Node* table, Node* column);
// The db-Table of the database named so (case ignored); null when none.
Node* FindTable(Node* database, const String& name);
// The column a qualified name names (split at the first "."), looked up
// in that table; null when either is missing.
Node* FindColumn(Node* database, const String& qualified);

// One row of the field grid.
struct FieldRow {
  bool ticked;
  String caption;
  String qualified;
};
// The table's columns in document order, auto-increment ones left out.
std::vector<FieldRow> FieldRowsOf(Node* table);

// "SELECT <columns> FROM <table>": the key columns first, then the ticked
// ones in order, each name once (case ignored); "*" when there are none.
// A name that is not one plain word is written as quote gives it; empty
// when quote gives nothing.
String DataSourceStatement(Node* table, const std::vector<String>& tickedQualified,
                           const std::function<String(const String&)>& quote);

// The width ("15cw", "100%", ...) and line count of a text field of that
// "characters" value on a form whose labels leave room columns.
struct TextFieldSize {
  String width;
  int32_t lines;
};
TextFieldSize TextFieldSizeOf(const String& characters, int32_t room);
// A grid column's width in pixels for that "characters" value.
int32_t GridColumnWidth(const String& characters);

// The form of the kind made from a copy of its template, named formName;
// for the data kinds bound by the statement and showing the ticked columns
// of the database's table. Null when the template is missing.
Ref<Node> GenerateForm(Node* templateForm, int kind, Node* database, const String& tableName,
                       const std::vector<String>& tickedQualified, const String& statement,
                       const String& formName);

// A new form of an application for another target than the desktop
// ("WIN32", any case) fills the device's workspace.
void FitToTarget(Node* form, const String& target);

}  // namespace formwizard
