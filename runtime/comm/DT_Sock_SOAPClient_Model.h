// The SOAP client's model of a service description (WSDL 1.1 with XML
// Schema types): services with their endpoints and operations, operations
// with their SOAP actions, parameters and result, and the schema types the
// parameters use. The model also writes request envelopes from script values
// and decodes response bodies back into script values by those types.
//
// Keys of the three maps compare without regard to case. A lookup through
// the accessors creates an empty entry for a missing name, so a query never
// fails. Reading the types is iterative (a structure whose member has its own
// type is read once), and decoding a response is bounded in depth and refuses
// an href that leads back into the chain that refers to it.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "repository/DT_Document.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Var;

struct NoCaseLess {
  bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
};

// A parameter or result: its name, its type as written (with its prefix),
// and a third text the reader leaves empty.
struct SOAPParam {
  String name;
  String type;
  String extra;
};

struct SOAPMethod {
  String name;
  std::vector<SOAPParam> params;
  SOAPParam result;
  String soapAction;
  String documentation;
  bool hasOutput = false;
};

struct SOAPService {
  String name;
  std::map<String, SOAPMethod, NoCaseLess> methods;
  String location;
  String documentation;
};

enum SOAPTypeKind : int32_t { SOAPKindUnknown = 0, SOAPKindSimple = 1, SOAPKindStruct = 2, SOAPKindArray = 3 };

struct SOAPType {
  String name;
  String category;  // structure: its local name; array: "Array"; simple: the script type
  int32_t kind = SOAPKindUnknown;
  String itemType;
  std::vector<std::pair<String, String>> elements;  // (name, type) of a structure's members
};

class SOAPModel {
public:
  // How deep a response value may nest (structures, arrays and hrefs).
  static constexpr int kMaxDecodeDepth = 256;
  // The largest description or answer that is parsed. A parsed document
  // takes some forty times the bytes of a text of small elements, so the
  // HTTP client's own bound on a body (256 MiB) would let a server exhaust
  // the memory of the application.
  static constexpr size_t kMaxDocument = 16u << 20;
  // False, with DT_ERR_SOAP naming `what` and the size, past kMaxDocument.
  static bool DocumentFits(const char16_t* what, size_t count);

  // Parses the bytes as XML (their encoding declaration decides, UTF-8 by
  // default) and rebuilds the model from them. On a parse error the status
  // holds it and the model keeps its previous content.
  bool Load(const void* bytes, size_t count);
  bool IsLoaded() const { return m_document.Exists(); }

  std::map<String, SOAPService, NoCaseLess>& Services() { return m_services; }
  std::map<String, SOAPType, NoCaseLess>& Types() { return m_types; }
  SOAPService& Service(const String& name) { return m_services[name]; }
  SOAPMethod& Method(const String& service, const String& method) { return m_services[service].methods[method]; }
  SOAPType& Type(const String& name) { return m_types[name]; }
  bool HasService(const String& name) const { return m_services.count(name) != 0; }

  // A prefixed type name whose prefix the description binds to the XML
  // Schema namespace, with the local name date, time or datetime.
  bool IsDateType(const String& type) const;
  // The script type of a schema type's local name.
  static String SimpleScriptType(const String& localName);
  static String LocalName(const String& qualified);

  // The request envelope of the operation for the arguments (an array), in
  // the effective encoding. False with DT_ERR_SOAP in the status.
  bool WriteEnvelope(const String& service, const String& method, const Var& args, const String& encoding,
                     String& out);
  // Decodes a response body into the result. False with DT_ERR_SOAP.
  bool DecodeResponse(const String& service, const String& method, int32_t httpCode, const String& codeText,
                      const std::string& body, Var& result);

private:
  void Build();
  void ReadMessage(Node* message, std::vector<Node*>& nodes);
  SOAPParam ReadParam(Node* node);
  void ReadTypes(const String& first);
  Node* FindSchemaDefinition(const char16_t* kind, const String& qualified);
  bool EncodeValue(const String& name, const String& type, const Var& value, const String& parentPath,
                   bool ascii, String& out);
  struct DecodeContext;
  bool DecodeValue(Node* element, const String& type, Var& out, int depth, DecodeContext& context);

  Ref<Document> m_document;
  // Namespace indexes of the loaded document (-1 when it does not declare one).
  int32_t m_wsdl = -1, m_wsdlSoap = -1, m_xsd = -1;
  std::map<String, SOAPService, NoCaseLess> m_services;
  std::map<String, SOAPType, NoCaseLess> m_types;
  // The response being decoded.
  Ref<Document> m_response;
};

// The effective request encoding: "ASCII" or "UTF-16" as written (any
// letter case), otherwise "us-ascii".
String SOAPEffectiveEncoding(const String& requested);
// Records DT_ERR_SOAP with the reason.
void SetSOAPError(const String& reason);
