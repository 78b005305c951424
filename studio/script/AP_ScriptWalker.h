// The identifier walker: hands every name a script at some place of the
// project can see to a visitor, innermost scope first, so that a visitor
// that stops at its first match finds the nearest definition. Three sources:
// the type libraries (runtime and JavaScript), the nodes of the project tree
// and the functions the script modules declare.
//
// The walk keeps no state and builds no lists; a visitor answers false to
// stop it. Main thread only.
#pragma once

#include <cstdint>

class DefaultNode;
class IdentifierTI;
class NodeHandler;
class ScriptNode;
class TypeNamespace;
struct FunctionDeclaration;

// The handler when its kind test accepts "DefaultNode", else null.
DefaultNode* CastToDefaultNode(NodeHandler* handler);

class IdentifierVisitor {
public:
  virtual bool VisitFunction(ScriptNode* scriptNode, const FunctionDeclaration& function);
  virtual bool VisitIdentifier(IdentifierTI* identifier);
  virtual bool VisitNode(DefaultNode* node);

protected:
  ~IdentifierVisitor() = default;
};

// The members of the namespace in order; with recurse, a member that is a
// namespace or interface is followed at once by its own members.
bool WalkNamespace(IdentifierVisitor& visitor, TypeNamespace* scope, bool recurse);
// The node's direct children that have handlers; a child module without a
// prefix adds its functions.
bool WalkNodeChildren(IdentifierVisitor& visitor, DefaultNode* node);
// The module's functions, then those of the modules without a prefix below it.
bool WalkScriptNode(IdentifierVisitor& visitor, ScriptNode* scriptNode);
// Every identifier of the type libraries, depth first; a stop ends only the
// library being walked.
void WalkAllNamespaces(IdentifierVisitor& visitor);
// The scopes visible at a place, innermost first: with a node, its type's
// members and its children (or functions), then, upward, the same for each
// enclosing node; then the scope and its owners (upward), else the lookup
// scopes of the type manager and their owners. Without upward only the node,
// or else only the scope's direct members.
void WalkIdentifiers(IdentifierVisitor& visitor, DefaultNode* node, TypeNamespace* scope, bool upward);
