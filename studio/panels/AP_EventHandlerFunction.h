// The script functions that handle an object's events: found in the handler
// modules under the object's node (script modules without a prefix), and
// written as a commented stub when missing.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class NodeHandler;
class ScriptNode;
struct FunctionDeclaration;

// A handler function is named "on" followed by its event's name
// ("onClicked" handles "Clicked"); the event a handler name stands for.
String EventOfHandler(const String& handlerName);

// One argument of an event as the stub's comment lists it.
struct StubArgument {
  String name;
  String description;
};

// The stub of a handler: a comment naming the object, the event, its
// description and arguments, then the empty function. A "*/" in any text
// placed in the comment is broken so that the comment cannot end early;
// each line is cut to 1,999 characters, never inside a surrogate pair.
String BuildEventHandlerStub(const String& objectName, const String& elementName, const String& eventName,
                             const String& description, const std::vector<StubArgument>& arguments);

// The handler module under the node that declares the function (exact
// name), searched depth first in child order through nested handler
// modules; its declaration goes to location when given. Null when none.
Ref<ScriptNode> FindEventHandlerFunction(NodeHandler& handler, const String& name, FunctionDeclaration* location);
// Shows the handler (by its function name, "onClicked") in the script editor; when there is none
// and create is set, first appends its stub to the node's handler module
// (inserting one when the node has none). An event the node's type does not
// declare writes and shows nothing.
void CreateEventHandlerFunction(NodeHandler& handler, const String& name, bool create);
