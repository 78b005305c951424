// Request envelopes from script values, and response bodies back into script
// values, by the types of the SOAP client's model (DT_Sock_SOAPClient_Model.h).
#include "comm/DT_Sock_SOAPClient_Model.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Status.h"
#include "values/DT_DateTime.h"
#include "values/DT_XsdDateTime.h"
#include "values/DT_Var.h"

#include <unordered_map>

namespace {

const char16_t kSoapEnvelopeNs[] = u"http://schemas.xmlsoap.org/soap/envelope/";

// The first element named like `name` (case ignored) among the descendants of
// `from` in document order, `from` itself left out.
Node* FirstDescendantNamed(Node* from, const String& name) {
  for (Node* c = from->FirstChild(); c; c = c->NextSibling()) {
    if (c->GetName().EqualsNoCase(name))
      return c;
    if (Node* below = FirstDescendantNamed(c, name))
      return below;
  }
  return nullptr;
}

// The first element of the namespace named like `name` (case ignored), `from`
// itself included, in document order.
Node* FirstNamedIn(Node* from, const String& name, int32_t ns) {
  if (from->NamespaceIndex() == ns && from->GetName().EqualsNoCase(name))
    return from;
  for (Node* c = from->FirstChild(); c; c = c->NextSibling())
    if (Node* hit = FirstNamedIn(c, name, ns))
      return hit;
  return nullptr;
}

// The decimal text of a non-negative index.
String IndexName(int32_t index) {
  char16_t digits[12];
  int n = 0;
  do {
    digits[n++] = char16_t(u'0' + index % 10);
    index /= 10;
  } while (index);
  char16_t text[12];
  for (int i = 0; i < n; ++i)
    text[i] = digits[n - 1 - i];
  return String::FromUnits(text, n);
}

// The named element of a script object or array, names without regard to case.
const Var* ElementNoCase(const Var& value, const String& name) {
  Ref<VarArray> array = value.AsArray();
  if (!array)
    return nullptr;
  for (int32_t i = 0; i < array->GetValueCount(); ++i)
    if (array->GetName(i).EqualsNoCase(name))
      return &array->GetValue(i);
  return nullptr;
}

// Text content of an element: the markup characters escaped; in an envelope
// of 7-bit text, every character beyond it as a character reference.
void AppendEscaped(String& out, const String& text, bool ascii) {
  const char16_t* p = text.GetWChars();
  const int n = text.Length();
  for (int i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (c == u'&')
      out += u"&amp;";
    else if (c == u'<')
      out += u"&lt;";
    else if (c == u'>')
      out += u"&gt;";
    else if (ascii && c >= 0x80) {
      uint32_t code = c;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
        code = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[++i]) - 0xDC00);
      String ref;
      ref.Format(u"&#%d;", int(code));
      out += ref;
    } else
      out += c;
  }
}

}  // namespace

void SetSOAPError(const String& reason) { DT_SET_ERROR(DT_ERR_SOAP, {u"reason", reason}); }

String SOAPEffectiveEncoding(const String& requested) {
  if (requested.EqualsNoCase(u"ASCII") || requested.EqualsNoCase(u"UTF-16"))
    return requested;
  return u"us-ascii";
}

// --- Envelopes ---------------------------------------------------------------------------------

bool SOAPModel::EncodeValue(const String& name, const String& typeName, const Var& value, const String& parentPath,
                            bool ascii, String& out) {
  const String path = parentPath.IsEmpty() ? name : parentPath + u"." + name;
  // A copy: encoding members may add records to the map.
  const SOAPType type = m_types[typeName];
  out += u"<" + name + u">";
  if (type.kind == SOAPKindStruct) {
    for (const auto& member : type.elements) {
      const Var* element = ElementNoCase(value, member.first);
      if (!element) {
        SetSOAPError(u"Missing required parameter: " + path);
        return false;
      }
      if (!EncodeValue(member.first, member.second, *element, path, ascii, out))
        return false;
    }
  } else if (type.kind == SOAPKindArray) {
    Ref<VarArray> array = value.AsArray();
    const String itemName = LocalName(type.itemType);
    for (int32_t i = 0; array && i < array->GetValueCount(); ++i)
      if (!EncodeValue(itemName, type.itemType, array->GetValue(i), path, ascii, out))
        return false;
  } else if (IsDateType(typeName)) {
    Var date = value;
    date.Coerce(VarTypeDateTime);
    if (!Status::IsOK() || date.GetType() != VarTypeDateTime || date.GetDateTime() == DateTime::Invalid) {
      Status::ClearError(true);
      SetSOAPError(u"Bad parameter format for " + path + u", expected Date");
      return false;
    }
    out += FormatXsdDateTime(DateTime(date.GetDateTime()), false);
  } else if (type.kind == SOAPKindSimple) {
    if (value.GetType() != VarTypeUninit) {
      // Values of the untyped kind may carry markup; all others are text.
      if (type.category == u"xml")
        out += value.GetStringW();
      else
        AppendEscaped(out, value.GetStringW(), ascii);
    } else if (type.category == u"int") {
      out += u"0";
    }
  }
  out += u"</" + name + u">";
  return true;
}

bool SOAPModel::WriteEnvelope(const String& service, const String& methodName, const Var& args,
                              const String& encoding, String& out) {
  const SOAPMethod method = Method(service, methodName);
  Ref<VarArray> array = args.AsArray();
  const int32_t count = array ? array->GetValueCount() : 0;
  if (int32_t(method.params.size()) != count) {
    SetSOAPError(u"Incorrect number of arguments");
    return false;
  }
  const bool ascii = !encoding.EqualsNoCase(u"UTF-16");
  Node* root = m_document ? m_document->GetRoot() : nullptr;
  out = u"<?xml version=\"1.0\" encoding=\"" + encoding + u"\" ?>";
  out += u"<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         u"xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">";
  out += u"<soap:Body><" + methodName + u" xmlns=\"" +
         (root ? root->GetString(String(u"targetNamespace"), String()) : String()) + u"\">";
  for (int32_t i = 0; i < count; ++i)
    if (!EncodeValue(method.params[size_t(i)].name, method.params[size_t(i)].type, array->GetValue(i), String(),
                     ascii, out))
      return false;
  out += u"</" + methodName + u"></soap:Body></soap:Envelope>";
  return true;
}

// --- Responses ----------------------------------------------------------------------------------

// What one response's decoding keeps: the elements an href chain passes
// through, and each type name's record and script type, looked up once (type
// names are keys or fields of the model's maps, so their addresses hold while
// a response is decoded).
struct SOAPModel::DecodeContext {
  struct Resolved {
    const SOAPType* type;
    String script;  // for simple and unknown kinds
  };
  std::vector<Node*> hrefs;
  std::unordered_map<const String*, Resolved> types;
};

bool SOAPModel::DecodeValue(Node* element, const String& typeName, Var& out, int depth, DecodeContext& context) {
  if (depth > kMaxDecodeDepth) {
    SetSOAPError(u"SOAP response nested too deeply");
    return false;
  }
  auto resolved = context.types.find(&typeName);
  if (resolved == context.types.end()) {
    // Map nodes stay where they are while others are added.
    const SOAPType& record = m_types[typeName];
    resolved = context.types
                   .emplace(&typeName, DecodeContext::Resolved{&record, record.kind == SOAPKindSimple
                                                                           ? record.category
                                                                           : SimpleScriptType(LocalName(typeName))})
                   .first;
  }
  const SOAPType& type = *resolved->second.type;
  static const String kHref(u"href");
  const String href = element->GetString(kHref, String());
  if (!href.IsEmpty()) {
    const String id = href.Mid(1);
    int colon = -1;
    int32_t ns = -1;
    if (typeName.FindChar(u':', 0, &colon) && m_document) {
      ns = m_response->GetNamespaceIndex(m_document->GetNamespaceUri(typeName.Left(colon)));
      if (ns == -1)
        ns = -3;  // a namespace the response never declares: nothing matches
    }
    const String local = LocalName(typeName);
    std::vector<Ref<Node>> found;
    Var wanted;
    wanted.SetStringW(id);
    if (ns != -3)
      m_response->GetRoot()->SelectByAttribute(&local, u"id", wanted, found, -1, ns);
    if (found.empty()) {
      SetSOAPError(u"unresolved href");
      return false;
    }
    Node* target = found[0].Get();
    for (Node* seen : context.hrefs)
      if (seen == target) {
        SetSOAPError(u"cyclic href");
        return false;
      }
    context.hrefs.push_back(target);
    const bool ok = DecodeValue(target, typeName, out, depth + 1, context);
    context.hrefs.pop_back();
    return ok;
  }
  if (type.kind == SOAPKindStruct) {
    out.Clear();
    out.Coerce(VarTypeJSObj);
    for (const auto& member : type.elements) {
      // The first descendant of the member's name, in document order (the
      // element itself is left out: a member named like its structure would
      // find the structure again).
      Node* found = FirstDescendantNamed(element, member.first);
      if (!found)
        continue;
      Var value;
      if (!DecodeValue(found, member.second, value, depth + 1, context))
        return false;
      out[member.first.GetWChars()].Swap(value);
    }
    return true;
  }
  if (type.kind == SOAPKindArray) {
    out.Clear();
    Ref<VarArray> array = out.GetArray();
    int32_t index = 0;
    for (Node* c = element->FirstChild(); c; c = c->NextSibling()) {
      // Indexes are new names: appended without a search.
      Var& value = array->Append(IndexName(index++));
      if (!DecodeValue(c, type.itemType, value, depth + 1, context))
        return false;
    }
    return true;
  }
  const String& script = resolved->second.script;
  out.SetStringW(element->GetText());
  if (script == u"int")
    out.Coerce(VarTypeInt32);
  else if (script == u"float")
    out.Coerce(VarTypeDouble);
  else if (script == u"bool")
    out.Coerce(VarTypeBool);
  else if (script == u"date")
    out.SetDateTime(ParseXsdDateTime(element->GetText()).GetSeconds());
  Status::ClearError(true);
  return true;
}

bool SOAPModel::DocumentFits(const char16_t* what, size_t count) {
  if (count <= kMaxDocument)
    return true;
  String reason;
  reason.Format(u"the %s of %s bytes is larger than %d bytes", what, String(std::to_string(count).c_str()).GetWChars(),
                int(kMaxDocument));
  SetSOAPError(reason);
  return false;
}

bool SOAPModel::DecodeResponse(const String& service, const String& methodName, int32_t httpCode,
                               const String& codeText, const std::string& body, Var& result) {
  result.Clear();
  if (httpCode != 200) {
    String reason;
    reason.Format(u"Unexpected response from server, %s", codeText.GetWChars());
    SetSOAPError(reason);
    return false;
  }
  if (!DocumentFits(u"response", body.size()))
    return false;
  Ref<Document> response = Document::Create();
  if (!response->ParseBytes(body.data(), body.size())) {
    const String error = Status::GetErrorText();
    Status::ClearError(true);
    SetSOAPError(u"Unable to parse SOAP response:\n" + error + u"\n\nResponse below:\n\n" +
                 WireBytesToText(body.data(), body.size()));
    return false;
  }
  Node* root = response->GetRoot();
  const int32_t envelope = response->GetNamespaceIndex(kSoapEnvelopeNs);
  static const String kFault(u"fault");
  Node* fault = root && envelope != -1 ? FirstNamedIn(root, kFault, envelope) : nullptr;
  if (fault) {
    Ref<Node> text = fault->FindFirst(u"faultstring");
    SetSOAPError(u"SOAP Fault: " + (text ? text->GetText() : String()));
    return false;
  }
  const SOAPMethod method = Method(service, methodName);
  Node* body0 = root ? root->FirstChild() : nullptr;
  Node* wrapper = body0 ? body0->FirstChild() : nullptr;
  Node* element = wrapper ? wrapper->FirstChild() : nullptr;
  if (!element) {
    // An operation without output has nothing to decode.
    if (!method.hasOutput && wrapper)
      return true;
    SetSOAPError(u"SOAP response has no result element");
    return false;
  }
  m_response = response;
  DecodeContext context;
  const bool ok = DecodeValue(element, method.result.type, result, 0, context);
  m_response = nullptr;
  if (!ok)
    result.Clear();
  return ok;
}
