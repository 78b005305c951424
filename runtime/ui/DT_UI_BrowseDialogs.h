// The global object's file and folder choosers: the common file dialog with
// options and a filter given as texts, and the folder dialog.
#pragma once

#include "core/DT_String.h"

class Object;
class Var;

// Options: "save", "multi", "exist" (or "exists") and "prompt" joined with
// "|"; filter: entries joined with "|", each "description;pattern;...".
// The owner is formOwner when it is a form, else the form that owns dialogs.
// When confirmed: with "multi" an array of the chosen paths (even of one),
// else the chosen path as text; true. Cancelled: false, result untouched.
bool BrowseForFiles(Object* formOwner, const String& filePath, const String& defaultExtension, const String& filter,
                    const String& title, const String& options, Var& result);
// args: "formOwner", "path" (selected first), "title", "options" ("edit"
// adds a box to type the path into, "new" a button that makes a folder).
// True with the chosen folder's path in result; false when cancelled.
bool ShowFolderDialog(const Var& args, Var& result);
