// What the debug panels show, made from what the debugged application sent:
// the call stack's rows, the variables tree (objects loaded on demand,
// object cycles cut short), the error line and the error report.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/DT_String.h"
#include "values/DT_Var.h"

class DateTime;

// One row of the variables grid: columns 1 to 3, the row it hangs under
// (-1: none) and, for an object, its id and expanded state.
struct VariableRow {
  String name, type, value;
  int32_t parent = -1;
  bool isObject = false;
  uint32_t objectId = 0;
  bool expanded = false;
};

// The property lists the application sent, by object key ("%08x").
using PropertyCache = std::map<String, Var>;
// Script object id -> expanded; a missing id counts as not expanded.
using ExpandedObjects = std::map<uint32_t, bool>;

// Element index of an array value sent by the application, or null.
const Var* DebugItem(const Var& list, int32_t index);

// The fields of one call-stack frame, as the application sends them.
namespace FrameField {
enum : int32_t {
  Module = 0,    // the script module's GUID text
  Function = 1,  // empty at the top level
  Line = 2,
  Path = 3,      // the application's name and the path to the module
  Scope = 4,     // the function scope's object id
  This = 5,      // the this object's id
  Id = 6,        // the frame's own id
};
}  // namespace FrameField

// "%08x" of the id.
String ObjectKey(uint32_t id);

// The rows of the root object and, below each shown object, its own. An
// expanded object whose properties are not cached gets one "Loading..."
// row and is the one to ask for (*request; the last one met, since a batch
// carries one request); -1 when none is.
void BuildVariableRows(const PropertyCache& cache, const ExpandedObjects& expanded, uint32_t root,
                       std::vector<VariableRow>& rows, int64_t* request);

// The call stack row of a frame: "<this path>.<function>", "<initialize>"
// for code outside a function.
String CallStackRowText(const Var& frame);

// The error line: "%s(%d) : error %d: %s", or "%s(%d) : %s" when the error
// has no number; the label is the script's ("(unknown)" for none).
String ErrorCaption(const Var& error, const String& scriptLabel);

// One node of the context of an error report: its tree label and identity.
struct ReportNode {
  String label, guid;
};

// The error report (CR LF line ends) at that local time: the context is
// the script's chain of nodes, outermost first, ending at the script; with
// none, the application alone.
String ErrorReport(const Var& error, const std::vector<ReportNode>& scriptChain, const ReportNode& application,
                   const DateTime& when);

// The longest text shown from a debugged application.
constexpr int kMaxDebugText = 2048;
String CutDebugText(const String& text);
