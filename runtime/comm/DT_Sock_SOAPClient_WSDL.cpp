// Reading a WSDL 1.1 description into the SOAP client's model (see
// DT_Sock_SOAPClient_Model.h). Element and attribute names match without
// regard to case; elements also by namespace where the reader names one.
#include "comm/DT_Sock_SOAPClient_Model.h"

#include "core/DT_Status.h"

#include <deque>

namespace {

// Turns a parsed service description into the model's service and type maps. Load parses into a
// fresh document, then Build walks from each service through port, binding and port type to the
// operations and their messages. ReadMessage picks the nodes that stand for parameters, ReadParam
// copies their name and type, and ReadTypes follows the type names through the schemas. Build sets
// the namespace indexes before any lookup, because the element searches compare against them, and
// the raw node pointers rely on m_document keeping the tree alive.
const char16_t kWsdlNs[] = u"http://schemas.xmlsoap.org/wsdl/";
const char16_t kWsdlSoapNs[] = u"http://schemas.xmlsoap.org/wsdl/soap/";
const char16_t kXsdNs[] = u"http://www.w3.org/2001/XMLSchema";
const char16_t kSoapHttpTransport[] = u"http://schemas.xmlsoap.org/soap/http";

// Namespace index "any".
constexpr int32_t kAnyNs = -2;

// An index of -1 means the document does not declare the namespace, so it matches nothing, not
// even a node whose own index is -1. Only kAnyNs switches the namespace test off.
bool Matches(const Node* node, const char16_t* name, int32_t ns) {
  if (!node->GetName().EqualsNoCase(name))
    return false;
  return ns == kAnyNs || (ns != -1 && node->NamespaceIndex() == ns);
}

// The direct children of that name and namespace.
std::vector<Node*> Children(Node* parent, const char16_t* name, int32_t ns) {
  std::vector<Node*> out;
  for (Node* c = parent ? parent->FirstChild() : nullptr; c; c = c->NextSibling())
    if (Matches(c, name, ns))
      out.push_back(c);
  return out;
}

// A null parent gives null, so lookups can be chained without checks: in ReadTypes a missing
// definition passes through complexContent and restriction as null.
Node* FirstChild(Node* parent, const char16_t* name, int32_t ns) {
  for (Node* c = parent ? parent->FirstChild() : nullptr; c; c = c->NextSibling())
    if (Matches(c, name, ns))
      return c;
  return nullptr;
}

String Attr(const Node* node, const char16_t* name) { return node->GetString(String(name), String()); }

// The text of the first "documentation" child, any namespace.
String Documentation(Node* node) {
  Node* doc = FirstChild(node, u"documentation", kAnyNs);
  return doc ? doc->GetText() : String();
}

}  // namespace

// Cuts at the first colon: "tns:Order" has it at 3 and gives "Order". A name without a prefix
// comes back whole.
String SOAPModel::LocalName(const String& qualified) {
  int colon = -1;
  if (qualified.FindChar(u':', 0, &colon))
    return qualified.Mid(colon + 1);
  return qualified;
}

// Expects the name without its prefix. The comparisons ignore case, so "dateTime" meets "datetime"
// and gives "date". An empty name, as from a node without a type attribute, gives "xml"; a name
// that is in no list, such as that of an unresolved type, gives "string".
String SOAPModel::SimpleScriptType(const String& local) {
  static const char16_t* const kInts[] = {u"byte", u"int", u"nonNegativeInteger", u"nonPositiveInteger", u"number",
                                          u"positiveInteger", u"short", u"unsignedByte", u"unsignedInt",
                                          u"unsignedLong", u"unsignedShort", u"integer", u"long"};
  for (const char16_t* name : kInts)
    if (local.EqualsNoCase(name))
      return u"int";
  if (local.EqualsNoCase(u"double") || local.EqualsNoCase(u"float") || local.EqualsNoCase(u"decimal"))
    return u"float";
  if (local.EqualsNoCase(u"boolean"))
    return u"bool";
  if (local.EqualsNoCase(u"date") || local.EqualsNoCase(u"time") || local.EqualsNoCase(u"datetime"))
    return u"date";
  if (local.IsEmpty())
    return u"xml";
  return u"string";
}

// An unprefixed name is refused even when it reads "date", since only the prefix ties it to the
// schema namespace. Before a description is loaded the answer is false.
bool SOAPModel::IsDateType(const String& type) const {
  int colon = -1;
  if (!m_document || !type.FindChar(u':', 0, &colon))
    return false;
  if (!m_document->GetNamespaceUri(type.Left(colon)).EqualsNoCase(kXsdNs))
    return false;
  const String local = type.Mid(colon + 1);
  return local.EqualsNoCase(u"date") || local.EqualsNoCase(u"time") || local.EqualsNoCase(u"datetime");
}

bool SOAPModel::Load(const void* bytes, size_t count) {
  if (!DocumentFits(u"description", count))
    return false;
  // Parsed into a separate document, so a failure leaves m_document and the maps built from it
  // untouched.
  Ref<Document> document = Document::Create();
  if (!document->ParseBytes(bytes, count))
    return false;
  // Must precede Build, which reads the namespace indexes and the root from m_document.
  m_document = document;
  Build();
  return true;
}

// Finds a named schema definition by resolving the prefix to a namespace URI and taking the first
// schema with that targetNamespace. An unprefixed name is looked up in the first schema. For
// "xsd:string" there is normally no such schema, so the result is null and ReadTypes treats the
// type as simple.
Node* SOAPModel::FindSchemaDefinition(const char16_t* kind, const String& qualified) {
  Node* root = m_document ? m_document->GetRoot() : nullptr;
  Node* types = FirstChild(root, u"types", m_wsdl);
  if (!types)
    return nullptr;
  int colon = -1;
  Node* schema = nullptr;
  if (!qualified.FindChar(u':', 0, &colon)) {
    schema = FirstChild(types, u"schema", m_xsd);
  } else {
    const String uri = m_document->GetNamespaceUri(qualified.Left(colon));
    for (Node* s : Children(types, u"schema", m_xsd)) {
      if (Attr(s, u"targetNamespace").EqualsNoCase(uri)) {
        schema = s;
        break;
      }
    }
  }
  const String local = LocalName(qualified);
  for (Node* c : Children(schema, kind, m_xsd))
    if (Attr(c, u"name") == local)
      return c;
  return nullptr;
}

// Fills nodes with the elements that describe a message's values, and clears it first, since Build
// reuses one vector for input and output. A part named "parameters" decides the shape: its element
// is resolved, and if that or its sequence is missing the list stays empty instead of falling back
// to the rpc shape.
void SOAPModel::ReadMessage(Node* message, std::vector<Node*>& nodes) {
  nodes.clear();
  if (!message)
    return;
  for (Node* part : Children(message, u"part", m_wsdl)) {
    if (!Attr(part, u"name").EqualsNoCase(u"parameters"))
      continue;
    // The wrapped document shape: the members of the element's sequence.
    Node* element = FindSchemaDefinition(u"element", Attr(part, u"element"));
    if (!element)
      return;
    std::vector<Ref<Node>> found;
    const int32_t ns = m_xsd;
    if (ns == -1 || element->SelectByName(u"sequence", found, 2, false, ns) == 0)
      return;
    for (Node* c = found[0]->FirstChild(); c; c = c->NextSibling())
      nodes.push_back(c);
    return;
  }
  // The rpc shape: every part, at any depth.
  std::vector<Ref<Node>> parts;
  message->SelectByName(u"part", parts, -1, false, -1);
  for (const Ref<Node>& p : parts)
    nodes.push_back(p.Get());
}

SOAPParam SOAPModel::ReadParam(Node* node) {
  SOAPParam param;
  param.name = Attr(node, u"name");
  param.type = Attr(node, u"type");
  // Registers the type along with the parameter, so that the type map covers every type a
  // parameter or result names.
  ReadTypes(param.type);
  return param;
}

// Reads the type and, in turn, every type it names: one worklist instead of
// recursion, so a long chain of types cannot exhaust the stack.
void SOAPModel::ReadTypes(const String& first) {
  std::deque<String> pending{first};
  while (!pending.empty()) {
    const String name = pending.front();
    pending.pop_front();
    // The entry is made before the definition is read, which ends cycles: a structure "tns:Node"
    // with a member of type "tns:Node" queues the name again, and the second visit stops here.
    // Keys keep their prefix and ignore case.
    if (m_types.count(name))
      continue;
    SOAPType& type = m_types[name];
    type.name = name;
    Node* definition = FindSchemaDefinition(u"complexType", name);
    Node* first = definition ? definition->FirstChild() : nullptr;
    // Only the first child of the complexType is tested here; a definition that starts otherwise
    // goes on to the array restriction check and then to the simple kind.
    if (first && (first->GetName().EqualsNoCase(u"sequence") || first->GetName().EqualsNoCase(u"all"))) {
      Node* unbounded = nullptr;
      for (Node* c = first->FirstChild(); c && !unbounded; c = c->NextSibling())
        if (Attr(c, u"maxOccurs") == u"unbounded")
          unbounded = c;
      // One unbounded member makes the whole type an array of that member's type. A sequence
      // holding an unbounded "item" of type "tns:Line" becomes kind array with itemType
      // "tns:Line", and no elements are recorded.
      if (unbounded) {
        type.kind = SOAPKindArray;
        type.category = u"Array";
        type.itemType = Attr(unbounded, u"type");
        pending.push_back(type.itemType);
      } else {
        type.kind = SOAPKindStruct;
        type.category = LocalName(name);
        for (Node* c = first->FirstChild(); c; c = c->NextSibling()) {
          type.elements.emplace_back(Attr(c, u"name"), Attr(c, u"type"));
          pending.push_back(Attr(c, u"type"));
        }
      }
      continue;
    }
    Node* content = FirstChild(definition, u"complexContent", m_xsd);
    Node* restriction = FirstChild(content, u"restriction", m_xsd);
    if (restriction && LocalName(Attr(restriction, u"base")) == u"Array") {
      String itemType;
      for (Node* a : Children(restriction, u"attribute", m_xsd)) {
        // Looked up by namespace URI because the attribute belongs to WSDL while its element
        // belongs to the schema namespace, whatever prefix is used.
        const Attribute* arrayType = m_document ? a->FindAttributeNS(u"arrayType", kWsdlNs) : nullptr;
        if (arrayType && !arrayType->GetValueString().IsEmpty()) {
          itemType = arrayType->GetValueString();
          break;
        }
      }
      if (!itemType.IsEmpty()) {
        // "tns:Line[]" has length 10 and is cut to 8, leaving "tns:Line", a name that can be
        // queued and resolved like any other.
        if (itemType.Length() >= 2 && itemType.Right(2) == u"[]")
          itemType.Truncate(itemType.Length() - 2);
        type.kind = SOAPKindArray;
        type.category = u"Array";
        type.itemType = itemType;
        pending.push_back(itemType);
        continue;
      }
    }
    // Reached by built-in types, by names without a definition and by definitions of another form;
    // the local name alone picks the script type.
    type.kind = SOAPKindSimple;
    type.category = SimpleScriptType(LocalName(name));
  }
}

void SOAPModel::Build() {
  m_services.clear();
  m_types.clear();
  // Indexes belong to one document, so each load must fetch them again before the first search.
  m_wsdl = m_document->GetNamespaceIndex(kWsdlNs);
  m_wsdlSoap = m_document->GetNamespaceIndex(kWsdlSoapNs);
  m_xsd = m_document->GetNamespaceIndex(kXsdNs);
  Node* root = m_document->GetRoot();
  if (!root)
    return;
  std::vector<Node*> nodes;
  for (Node* service : Children(root, u"service", m_wsdl)) {
    for (Node* port : Children(service, u"port", m_wsdl)) {
      const String bindingName = Attr(port, u"binding");
      Node* binding = nullptr;
      // Two passes set the preference: a binding whose type equals the port's text as written wins
      // over one whose name equals its local part. The test on binding keeps the first match.
      for (Node* b : Children(root, u"binding", m_wsdl))
        if (!binding && Attr(b, u"type") == bindingName)
          binding = b;
      for (Node* b : Children(root, u"binding", m_wsdl))
        if (!binding && Attr(b, u"name") == LocalName(bindingName))
          binding = b;
      if (!binding)
        continue;
      Node* soapBinding = FirstChild(binding, u"binding", m_wsdlSoap);
      if (!soapBinding || Attr(soapBinding, u"transport") != kSoapHttpTransport)
        continue;
      Node* portType = nullptr;
      for (Node* p : Children(root, u"portType", kAnyNs))
        if (!portType && Attr(p, u"name") == LocalName(Attr(binding, u"type")))
          portType = p;
      if (!portType)
        continue;
      // The record is made only once a SOAP over HTTP binding and its port type are found, so a
      // service without such a port adds no entry. Several usable ports share one record, and a
      // later address replaces the earlier location.
      SOAPService& record = m_services[Attr(service, u"name")];
      record.name = Attr(service, u"name");
      record.documentation = Documentation(service);
      if (Node* address = FirstChild(port, u"address", m_wsdlSoap))
        record.location = Attr(address, u"location");
      for (Node* operation : Children(portType, u"operation", m_wsdl)) {
        const String name = Attr(operation, u"name");
        SOAPMethod& method = record.methods[name];
        method.name = name;
        method.documentation = Documentation(operation);
        for (Node* bound : Children(binding, u"operation", m_wsdl)) {
          if (Attr(bound, u"name") != name)
            continue;
          if (Node* soapOperation = FirstChild(bound, u"operation", m_wsdlSoap))
            method.soapAction = Attr(soapOperation, u"soapAction");
          break;
        }
        // Resolves the operation's input or output to its message by local name. Null, for a
        // missing direction or message, makes ReadMessage return an empty list.
        auto messageOf = [&](const char16_t* direction) -> Node* {
          Node* io = FirstChild(operation, direction, m_wsdl);
          if (!io)
            return nullptr;
          const String wanted = LocalName(Attr(io, u"message"));
          for (Node* m : Children(root, u"message", m_wsdl))
            if (Attr(m, u"name") == wanted)
              return m;
          return nullptr;
        };
        ReadMessage(messageOf(u"input"), nodes);
        for (size_t i = 0; i < nodes.size(); ++i) {
          SOAPParam param = ReadParam(nodes[i]);
          // An operation may be met again through a second port of the service; writing by
          // position then replaces its parameters instead of appending them twice.
          if (i < method.params.size())
            method.params[i] = param;
          else
            method.params.push_back(param);
        }
        ReadMessage(messageOf(u"output"), nodes);
        // A message that yields no nodes counts as no output; otherwise the first node alone
        // describes the result.
        method.hasOutput = !nodes.empty();
        if (!nodes.empty())
          method.result = ReadParam(nodes[0]);
      }
    }
  }
}
