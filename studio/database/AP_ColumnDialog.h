// The column dialog (frmColumnEdit): a column's name, caption, type, size,
// scale, precision and key flags. It edits the element it is given in place
// and answers true unless the user cancelled.
#pragma once

#include <vector>

#include "core/DT_String.h"

class Node;

bool ShowColumnDialog(Node* column);

// --- The dialog's rules, apart from its form ------------------------------------
namespace columndialog {

// The tree label: Name, then " - " and the type, then " (" characters ")"
// for a text type with characters.
String LabelOf(const String& name, const String& type, const String& characters);
// Whether a type name takes a size (text types) or scale and precision.
bool TakesSize(const String& type);
bool TakesScale(const String& type);
// The column types the type library offers, in its order.
std::vector<String> ColumnTypes();

}  // namespace columndialog
