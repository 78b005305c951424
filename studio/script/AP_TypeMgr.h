// The studio's view of the script vocabulary beside the runtime's types: the
// JavaScript language library (a type-library tree in the studio's image),
// the ordered scopes in which unqualified script names are looked up, and
// the wizards that set up a newly inserted node of some element types.
//
// Main thread only. InitTypeManager runs at the controller's start-up, after
// the repository holds the studio's image; TermTypeManager at its shut-down.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class IdentifierTI;
class NamespaceTI;
class Node;
class NodeId;
class TypeNamespace;

// Identity of the JavaScript library's root in the studio's image.
extern const char16_t kJavaScriptTypesGuid[];

void InitTypeManager();
void TermTypeManager();

// The JavaScript library's root namespace (it holds the namespace "js"), or
// null when the studio's image lacks it.
Ref<NamespaceTI> GetJavaScriptRoot();
// The scopes of unqualified names, in lookup order: the interface of the
// runtime's global object, then the JavaScript global interface (either is
// left out when missing). Built on first use.
const std::vector<Ref<TypeNamespace>>& GetTypeNamespaces();
// The outermost owner of the identifier (itself when it has none).
Ref<TypeNamespace> GetRootNamespace(IdentifierTI* identifier);
// A plain or "-"-qualified name of the given kind (0: any): the
// application's types around `node` (when given), then the runtime's, then
// the JavaScript library's.
Ref<IdentifierTI> FindTypeIdentifier(NodeId* node, const String& name, int32_t kind);
// Appends the plain name of every identifier under the roots of the type
// namespaces, depth first in document order (repeats kept).
void CollectTypeNames(std::vector<String>& names);

