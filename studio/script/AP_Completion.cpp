/*
 * Answers the script editor's requests for completion lists and call tips and finds where a name
 * is defined. A request carries a dotted expression as an array of parts, rightmost first;
 * ResolveScope follows it from the last element back to the first, and ResolveToNamespace turns
 * each intermediate result into the type whose members are searched next. Small visitors do the
 * matching during the identifier walk and return false to end it early. What they find becomes
 * completion items, a call tip text or a Definition, and an expression that leads nowhere ends
 * quietly with nothing shown.
 */
#include "studio/script/AP_Completion.h"

#include "core/DT_List.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_TypeMgr.h"
#include "types/DT_TypeInfo.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

namespace {

// An empty prefix matches everything. The length test rejects a text shorter than the prefix
// before any characters are compared.
bool BeginsNoCase(const String& text, const String& prefix) {
  return prefix.IsEmpty() || (text.Length() >= prefix.Length() &&
                              CompareNoCase(text.GetWChars(), prefix.GetWChars(), prefix.Length()) == 0);
}

// The members of the object a dotted expression resolved to, with the prefix.
std::vector<CompletionItem> MembersOf(Object* container, const String& prefix) {
  std::vector<CompletionItem> list;
  CompletionCollector collector(prefix, list);
  Ref<DefaultNode> holder;
  // A project node is walked through holder, a type identifier through the namespace resolved from
  // it; whichever does not apply stays null. The last argument keeps the walk from going upward,
  // so only the object's own names are offered.
  if (container && container->IsKindOf(u"DefaultNode"))
    holder = static_cast<DefaultNode*>(container);
  WalkIdentifiers(collector, holder.Get(), ResolveToNamespace(container).Get(), false);
  return list;
}

// The constants of the enumeration as dotted full names (image 8).
std::vector<CompletionItem> EnumConstants(EnumTI* enumeration, const String& prefix) {
  std::vector<CompletionItem> list;
  for (int32_t i = 0; i < enumeration->GetConstantCount(); ++i) {
    Ref<ConstantTI> constant = enumeration->GetConstant(i);
    if (!constant)
      continue;
    String full = constant->GetFullName();
    if (!BeginsNoCase(full, prefix))
      continue;
    // The list shows names as a script writes them: "Color-Red" is offered as "Color.Red".
    full.ReplaceChar(u'-', u'.');
    list.push_back(CompletionItem{full, 8});
  }
  return list;
}

// Null covers a missing method, an index out of range, an argument without an enumeration and an
// enumeration without constants, so callers need just one test before listing.
Ref<EnumTI> ArgumentEnum(MethodTI* method, int32_t index) {
  if (!method || index < 0 || index >= method->GetArgCount())
    return nullptr;
  Ref<ArgTI> arg = method->GetArg(index);
  Ref<EnumTI> enumeration = arg ? arg->GetEnum() : nullptr;
  return enumeration && enumeration->GetConstantCount() > 0 ? enumeration : nullptr;
}

// The walker may find a property or constant under the requested name; the cast then leaves the
// result null.
Ref<MethodTI> AsMethod(const Ref<IdentifierTI>& identifier) {
  Ref<MethodTI> method;
  if (identifier)
    identifier.CastTo(method);
  return method;
}

}  // namespace

// --- Images and visitors ---------------------------------------------------------------

int32_t GetCompletionImage(IdentifierTI* identifier) {
  if (!identifier)
    return 0;
  switch (identifier->GetKind()) {
  case IdentifierProperty:
    return 10;
  case IdentifierMethod:
    return 7;
  case IdentifierConstant:
    return 8;
  case IdentifierInterface: {
    Ref<InterfaceTI> type;
    // The cast fills type before IsNewable is asked, so the order of the two conditions matters.
    // An interface that can't be created gets the default image.
    return Ref<IdentifierTI>(identifier).CastTo(type) && type->IsNewable() ? 9 : 0;
  }
  case IdentifierNamespace:
    return 6;
  default:
    return 0;
  }
}

void CompletionCollector::Keep(const String& name, int32_t image) {
  if (!name.IsEmpty() && BeginsNoCase(name, m_prefix))
    m_out.push_back(CompletionItem{name, image});
}

bool CompletionCollector::VisitFunction(ScriptNode*, const FunctionDeclaration& function) {
  Keep(function.name, 12);
  return true;
}

bool CompletionCollector::VisitIdentifier(IdentifierTI* identifier) {
  // Members the type library marks hidden are the runtime's own plumbing.
  if (identifier->IsHidden())
    return true;
  Keep(identifier->GetName(), GetCompletionImage(identifier));
  return true;
}

bool CompletionCollector::VisitNode(DefaultNode* node) {
  Keep(node->GetName(), 11);
  return true;
}

// The three visits return false on a match, so the first hit stands and normally just one of
// function, identifier and node is set.
bool NameFinder::VisitFunction(ScriptNode* scriptNode, const FunctionDeclaration& found) {
  if (found.name != m_name)
    return true;
  functionNode = scriptNode;
  // Keeps the address of the walker's declaration, not a copy, so it may be used only while that
  // declaration exists.
  function = &found;
  return false;
}

bool NameFinder::VisitIdentifier(IdentifierTI* found) {
  if (found->GetName() != m_name)
    return true;
  identifier = found;
  return false;
}

bool NameFinder::VisitNode(DefaultNode* found) {
  if (found->GetName() != m_name)
    return true;
  node = found;
  return false;
}

bool PrefixFinder::VisitIdentifier(IdentifierTI* identifier) {
  if (identifier->GetKind() != IdentifierInterface)
    return true;
  Ref<InterfaceTI> type;
  if (!Ref<IdentifierTI>(identifier).CastTo(type))
    return true;
  String prefix = type->GetPrefix();
  int32_t length = prefix.Length();
  // Requiring a strictly longer prefix makes the longest win and the first of equals stay. For
  // "grdOrders", "g" is taken, then "grd" replaces it, and a later "gr" is passed over.
  if (length == 0 || length > m_name.Length() || length <= m_bestLength || m_name.Left(length) != prefix)
    return true;
  best = identifier;
  m_bestLength = length;
  // A prefix as long as the whole name can't be beaten, so the walk ends there.
  return length != m_name.Length();
}

// --- Resolution --------------------------------------------------------------------------

std::vector<String> ScopeArgument(const Var& args, const char16_t* name) {
  // A missing element or one that is not an array gives an empty list, the same as an expression
  // without parts.
  std::vector<String> parts;
  if (!args.IsArray() || !args.HasElement(name))
    return parts;
  Var& value = const_cast<Var&>(args).ElementByName(name);
  if (!value.IsArray())
    return parts;
  for (int32_t i = 0; i < value.GetValueCount(); ++i)
    parts.push_back(value.ElementAt(i).GetString());
  return parts;
}

// For frmMain.grdOrders.addRow the parts are {"addRow", "grdOrders", "frmMain"}: frmMain is looked
// up from the node upward, then grdOrders inside it, then addRow inside that.
Ref<Object> ResolveScope(DefaultNode* node, const std::vector<String>& parts) {
  if (parts.empty())
    return nullptr;
  Ref<Object> result;
  {
    NameFinder finder(parts.back());
    WalkIdentifiers(finder, node, nullptr, true);
    if (finder.identifier)
      result = finder.identifier;
    else if (finder.node)
      result = finder.node;
  }
  // Only the leftmost part may be resolved by its instance-name prefix, and only after no
  // identifier or node of that exact name was found.
  if (!result) {
    PrefixFinder finder(parts.back());
    WalkAllNamespaces(finder);
    result = finder.best;
  }
  // With three parts i takes the values 1 and 0; with one part the body never runs. A part that
  // isn't found makes result null, which ends the loop and the whole resolution.
  for (size_t i = parts.size() - 1; i-- > 0 && result;) {
    Ref<DefaultNode> holder;
    if (result->IsKindOf(u"DefaultNode"))
      holder = static_cast<DefaultNode*>(result.Get());
    Ref<TypeNamespace> scope = ResolveToNamespace(result.Get());
    NameFinder finder(parts[i]);
    WalkIdentifiers(finder, holder.Get(), scope.Get(), false);
    // When neither was found, finder.node is null and so is the result.
    result = finder.identifier ? Ref<Object>(finder.identifier) : Ref<Object>(finder.node);
  }
  return result;
}

Ref<TypeNamespace> ResolveToNamespace(Object* object) {
  Ref<TypeNamespace> scope;
  if (!object || !object->IsKindOf(u"IdentifierTI"))
    return scope;
  Ref<Object> held(object);
  // An identifier that is itself a namespace needs no detour through a type name.
  if (held.CastTo(scope))
    return scope;
  String typeName;
  Ref<InstanceTI> instance;
  Ref<MethodTI> method;
  Ref<PropertyTI> property;
  // The type to continue with is an instance's target, a method's return type or a property's
  // type: after a property of type Font, the members of Font follow. Other identifiers leave the
  // name empty and yield null.
  if (held.CastTo(instance))
    typeName = instance->GetTarget();
  else if (held.CastTo(method))
    typeName = method->GetReturnType();
  else if (held.CastTo(property))
    typeName = property->GetType();
  if (typeName.IsEmpty())
    return scope;
  if (Ref<IdentifierTI> type = FindTypeIdentifier(nullptr, typeName, 0))
    type.CastTo(scope);
  return scope;
}

// --- The script node's requests ----------------------------------------------------------

Ref<IdentifierTI> ScriptNode::FindMember(const String& name, const std::vector<String>& qualifier) {
  Ref<Object> container = qualifier.empty() ? nullptr : ResolveScope(this, qualifier);
  // The walk starts at this script unless the qualifier named a project node. Without a qualifier
  // the namespace is null too, and the name is looked up from the script upward.
  Ref<DefaultNode> holder(this);
  if (container && container->IsKindOf(u"DefaultNode"))
    holder = static_cast<DefaultNode*>(container.Get());
  NameFinder finder(name);
  WalkIdentifiers(finder, holder.Get(), ResolveToNamespace(container.Get()).Get(), true);
  return finder.identifier;
}

// Tries three answers in turn and stops at the first that has something to show: constants for an
// enumeration argument, completion names, then the call tip of the surrounding function.
void ScriptNode::OnCodeHint(const Var& args) {
  std::vector<String> scope = ScopeArgument(args, u"scope");
  std::vector<String> funcScope = ScopeArgument(args, u"FuncScope");
  bool filter = args.GetElementBool(u"filter", false);
  int32_t argIndex = args.GetElementInt32(u"ArgIndex", 0);
  Ref<MethodTI> method;
  // The first part is the function's own name, the rest its qualifier.
  if (!funcScope.empty())
    method = AsMethod(FindMember(funcScope[0], std::vector<String>(funcScope.begin() + 1, funcScope.end())));
  // A dotted expression in the argument asks for members of its container, so the constants are
  // offered only for a single part or none.
  if (scope.size() <= 1 && method) {
    if (Ref<EnumTI> enumeration = ArgumentEnum(method.Get(), argIndex)) {
      String prefix = filter && !scope.empty() ? scope[0] : String();
      std::vector<CompletionItem> list = EnumConstants(enumeration.Get(), prefix);
      if (!list.empty()) {
        ShowCompletionList(list, prefix);
        return;
      }
    }
  }
  // scope[0] is the part being typed. It is empty right after a dot; if it has text but no filter
  // is asked for, only the call tip remains.
  if (!scope.empty() && (filter || scope[0].IsEmpty())) {
    String prefix = scope[0];
    std::vector<CompletionItem> list;
    bool looked = false;
    // A single part is completed from the names visible to the script. Otherwise the parts after
    // the first name the container: {"add", "grdOrders"} lists the members of grdOrders that begin
    // with "add".
    if (filter && scope.size() == 1) {
      Ref<List<CompletionItem>> names = CollectCompletionNames(prefix, true);
      for (auto* at = names->GetHead(); at; at = names->GetNext(at))
        list.push_back(at->value);
      looked = true;
    } else if (Ref<Object> container = ResolveScope(this, std::vector<String>(scope.begin() + 1, scope.end()))) {
      list = MembersOf(container.Get(), prefix);
      looked = true;
    }
    if (looked && !list.empty()) {
      ShowCompletionList(list, prefix);
      return;
    }
  }
  ShowCallTip(method.Get(), argIndex, args);
}

bool ScriptNode::ShowCompletionList(const std::vector<CompletionItem>& list, const String& prefix) {
  if (!m_codeEditor)
    return false;
  // At least one item must go beyond what is typed: with "addRow" typed and only "addRow" in the
  // list, nothing is shown.
  bool any = false;
  for (const CompletionItem& item : list)
    any = any || (item.text.Length() > prefix.Length() && BeginsNoCase(item.text, prefix));
  if (!any)
    return false;
  std::vector<CompletionEntry> entries;
  entries.reserve(list.size());
  for (const CompletionItem& item : list)
    entries.push_back(CompletionEntry{item.text, item.image});
  m_codeEditor->ShowAutoComplete(entries, prefix.Length());
  return true;
}

namespace {

// Builds a text such as "addRow(id, text, ...)", then the method's description, then a section on
// the current argument. An index out of range just drops that section, which OnCallTipRequest
// relies on because it passes the index unchecked.
String ComposeCallTip(MethodTI* method, int32_t argIndex) {
  String tip = method->GetName() + String(u"(");
  int32_t count = method->GetArgCount();
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0)
      tip += String(u", ");
    if (Ref<ArgTI> arg = method->GetArg(i))
      tip += arg->GetName();
  }
  if (method->IsVariableArgs())
    tip += String(count > 0 ? u", ..." : u"...");
  tip += String(u")");
  if (!method->GetDescription().IsEmpty())
    tip += String(u"\n\n") + method->GetDescription();
  if (argIndex >= 0 && argIndex < count) {
    if (Ref<ArgTI> arg = method->GetArg(argIndex)) {
      String hint = String(u"'") + arg->GetName() + String(u"' argument:");
      if (!arg->GetDescription().IsEmpty())
        hint += String(u"\n") + arg->GetDescription();
      if (Ref<EnumTI> enumeration = arg->GetEnum())
        hint += String(u"\nEnum: ") + enumeration->GetName();
      if (arg->IsOptional()) {
        hint += String(u"\nOptional");
        Var value = arg->GetDefault();
        // The default is printed only when its type ranks above VarTypeNull; otherwise the line
        // says just "Optional".
        if (value.GetType() > VarTypeNull)
          hint += String(u", Default = ") + value.GetString();
      }
      tip += String(u"\n\n") + hint;
    }
  }
  return tip;
}

}  // namespace

// Refuses an index outside the argument list, so a method without arguments shows no tip by this
// way, while OnCallTipRequest shows one.
bool ScriptNode::ShowCallTip(MethodTI* method, int32_t argIndex, const Var& args) {
  if (!method || argIndex < 0 || argIndex >= method->GetArgCount() || !m_codeEditor)
    return false;
  m_codeEditor->ShowCallTip(ComposeCallTip(method, argIndex), args.GetElementInt32(u"Pos", 0), argIndex);
  return true;
}

void ScriptNode::OnAutoCompleteRequest(const Var& args) {
  std::vector<String> scope = ScopeArgument(args, u"scope");
  String filter = args.GetElementString(u"filter", u"");
  bool argumentMode = false;
  // A nested "ArgScope" replaces both the expression and the filter, and argumentMode then keeps
  // the "Function" branch from being taken.
  if (args.IsArray() && args.HasElement(u"ArgScope")) {
    Var& argScope = const_cast<Var&>(args).ElementByName(u"ArgScope");
    if (argScope.IsArray() && argScope.HasElement(u"scope")) {
      scope = ScopeArgument(argScope, u"scope");
      filter = argScope.GetElementString(u"filter", u"");
      argumentMode = true;
    }
  }
  std::vector<CompletionItem> list;
  if (args.IsArray() && args.HasElement(u"Function") && !argumentMode) {
    // Element names ignore case, so "Scope" is the same element that was read as "scope" above;
    // here it qualifies the function.
    Ref<MethodTI> method =
        AsMethod(FindMember(args.GetElementString(u"Function", u""), ScopeArgument(args, u"Scope")));
    if (!method)
      return;
    // An argument without an enumeration leaves the list empty, and ShowCompletionList then shows
    // nothing.
    if (Ref<EnumTI> enumeration = ArgumentEnum(method.Get(), args.GetElementInt32(u"Arg", 0)))
      list = EnumConstants(enumeration.Get(), String());
  } else if (!scope.empty()) {
    if (Ref<Object> container = ResolveScope(this, scope))
      list = MembersOf(container.Get(), filter);
  } else {
    Ref<List<CompletionItem>> names = CollectCompletionNames(filter, true);
    for (auto* at = names->GetHead(); at; at = names->GetNext(at))
      list.push_back(at->value);
  }
  ShowCompletionList(list, filter);
}

void ScriptNode::OnCallTipRequest(const Var& args) {
  Ref<MethodTI> method = AsMethod(FindMember(args.GetElementString(u"Function", u""), ScopeArgument(args, u"Scope")));
  if (!method || !m_codeEditor)
    return;
  int32_t argIndex = args.GetElementInt32(u"ArgIndex", 0);
  m_codeEditor->ShowCallTip(ComposeCallTip(method.Get(), argIndex), args.GetElementInt32(u"Pos", 0), argIndex);
}

// Three steps: the editor supplies the expression at hand, FindDefinition decides what it names,
// GoTo opens it. The first step can fail, and then nothing happens.
void ScriptNode::GoToDefinition() {
  if (!m_editor)
    return;
  Var context;
  if (!m_editor->GetCodeHintContext(context, true))
    return;
  GoTo(FindDefinition(ScopeArgument(context, u"Scope")));
}

// A script function is preferred to a project node, and a node to a library identifier. The kind
// set here tells GoTo which of the other fields to read.
ScriptNode::Definition ScriptNode::FindDefinition(const std::vector<String>& scope) {
  Definition found;
  if (scope.empty())
    return found;
  Ref<Object> container =
      scope.size() > 1 ? ResolveScope(this, std::vector<String>(scope.begin() + 1, scope.end())) : nullptr;
  Ref<DefaultNode> holder(this);
  if (container && container->IsKindOf(u"DefaultNode"))
    holder = static_cast<DefaultNode*>(container.Get());
  NameFinder finder(scope[0]);
  WalkIdentifiers(finder, holder.Get(), ResolveToNamespace(container.Get()).Get(), true);
  if (finder.function) {
    found.kind = Definition::kScriptLine;
    found.module = finder.functionNode->GetGuidTextA();
    found.line = finder.function->line;
    return found;
  }
  if (finder.node) {
    found.kind = Definition::kNode;
    found.node = finder.node;
    return found;
  }
  Ref<IdentifierTI> identifier = finder.identifier;
  // Resolving the whole expression adds the instance-name prefixes: an undeclared "grdOrders" can
  // still lead to the interface with the prefix "grd".
  if (!identifier) {
    Ref<Object> whole = ResolveScope(this, scope);
    if (whole && whole->IsKindOf(u"IdentifierTI"))
      whole.CastTo(identifier);
  }
  if (identifier) {
    found.kind = Definition::kLibrary;
    found.topic = identifier->GetFullName();
  }
  return found;
}

// A definition that was not found falls to the default branch and does nothing, as does a library
// topic while no handler is set.
void ScriptNode::GoTo(const Definition& target) {
  switch (target.kind) {
  case Definition::kScriptLine:
    if (AppNode* app = AppNodeOf(this))
      app->ShowScriptLine(target.module, target.line);
    break;
  case Definition::kNode:
    if (target.node && target.node->GetNode())
      NavigateToNode(target.node->GetNode(), false);
    break;
  case Definition::kLibrary:
    if (DefinitionSinks().showInLibrary)
      DefinitionSinks().showInLibrary(target.topic);
    break;
  default:
    break;
  }
}

// One set of handlers serves all script nodes. It is created on the first call and returned by
// reference, so assigning through the result installs a handler.
ScriptNode::DefinitionHandlers& ScriptNode::DefinitionSinks() {
  static DefinitionHandlers handlers;
  return handlers;
}

// --- The completion names of a node ------------------------------------------------------------

Ref<List<CompletionItem>> DefaultNode::CollectCompletionNames(const String& prefix, bool upward) {
  std::vector<CompletionItem> items;
  // The collector writes into items by reference, so the vector must outlive the walk; the matches
  // are then copied into the counted list that is returned.
  CompletionCollector collector(prefix, items);
  WalkIdentifiers(collector, this, nullptr, upward);
  Ref<List<CompletionItem>> list(DT_NEW List<CompletionItem>());
  for (const CompletionItem& item : items)
    list->AddTail(item);
  return list;
}
