// The SOAP client's script modules: from the operations ticked in the SOAP
// Client Wizard, one types module (constructors of the complex types the
// operations use and the two handlers that route asynchronous results to the
// caller's callback) and one module per service with a wrapper function per
// operation. Applications call the generated names, so the text is fixed:
// every line ends with CR LF.
//
// Names from the description reach the text only as string literals (the
// service and operation in the calls), inside comments ("*/" broken, line
// breaks kept out of line comments) or as identifiers checked to be script
// identifiers (anything else is made one; a member name that is not one is
// written as this["name"]). Ordinary names give the text unchanged.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <vector>

class Node;
class SOAPClient;
struct SOAPParam;

// One operation of the wizard's list, in list order.
struct SoapMethodChoice {
  String service;
  String method;
  bool ticked = true;
};

// The initialiser of a simple type: "0", "0.0", "false", "new Date()" or "".
String SoapDefaultValue(const String& simpleType);
// The name with "_" in front until no parameter has it (ignoring case).
String MakeUniqueSoapName(const std::vector<SOAPParam>& params, const String& name);
// The script name of a parameter: the names of the client's call methods get
// "_" in front (made unique); a name that is no script identifier is made one.
String SoapArgumentName(const std::vector<SOAPParam>& params, const SOAPParam& param);
// Adds the type and, in turn, the types it uses, each once (ignoring case).
void CollectSoapTypes(SOAPClient& model, std::vector<String>& types, const String& type);

// The first app-ScriptModule child of the target with that Prefix, or null.
Node* FindModuleByPrefix(Node* target, const String& prefix);
// Replaces the target's children by the modules of the ticked operations:
// "mod" + clientName + "Types" first, then "mod" + S with Prefix S per
// service (S the service name made a safe identifier).
void GenerateSoapModules(SOAPClient& model, const std::vector<SoapMethodChoice>& methods, const String& wsdlUrl,
                         const String& clientName, Node* target);

// Script text helpers: whether the text is a script identifier (no reserved
// word); the text made one; the text as a double-quoted string literal.
bool IsScriptIdentifier(const String& name);
String MakeScriptIdentifier(const String& name);
String ScriptStringLiteral(const String& text);
