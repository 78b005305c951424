// Event-handler functions: finding them and writing their stubs.
#include "studio/panels/AP_EventHandlerFunction.h"

#include "core/DT_List.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/script/AP_FunctionScan.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/script/AP_ScriptNode.h"
#include "types/DT_TypeInfo.h"

namespace {

// Finds the script function that handles an object's event and, when asked, writes it. The search
// goes down from the object's node through script modules that carry no prefix.
// CreateEventHandlerFunction runs that search first; on a miss it makes sure a module exists,
// takes the event's arguments from the type information, appends the stub text and searches again,
// so that the line it shows comes from the module's code as it then stands.
constexpr int32_t kMaxLine = 1999;

// The text with every "*/" broken into "* /".
String CommentSafe(const String& text) {
  String out;
  const char16_t* p = text.GetWChars();
  for (int32_t i = 0, n = text.Length(); i < n; ++i) {
    out += p[i];
    if (p[i] == u'*' && i + 1 < n && p[i + 1] == u'/')
      out += u' ';
  }
  return out;
}

// The line cut to the longest allowed length, never between the halves of
// a surrogate pair.
void AppendLine(String& stub, const String& line) {
  // Lengths count UTF-16 units. If unit 1,999 is a high surrogate its partner would be lost, so
  // the cut moves back to 1,998.
  int32_t n = line.Length();
  if (n > kMaxLine) {
    n = kMaxLine;
    char16_t last = line.GetWChars()[n - 1];
    if (last >= 0xD800 && last <= 0xDBFF)
      --n;
  }
  stub += n == line.Length() ? line : line.Left(n);
}

String PadTo(const String& text, int32_t width) {
  // Text already at or over the width is returned whole, so a long argument name pushes its
  // description right and is not cut.
  String out = text;
  while (out.Length() < width)
    out += u' ';
  return out;
}

// A child that is a handler module: a script module whose handler is a
// script node with no prefix.
ScriptNode* AsHandlerModule(StudioApp& studio, NodeId* node) {
  // Both kinds are checked before the cast; the node's type alone does not prove that its handler
  // is a ScriptNode.
  if (!node || !node->GetType().EqualsNoCase(u"app-ScriptModule"))
    return nullptr;
  NodeHandler* handler = studio::FindNodeHandler(node, &studio);
  if (!handler || !handler->IsKindOf(u"ScriptNode"))
    return nullptr;
  ScriptNode* script = static_cast<ScriptNode*>(handler);
  return script->GetName().IsEmpty() ? script : nullptr;
}

// A module's own functions are tried before those of the modules nested in it. A child that is no
// handler module is skipped with its whole subtree, so functions under a child object are not
// taken for this object's. The location is written only on a hit.
Ref<ScriptNode> FindBelow(StudioApp& studio, NodeId* node, const String& name, FunctionDeclaration* location) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    ScriptNode* module = AsHandlerModule(studio, child.Get());
    if (!module)
      continue;
    if (const FunctionDeclaration* found = module->FindFunction(name)) {
      if (location)
        *location = *found;
      return Ref<ScriptNode>(module);
    }
    if (Ref<ScriptNode> nested = FindBelow(studio, child.Get(), name, location))
      return nested;
  }
  return nullptr;
}

// Looks at direct children only, unlike FindBelow, so a new stub goes into a module directly under
// the object.
ScriptNode* FirstHandlerModule(StudioApp& studio, NodeId* node) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (ScriptNode* module = AsHandlerModule(studio, child.Get()))
      return module;
  return nullptr;
}

// The module is handed to the action inside a wrapper document. Nothing is returned: the caller
// learns whether it worked by looking for the module again.
void InsertScriptModule(NodeId* parent) {
  Ref<Node> wrapper = Node::Create(u"MorvaneDocument");
  Ref<Node> module = Node::Create(u"app-ScriptModule");
  if (!wrapper->InsertChild(module.Get(), nullptr, false))
    return;
  InsertionPoint where;
  where.parent = GuidTextOf(parent);
  PerformAction(DT_NEW Action_AddNodes(wrapper.Get(), where, false, false));
}

}  // namespace

// "onClicked" gives "Clicked". A bare "on" is too short to hold an event name and comes back
// unchanged, as does a name without the prefix.
String EventOfHandler(const String& handlerName) {
  return handlerName.Length() > 2 && handlerName.Left(2).EqualsNoCase(u"on") ? handlerName.Mid(2) : handlerName;
}

String BuildEventHandlerStub(const String& objectName, const String& elementName, const String& eventName,
                             const String& description, const std::vector<StubArgument>& arguments) {
  String stub;
  AppendLine(stub, u"\n\n/**************************************\n");
  AppendLine(stub, u" *      Object: " + CommentSafe(objectName) + u" (" + CommentSafe(elementName) + u")\n");
  AppendLine(stub, u" *       Event: " + CommentSafe(eventName) + u"\n");
  AppendLine(stub, u" * Description: " + CommentSafe(description) + u"\n");
  AppendLine(stub, u" *   Arguments:\n");
  // Collects the parameter list in the same pass as the comment lines: arguments Row and Col give
  // "Row, Col".
  String names;
  for (const StubArgument& a : arguments) {
    AppendLine(stub, u" *               " + PadTo(CommentSafe(a.name), 15) + u" - " + CommentSafe(a.description) + u"\n");
    if (!names.IsEmpty())
      names += u", ";
    names += a.name;
  }
  AppendLine(stub, u" */\nfunction " + eventName + u"(" + names + u")\n{\n\n}\n");
  return stub;
}

Ref<ScriptNode> FindEventHandlerFunction(NodeHandler& handler, const String& name, FunctionDeclaration* location) {
  StudioApp* studio = handler.GetStudio();
  NodeId* node = handler.GetNode();
  return studio && node ? FindBelow(*studio, node, name, location) : nullptr;
}

void CreateEventHandlerFunction(NodeHandler& handler, const String& name, bool create) {
  StudioApp* studio = handler.GetStudio();
  NodeId* node = handler.GetNode();
  if (!studio || !node)
    return;
  // Filled by whichever search succeeds, the one before the stub is written or the one after.
  FunctionDeclaration location;
  Ref<ScriptNode> target = FindEventHandlerFunction(handler, name, &location);
  bool created = false;
  if (!target) {
    if (!create)
      return;
    ScriptNode* module = FirstHandlerModule(*studio, node);
    if (!module) {
      InsertScriptModule(node);
      module = FirstHandlerModule(*studio, node);
    }
    if (!module)
      return;
    Ref<InterfaceTI> type = handler.GetTypeInfo();
    Ref<EventTI> event = type ? type->FindEvent(EventOfHandler(name)) : nullptr;
    if (!event)
      return;
    std::vector<StubArgument> arguments;
    for (int32_t i = 0; i < event->GetArgCount(); ++i)
      if (Ref<ArgTI> arg = event->GetArg(i))
        arguments.push_back(StubArgument{arg->GetName(), arg->GetDescription()});
    // The handler name is passed as the event name, so the stub declares "onClicked" and not
    // "Clicked".
    module->AppendCode(BuildEventHandlerStub(node->GetAttribute(u"Name", String()), node->GetType(), name,
                                             event->GetDescription(), arguments));
    target = FindEventHandlerFunction(handler, name, &location);
    if (!target)
      return;
    created = true;
  }
  // In a new stub the brace is one line below the declaration and the empty body line two below,
  // hence the 2; an existing function is shown at its declaration.
  if (AppNode* app = ApplicationOfHandler(&handler))
    app->ShowScriptLine(target->GetGuidTextA(), created ? location.line + 2 : location.line);
}
