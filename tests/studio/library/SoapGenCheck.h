// The check of generated SOAP modules shared by the tests and the fuzz
// target: every module compiles with the script engine (it is never run),
// and every name of the model that is no identifier name occurs in the text
// only inside string literals and comments.
#pragma once

#include "comm/DT_Sock_SOAPClient.h"
#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptModule.h"
#include "studio/script/AP_FunctionScan.h"
#include "studio/library/AP_SoapGen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soapcheck {

// A model made from bytes: services, operations, parameters and types whose
// names all start with "Q" followed by characters that scripts treat
// specially. The generator's own text holds no "Q", so every "Q" of a module
// comes from the model.
class ModelBuilder {
public:
  // Keeps the pointer without copying, so the bytes must outlive the builder.
  ModelBuilder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // Spends the bytes in the order of the code: type names, then each type's contents, then
  // services with their operations. Inserting or removing a draw shifts the meaning of the bytes
  // after it, so a stored input would then give another model.
  void Build(SOAPModel& model) {
    std::vector<String> types;
    static const char16_t* const kSimple[] = {u"int", u"float", u"bool", u"date", u"string", u""};
    // At least one type, at most five, so the later "% types.size()" never divides by zero.
    const int typeCount = 1 + Byte() % 5;
    for (int i = 0; i < typeCount; ++i)
      types.push_back(Name());
    // Every type name is drawn before any type is filled in, so a struct member or array item can
    // refer to a later type or to its own, which gives recursive types.
    for (const String& name : types) {
      SOAPType& type = model.Type(name);
      type.name = name;
      // A kind that none of the branches below matches gets no category, members or item type
      // here.
      type.kind = Byte() % 4;
      if (type.kind == SOAPKindStruct) {
        type.category = Name();
        const int members = Byte() % 4;
        for (int m = 0; m < members; ++m)
          type.elements.emplace_back(Name(), types[Byte() % types.size()]);
      } else if (type.kind == SOAPKindArray) {
        type.category = u"Array";
        type.itemType = types[Byte() % types.size()];
      } else if (type.kind == SOAPKindSimple) {
        // The last entry is empty, so a simple type without a category occurs too.
        type.category = kSimple[Byte() % 6];
      }
    }
    const int services = 1 + Byte() % 3;
    for (int s = 0; s < services; ++s) {
      const String name = Name();
      SOAPService& service = model.Service(name);
      service.name = name;
      service.location = Name();
      service.documentation = Byte() % 2 ? Name() : String();
      // May be 0, which gives a service without operations.
      const int methods = Byte() % 5;
      for (int m = 0; m < methods; ++m) {
        const String methodName = Name();
        // A name drawn twice finds the entry already there: the texts and result type are
        // overwritten, while the parameters below are added to the earlier ones.
        SOAPMethod& method = service.methods[methodName];
        method.name = methodName;
        method.soapAction = Byte() % 2 ? Name() : String();
        method.documentation = Byte() % 2 ? Name() : String();
        method.result.type = types[Byte() % types.size()];
        const int params = Byte() % 5;
        for (int p = 0; p < params; ++p)
          method.params.push_back({Name(), types[Byte() % types.size()], String()});
      }
    }
  }

private:
  // Gives 0 once the bytes run out, so input of any length, even none, builds a complete model.
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  String Name() {
    static const char16_t* const kPieces[] = {
        u"a", u"Z", u"_", u"0", u"9", u" ", u"-", u".", u":", u"\"", u"\\", u"/", u"*", u"*/", u"/*", u"?", u"<",
        u">", u"|", u"(", u")", u"[", u"]", u"{", u"}", u";", u",", u"'", u"=", u"+", u"!", u"\n", u"\r", u"\t",
        u"`", u"\u2028", u"\u00e9", u"//", u"delete", u"callback", u"args", u"invokeMethod", u"this", u"\"); x(\""};
    String name(u"Q");
    const int pieces = Byte() % 8;
    for (int i = 0; i < pieces; ++i)
      name += kPieces[Byte() % (sizeof kPieces / sizeof kPieces[0])];
    return name;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Lets names compare equal when they differ only in underscores put in front, as "_Qa" and "Qa"
// do. A text of underscores alone becomes empty.
inline String WithoutLeadingUnderscores(const String& s) {
  int i = 0;
  while (i < s.Length() && s.GetAt(i) == u'_')
    ++i;
  return s.Mid(i);
}

// Empty when the module text passes; else what is wrong. names: the texts of
// the model ("Q..." names).
inline std::string CheckModule(const String& text, const std::vector<String>& names) {
  std::vector<String> allowed;
  for (const String& n : names)
    allowed.push_back(WithoutLeadingUnderscores(MakeScriptIdentifier(n)));
  // One flag for each character of the text, set where a token allowed to hold a name covers it.
  std::vector<bool> covered(size_t(text.Length()) + 1, false);
  FunctionScanTokenizer tokens(text.GetWChars());
  for (ScanToken t = tokens.Next(); t.kind != ScanTokenKind::End; t = tokens.Next()) {
    // The token points into the text's own buffer, so the difference is its offset there.
    const int32_t start = int32_t(t.first - text.GetWChars());
    if (t.kind == ScanTokenKind::Identifier) {
      const String word(t.first, t.length);
      if (word.FindChar(u'Q')) {
        bool known = false;
        for (const String& a : allowed)
          known = known || a == WithoutLeadingUnderscores(word);
        if (!known)
          return "an identifier that no name gives: " + std::string(word.ToUtf8().GetChars());
      }
    }
    // Identifiers reaching this point have passed the check above. Other kinds of token stay
    // unmarked, so a "Q" in them is reported below.
    if (t.kind == ScanTokenKind::String || t.kind == ScanTokenKind::Comment || t.kind == ScanTokenKind::Identifier)
      for (int32_t i = 0; i < t.length; ++i)
        covered[size_t(start + i)] = true;
  }
  for (int i = 0; i < text.Length(); ++i)
    if (text.GetAt(i) == u'Q' && !covered[size_t(i)])
      return "a name's text stands in code at " + std::to_string(i);
  // Without a script engine the compilation is skipped and the name rules alone decide, so callers
  // start the engine first.
  if (ScriptEngine* engine = GetScriptEngine()) {
    Ref<Module> module = DT_NEW Module();
    module->AttachToEngine(engine);
    module->SetSource(text, u"soapcheck");
    // Drops an error left from earlier work, which would otherwise be reported as this module's.
    Status::ClearError(true);
    const bool compiled = module->Compile();
    // Read before the error is cleared again.
    const std::string error = Status::GetErrorText().ToUtf8().GetChars();
    Status::ClearError(true);
    if (!compiled)
      return "does not compile: " + error;
  }
  return std::string();
}

// Generates the modules of every operation and checks each.
inline std::string CheckGenerated(SOAPClient& client, const String& url, const String& clientName) {
  std::vector<SoapMethodChoice> methods;
  std::vector<String> services;
  client.GetServiceNames(services);
  for (const String& s : services) {
    std::vector<String> names;
    client.GetMethodNames(s, names);
    for (const String& m : names)
      methods.push_back({s, m, true});
  }
  // Names from which identifiers may be formed. Type keys, documentation, actions and locations
  // are left out, so an identifier that only one of those could give is reported.
  std::vector<String> texts;
  for (auto& [name, service] : client.Model().Services()) {
    texts.push_back(name);
    for (auto& [methodName, method] : service.methods) {
      texts.push_back(methodName);
      for (const SOAPParam& p : method.params)
        texts.push_back(p.name);
    }
  }
  for (auto& [name, type] : client.Model().Types()) {
    texts.push_back(type.category);
    for (const auto& element : type.elements)
      texts.push_back(element.first);
  }
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  GenerateSoapModules(client, methods, url, clientName, target.Get());
  // Stops at the first module that fails and returns its whole text with the problem.
  for (Node* c = target->FirstChild(); c; c = c->NextSibling()) {
    const std::string problem = CheckModule(c->GetText(), texts);
    if (!problem.empty())
      return problem + "\n" + c->GetText().ToUtf8().GetChars();
  }
  return std::string();
}

}  // namespace soapcheck
