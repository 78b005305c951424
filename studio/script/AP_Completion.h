// Script completion, code hints, call tips and going to a definition: the
// visitors of the identifier walker that find a name or an interface by the
// prefix of an instance name, and the resolution of dotted expressions such
// as frmMain.grdOrders.addRow part by part. The request handlers themselves
// are members of ScriptNode (AP_ScriptNode.h).
//
// Nothing here reports: an expression that does not resolve simply shows
// nothing. Main thread only.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/script/AP_ScriptWalker.h"

class NodeHandler;
class Object;
class Var;
struct CompletionItem;

// The list image of a type-information identifier by its kind: property 10,
// method 7, constant 8, newable interface 9, namespace 6, anything else 0.
int32_t GetCompletionImage(IdentifierTI* identifier);

// Keeps every visited name that begins with the prefix (ignoring case):
// project nodes with image 11, script functions with image 12, identifiers
// with their own image.
class CompletionCollector : public IdentifierVisitor {
public:
  CompletionCollector(const String& prefix, std::vector<CompletionItem>& out) : m_prefix(prefix), m_out(out) {}
  bool VisitFunction(ScriptNode* scriptNode, const FunctionDeclaration& function) override;
  bool VisitIdentifier(IdentifierTI* identifier) override;
  bool VisitNode(DefaultNode* node) override;

private:
  void Keep(const String& name, int32_t image);
  String m_prefix;
  std::vector<CompletionItem>& m_out;
};

// Finds the first function, identifier or project node of exactly that name.
class NameFinder : public IdentifierVisitor {
public:
  explicit NameFinder(const String& name) : m_name(name) {}
  bool VisitFunction(ScriptNode* scriptNode, const FunctionDeclaration& function) override;
  bool VisitIdentifier(IdentifierTI* identifier) override;
  bool VisitNode(DefaultNode* node) override;

  Ref<IdentifierTI> identifier;
  Ref<DefaultNode> node;
  Ref<ScriptNode> functionNode;
  const FunctionDeclaration* function = nullptr;

private:
  String m_name;
};

// Finds the interface whose instance-name prefix (such as grd) begins the
// name, the longest such prefix winning.
class PrefixFinder : public IdentifierVisitor {
public:
  explicit PrefixFinder(const String& name) : m_name(name) {}
  bool VisitIdentifier(IdentifierTI* identifier) override;

  Ref<IdentifierTI> best;

private:
  String m_name;
  int32_t m_bestLength = 0;
};

// What the dotted expression names, seen from the node: an IdentifierTI, a
// DefaultNode or nothing. parts[0] is the rightmost part.
Ref<Object> ResolveScope(DefaultNode* node, const std::vector<String>& parts);
// The type whose members follow a "." after the object; null when it has none.
Ref<TypeNamespace> ResolveToNamespace(Object* object);
// The strings of a request's array argument (names compared ignoring case).
std::vector<String> ScopeArgument(const Var& args, const char16_t* name);
