// The SOAP client's script modules (see the header).
#include "studio/library/AP_SoapGen.h"

#include "comm/DT_Sock_SOAPClient.h"
#include "repository/DT_Node.h"
#include "studio/dialogs/AP_Common.h"
#include "values/DT_DateTime.h"

#include <string>
#include <utility>

namespace {

// Every generated line ends in CR LF, whatever the platform.
const char16_t kEol[] = u"\r\n";
const char16_t kBanner[] = u" * Morvane SOAPClient machine generated ScriptModule";

String LongRule() {
  String rule(u'/');
  return rule + String().Fill(u'*', 80);
}

// Opens a block comment as LongRule does, with 40 stars, and needs the same closing line.
String ShortRule() {
  String rule(u'/');
  return rule + String().Fill(u'*', 40);
}

// Module texts grow line by line in a buffer that grows geometrically.
using TextBuffer = std::u16string;

// The text is appended by its stated length, then the line end; an empty string gives a blank
// line.
void Line(TextBuffer& text, const String& line) {
  text.append(line.GetWChars(), size_t(line.Length()));
  text += kEol;
}

String ToText(const TextBuffer& text) { return String(text.data(), int(text.size())); }

// Service, type and parameter names are matched without regard to case throughout this code, so
// "Order" and "order" count as one.
bool ContainsNoCase(const std::vector<String>& list, const String& name) {
  for (const String& s : list)
    if (s.EqualsNoCase(name))
      return true;
  return false;
}

// U+2028 and U+2029 are included because JavaScript treats them as line ends too, so they would
// end a line comment early.
bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029; }

// Text for a block comment: a "*/" inside cannot end it.
String BlockCommentText(const String& text) {
  String out = text;
  out.ReplaceAll(u"*/", u"* /");
  return out;
}

// Text for a line comment: one line, and no "*/" either.
String LineCommentText(const String& text) {
  String out = BlockCommentText(text);
  char16_t* units = out.GetWriteBuffer(out.Length());
  for (int i = 0; i < out.Length(); ++i)
    if (IsLineBreak(units[i]))
      units[i] = u' ';
  out.SetWrittenLength(out.Length());
  return out;
}

// ASCII is decided by explicit ranges and everything above it by CharIsAlpha. Surrogate units are
// refused, since half a character cannot be judged alone.
bool IsIdentifierStart(char16_t c) {
  if (c < 0x80)
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
  return (c < 0xD800 || c > 0xDFFF) && CharIsAlpha(c);
}

bool IsIdentifierPart(char16_t c) { return IsIdentifierStart(c) || (c >= u'0' && c <= u'9'); }

// The comparison respects case, as the script language does: "class" is reserved, "Class" is not.
bool IsReservedWord(const String& name) {
  static const char16_t* const kWords[] = {
      u"await",      u"break",     u"case",       u"catch",   u"class",    u"const",   u"continue", u"debugger",
      u"default",    u"delete",    u"do",         u"else",    u"enum",     u"export",  u"extends",  u"false",
      u"finally",    u"for",       u"function",   u"if",      u"implements", u"import", u"in",      u"instanceof",
      u"interface",  u"let",       u"new",        u"null",    u"package",  u"private", u"protected", u"public",
      u"return",     u"static",    u"super",      u"switch",  u"this",     u"throw",   u"true",     u"try",
      u"typeof",     u"var",       u"void",       u"while",   u"with",     u"yield"};
  for (const char16_t* word : kWords)
    if (name == word)
      return true;
  return false;
}

// Whether the name may follow "this." (reserved words may).
bool IsIdentifierName(const String& name) {
  if (name.IsEmpty() || !IsIdentifierStart(name.GetAt(0)))
    return false;
  for (int i = 1; i < name.Length(); ++i)
    if (!IsIdentifierPart(name.GetAt(i)))
      return false;
  return true;
}

// The script name of a type of the model: its own name as the model reports
// it (a structure's local name, "Array", or the simple type's name).
String TypeName(SOAPClient& model, const String& type) {
  // The name is taken from `category`; the same field also selects the default value in
  // WriteTypes.
  SOAPType info;
  model.GetTypeInfo(type, info);
  return info.category;
}

// "(name)" of a parameter or "Array of item" for an array type.
String TypeComment(SOAPClient& model, const String& type) {
  SOAPType info;
  model.GetTypeInfo(type, info);
  if (info.kind == SOAPKindArray)
    return u"Array of " + LineCommentText(TypeName(model, info.itemType));
  return LineCommentText(info.category);
}

// Looks at the parameters' original names as well as at the further list, so a new name clashes
// with neither.
bool NameTaken(const std::vector<SOAPParam>& params, const std::vector<String>& more, const String& name) {
  for (const SOAPParam& p : params)
    if (p.name.EqualsNoCase(name))
      return true;
  return ContainsNoCase(more, name);
}

// Underscores are put in front until the name is free: with a parameter "Callback", "callback"
// becomes "_callback". The loop ends because the lists are finite and the name grows each time.
String UniqueName(const std::vector<SOAPParam>& params, const std::vector<String>& more, const String& name) {
  String out = name;
  while (NameTaken(params, more, out))
    out = u"_" + out;
  return out;
}

// Whether constructing the structure type would construct the target again:
// some chain of structure members from it leads back to the target.
bool LeadsBackTo(SOAPClient& model, const String& from, const String& target) {
  // The search uses a list of its own instead of recursion, and `seen` stops it from circling
  // through types that refer to each other. With A holding a B and B holding an A, starting from B
  // for target A visits B, then meets A and returns true. A structure that holds itself matches at
  // the first step.
  std::vector<String> seen, pending{from};
  while (!pending.empty()) {
    const String name = pending.back();
    pending.pop_back();
    if (name.EqualsNoCase(target))
      return true;
    if (ContainsNoCase(seen, name))
      continue;
    seen.push_back(name);
    SOAPType info;
    model.GetTypeInfo(name, info);
    // Array members are not followed: WriteTypes starts them as an empty array, which constructs
    // no item.
    if (info.kind == SOAPKindStruct)
      for (const auto& element : info.elements)
        pending.push_back(element.second);
  }
  return false;
}

void WriteDescriptionHeader(const String& wsdlUrl, TextBuffer& text) {
  Line(text, LongRule());
  Line(text, kBanner);
  Line(text, u" *");
  Line(text, u" *         WSDL: " + BlockCommentText(wsdlUrl));
  Line(text, u" *  Create Date: " + DateTime::Now().ToLocaleString());
}

}  // namespace

bool IsScriptIdentifier(const String& name) { return IsIdentifierName(name) && !IsReservedWord(name); }

// A valid name is returned unchanged. Otherwise the characters that cannot stand in an identifier
// become "_", and an underscore goes in front if the result is empty, starts with a digit or is a
// reserved word: "class" ends as "_class". Different names can end up the same, so uniqueness is
// left to the callers.
String MakeScriptIdentifier(const String& name) {
  if (IsScriptIdentifier(name))
    return name;
  String out = MakeSafeIdentifier(name);
  char16_t* units = out.GetWriteBuffer(out.Length());
  for (int i = 0; i < out.Length(); ++i)
    if (!IsIdentifierPart(units[i]))
      units[i] = u'_';
  out.SetWrittenLength(out.Length());
  if (out.IsEmpty() || !IsIdentifierStart(out.GetAt(0)) || IsReservedWord(out))
    out = u"_" + out;
  return out;
}

// Returns the text with its surrounding quotes, ready to be placed in the script. The text a"b is
// written as "a\"b".
String ScriptStringLiteral(const String& text) {
  String out(u'"');
  for (int i = 0; i < text.Length(); ++i) {
    const char16_t c = text.GetAt(i);
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\r': out += u"\\r"; break;
      case u'\n': out += u"\\n"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (c < 0x20 || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF)) {
          String escape;
          escape.Format(u"\\u%04x", unsigned(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += u'"';
  return out;
}

// Returns script source, not a value. A type outside the four tested names starts as an empty
// string.
String SoapDefaultValue(const String& simpleType) {
  if (simpleType.EqualsNoCase(u"int"))
    return u"0";
  if (simpleType.EqualsNoCase(u"float"))
    return u"0.0";
  if (simpleType.EqualsNoCase(u"bool"))
    return u"false";
  if (simpleType.EqualsNoCase(u"date"))
    return u"new Date()";
  return u"\"\"";
}

String MakeUniqueSoapName(const std::vector<SOAPParam>& params, const String& name) {
  return UniqueName(params, {}, name);
}

String SoapArgumentName(const std::vector<SOAPParam>& params, const SOAPParam& param) {
  String name = param.name;
  // The wrapper's body calls these two functions, and a parameter of the same name would hide
  // them. Such a parameter is renamed with an underscore, "invokeMethod" to "_invokeMethod", and
  // with more if that is taken.
  if (name.EqualsNoCase(u"invokeMethod") || name.EqualsNoCase(u"invokeMethodAsync"))
    return MakeUniqueSoapName(params, u"_" + name);
  if (!IsScriptIdentifier(name))
    return MakeUniqueSoapName(params, MakeScriptIdentifier(name));
  return name;
}

void CollectSoapTypes(SOAPClient& model, std::vector<String>& types, const String& type) {
  // A worklist in the order of first use, so that a long chain of types
  // cannot exhaust the stack.
  std::vector<String> pending{type};
  while (!pending.empty()) {
    const String name = pending.back();
    pending.pop_back();
    // `types` is both the result and the record of what was visited. This ends cycles between
    // types, and lets GenerateSoapModules pass the same list again and again to gather the types
    // of all ticked operations once.
    if (ContainsNoCase(types, name))
      continue;
    types.push_back(name);
    SOAPType info;
    model.GetTypeInfo(name, info);
    if (info.kind == SOAPKindStruct) {
      // Members are pushed in reverse because the list is taken from its end: for members of types
      // X and Y, Y goes in first and X comes out first.
      for (auto e = info.elements.rbegin(); e != info.elements.rend(); ++e)
        pending.push_back(e->second);
    } else if (info.kind == SOAPKindArray) {
      pending.push_back(info.itemType);
    }
  }
}

void WriteTypes(SOAPClient& model, const std::vector<String>& types, const String& wsdlUrl, TextBuffer& text) {
  WriteDescriptionHeader(wsdlUrl, text);
  Line(text, u" */");
  Line(text, String());
  // Every ticked operation contributes at least its result type, so the list is empty just when
  // nothing is ticked. The module then holds the header alone, without the event handlers.
  if (types.empty())
    return;
  Line(text, ShortRule());
  Line(text, u" * Types");
  Line(text, u" */");
  Line(text, String());
  for (const String& name : types) {
    SOAPType info;
    model.GetTypeInfo(name, info);
    // The list also holds simple and array types; they need no constructor function of their own.
    if (info.kind != SOAPKindStruct)
      continue;
    Line(text, u"function " + MakeScriptIdentifier(info.category) + u"()");
    Line(text, u"{");
    for (const auto& [member, memberType] : info.elements) {
      // After "this." reserved words are allowed, so the looser IsIdentifierName is enough. Other
      // names use brackets: "a-b" becomes this["a-b"], keeping the description's spelling.
      String line = IsIdentifierName(member) ? u"\tthis." + member : u"\tthis[" + ScriptStringLiteral(member) + u"]";
      // The member's type decides its start value: a structure is constructed, an array starts as
      // [] with its item type noted in a line comment, and an int member "count" gives "this.count
      // = 0;".
      SOAPType element;
      model.GetTypeInfo(memberType, element);
      // A member that would construct its own structure again starts empty
      // (constructing it would never end).
      if (element.kind == SOAPKindStruct && LeadsBackTo(model, memberType, name))
        line += u" = null;";
      else if (element.kind == SOAPKindStruct)
        line += u" = new " + MakeScriptIdentifier(element.category) + u"();";
      else if (element.kind == SOAPKindArray)
        line += u" = []; // Array of " + LineCommentText(TypeName(model, element.itemType));
      else
        line += u" = " + SoapDefaultValue(element.category) + u";";
      Line(text, line);
    }
    Line(text, u"}");
    Line(text, String());
  }
  // These handlers are the other half of the asynchronous branch in WriteWrapper, which passes
  // [callback, callbackArg] as `data`. The callback thus receives (result, null, argument) on
  // success and (null, errorText, argument) on failure. The order must stay the same in both
  // places.
  Line(text, ShortRule());
  Line(text, u" * Event handler for invokeMethodAsync");
  Line(text, u" */");
  Line(text, u"function onMethodComplete(service, method, result, data)");
  Line(text, u"{");
  Line(text, u"\tdata[0](result,null,data[1]);");
  Line(text, u"}");
  Line(text, u"function onMethodError(service, method, errorText, data)");
  Line(text, u"{");
  Line(text, u"\tdata[0](null,errorText,data[1]);");
  Line(text, u"}");
}

void WriteBanner(SOAPClient& model, const String& service, const String& wsdlUrl, TextBuffer& text) {
  WriteDescriptionHeader(wsdlUrl, text);
  Line(text, u" *");
  Line(text, u" *      Service: " + BlockCommentText(service));
  Line(text, u" *         Port: " + BlockCommentText(model.GetServiceLocation(service)));
  const String documentation = model.GetServiceDocumentation(service);
  if (!documentation.IsEmpty()) {
    Line(text, u" *");
    Line(text, u" * " + BlockCommentText(documentation));
    Line(text, u" *");
  }
  Line(text, u" */");
  Line(text, String());
}

void WriteWrapper(SOAPClient& model, const String& service, const String& method, TextBuffer& text) {
  std::vector<SOAPParam> params;
  SOAPParam result;
  model.GetMethodInfo(service, method, params, result);
  std::vector<String> args;
  // args[i] is the script name of params[i]; the lines below rely on both having the same order
  // and length.
  for (const SOAPParam& p : params)
    args.push_back(SoapArgumentName(params, p));
  // The wrapper's own three names must avoid the parameters' original names and their script
  // names, or an argument would be hidden by one of them.
  const String callback = UniqueName(params, args, u"callback");
  const String callbackArg = UniqueName(params, args, u"callbackArg");
  const String array = UniqueName(params, args, u"args");

  Line(text, ShortRule());
  Line(text, u" * Method:      " + BlockCommentText(method));
  const String action = model.GetMethodSOAPAction(service, method);
  if (!action.IsEmpty())
    Line(text, u" * SOAP Action: " + BlockCommentText(action));
  const String documentation = model.GetMethodDocumentation(service, method);
  if (!documentation.IsEmpty())
    Line(text, u" * Description: " + BlockCommentText(documentation));
  Line(text, u" *");
  Line(text, u" * Arguments:");
  Line(text, u" *");
  for (size_t i = 0; i < params.size(); ++i)
    Line(text, u" *   " + args[i] + u" (" + TypeComment(model, params[i].type) + u")");
  Line(text, u" *   " + callback + u" (optional) Callback function to make call asynchronous");
  Line(text, u" *   " + callbackArg + u" (optional) User defined callback argument if callback specified");
  Line(text, u" *");
  Line(text, u" * Returns:");
  Line(text, u" *");
  Line(text, u" *   " + TypeComment(model, result.type));
  Line(text, u" */");

  // Two forms of the argument list are built. In `signature` a comma follows each name because the
  // callback names always come after; in `list` commas stand between names. Arguments a and b give
  // "function Add(a, b, callback, callbackArg)" and "var args = [a,b];".
  String signature, list;
  for (const String& a : args) {
    signature += a + u", ";
    list += (list.IsEmpty() ? String() : String(u",")) + a;
  }
  Line(text, u"function " + MakeScriptIdentifier(method) + u"(" + signature + callback + u", " + callbackArg + u")");
  Line(text, u"{");
  Line(text, u"\tvar " + array + u" = [" + list + u"];");
  Line(text, String());
  Line(text, String());
  // Service and method are passed as string literals in their original spelling, since the
  // function's name may have been altered to make it a valid identifier.
  const String names = ScriptStringLiteral(service) + u", " + ScriptStringLiteral(method) + u", " + array;
  // Whether a callback was given is decided when the script runs. The asynchronous branch returns
  // nothing; its result arrives through the handlers in the types module.
  Line(text, u"\tif (" + callback + u")");
  Line(text, u"\t\tinvokeMethodAsync(" + names + u", [" + callback + u", " + callbackArg + u"]);");
  Line(text, u"\telse");
  Line(text, u"\t\treturn invokeMethod(" + names + u");");
  Line(text, u"}");
  Line(text, String());
}

// A null target or no match gives null. The prefix is compared with case, unlike the service
// names.
Node* FindModuleByPrefix(Node* target, const String& prefix) {
  for (Node* c = target ? target->FirstChild() : nullptr; c; c = c->NextSibling())
    if (c->GetName() == u"app-ScriptModule" && c->GetString(u"Prefix", String()) == prefix)
      return c;
  return nullptr;
}

void GenerateSoapModules(SOAPClient& model, const std::vector<SoapMethodChoice>& methods, const String& wsdlUrl,
                         const String& clientName, Node* target) {
  // Everything under the target goes first, including an earlier attachment, so whatever else
  // belongs there must be inserted after this call.
  target->RemoveAllChildren();
  std::vector<String> services, types;
  for (const SoapMethodChoice& m : methods) {
    if (!m.ticked)
      continue;
    // Services are kept in the order of their first ticked operation; one without a ticked
    // operation gets no module.
    if (!ContainsNoCase(services, m.service))
      services.push_back(m.service);
    std::vector<SOAPParam> params;
    SOAPParam result;
    model.GetMethodInfo(m.service, m.method, params, result);
    CollectSoapTypes(model, types, result.type);
    for (const SOAPParam& p : params)
      CollectSoapTypes(model, types, p.type);
  }
  Ref<Node> typesModule = Node::Create(u"app-ScriptModule");
  // A client named "Shop" gives "modShopTypes". This module is written even when no operation is
  // ticked.
  typesModule->SetString(u"Name", u"mod" + clientName + u"Types");
  TextBuffer text;
  WriteTypes(model, types, wsdlUrl, text);
  typesModule->SetText(ToText(text));
  (void)target->InsertChild(typesModule.Get(), nullptr, true);

  // The service modules' texts, set on their nodes once complete.
  std::vector<std::pair<Node*, TextBuffer>> texts;
  for (const String& service : services) {
    // Going through the operations again for each service keeps its wrappers together, even if the
    // list mixes services.
    for (const SoapMethodChoice& m : methods) {
      if (!m.ticked || !m.service.EqualsNoCase(service))
        continue;
      // The module is looked up by the name made safe, so services whose names reduce to the same
      // prefix share one module, and its banner names the first of them.
      const String prefix = MakeSafeIdentifier(service);
      Node* module = FindModuleByPrefix(target, prefix);
      if (!module) {
        Ref<Node> created = Node::Create(u"app-ScriptModule");
        created->SetString(u"Name", u"mod" + prefix);
        created->SetString(u"Prefix", prefix);
        module = created.Get();
        (void)target->InsertChild(module, nullptr, true);
        // The pair holds a plain pointer: `created` ends with this block, and from then on the
        // node depends on the target keeping it as a child.
        texts.emplace_back(module, TextBuffer());
        WriteBanner(model, service, wsdlUrl, texts.back().second);
      }
      // The buffer is searched by node each time instead of being held by reference, because
      // adding a module can move the buffers in memory.
      for (auto& [node, buffer] : texts)
        if (node == module)
          WriteWrapper(model, m.service, m.method, buffer);
    }
  }
  // Texts are converted and set once, after all wrappers are appended, so a node's text is not
  // copied again for every operation.
  for (const auto& [node, buffer] : texts)
    node->SetText(ToText(buffer));
}
