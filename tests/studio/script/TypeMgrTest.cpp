// The type manager over the runtime's type library (in its tree form) and the
// JavaScript library document: lookup scopes, qualified lookup by kind, the
// names of completion keywords, and the blank attributes a wizard leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "repository/DT_Document.h"
#include "repository/DT_HiveHeader.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_NewObjectWizard.h"
#include "studio/script/AP_TypeMgr.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, so callers notice it
// only through their own checks on the text.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string U(const String& text) { return text.ToUtf8().GetChars(); }

const std::string kJsTypes = MORVANE_TEST_DATA "/../studio/resources/jstypes.xml";
const std::string kTypeLib = MORVANE_TEST_DATA "/../resources/typelib.xml";

class TypeMgr : public testing::Test {
protected:
  // The order matters: the repository must be up before the type information and the optional
  // JavaScript document go into it, and InitTypeManager comes last so that it finds both. A fatal
  // failure here makes gtest skip the test body but still call TearDown.
  void SetUp() override {
    std::string error;
    auto tree = ReadHiveXml(ReadText(kTypeLib), "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    Repository::Init();
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    if (WithJavaScript()) {
      // The library document under the identity the studio's image gives it.
      std::string xml = ReadText(kJsTypes);
      // The match is exact, so the tag in the resource must carry no attributes. The check also
      // protects the replace below, which throws when given npos.
      size_t at = xml.find("<TypeInfo>");
      ASSERT_NE(at, std::string::npos);
      // 10 is the length of "<TypeInfo>"; only this first occurrence gains the GUID by which the
      // library is found.
      xml.replace(at, 10, "<TypeInfo GUID=\"" + U(String(kJavaScriptTypesGuid)) + "\">");
      ASSERT_TRUE(Repository::LoadXmlBytes(xml.data(), xml.size(), 7, nullptr, nullptr));
    }
    InitTypeManager();
  }
  // Takes things down in the reverse order of SetUp, with the repository last because the other
  // two were built over it.
  void TearDown() override {
    TermTypeManager();
    TermTypeInfo();
    Repository::Term();
  }
  // Read by SetUp, which gtest calls on the finished object, so a derived fixture's answer takes
  // effect.
  virtual bool WithJavaScript() const { return true; }
};

class TypeMgrWithoutJavaScript : public TypeMgr {
protected:
  bool WithJavaScript() const override { return false; }
};

TEST_F(TypeMgr, TheScopesAreTheRuntimeGlobalThenTheJavaScriptGlobal) {
  ASSERT_TRUE(GetJavaScriptRoot());
  // The scopes are the "global" namespaces inside the roots, not the roots themselves;
  // GetRootNamespace leads from such a scope back up to its root.
  const auto& scopes = GetTypeNamespaces();
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(U(scopes[0]->GetFullName()), "runtime-global");
  EXPECT_EQ(U(scopes[1]->GetFullName()), "js-global");
  EXPECT_EQ(U(scopes[1]->GetDescription()), "JavaScript 1.5 Definitions");
  EXPECT_EQ(GetRootNamespace(scopes[1].Get()).Get(), static_cast<TypeNamespace*>(GetJavaScriptRoot().Get()));
  EXPECT_EQ(GetRootNamespace(GetJavaScriptRoot().Get()).Get(),
            static_cast<TypeNamespace*>(GetJavaScriptRoot().Get())) << "a root is its own root";
  EXPECT_FALSE(GetRootNamespace(nullptr));

  Ref<TypeNamespace> js;
  ASSERT_TRUE(GetJavaScriptRoot()->FindMember(String(u"js")).CastTo(js));
  std::vector<std::string> order;
  for (int32_t i = 0; i < js->GetMemberCount(); ++i)
    order.push_back(U(js->GetMember(i)->GetName()));
  // The members are not sorted by name: String stands before Date, for example.
  EXPECT_EQ(order, (std::vector<std::string>{"global", "Array", "String", "Date", "Error", "Function", "Math",
                                             "Number", "Object", "RegExp"}));
}

TEST_F(TypeMgr, EveryJavaScriptTypeTheLibrariesNameResolves) {
  std::set<std::string> names;
  // The pattern is not tied to the start of an attribute name, so an attribute whose name merely
  // ends in Type counts too. Only letters may follow "js-", so a member name such as
  // js-global-parseInt is not collected.
  std::regex typeAttr("Type=\"(js-[A-Za-z]+)\"");
  for (const std::string& file : {kTypeLib, kJsTypes}) {
    std::string text = ReadText(file);
    for (std::sregex_iterator it(text.begin(), text.end(), typeAttr), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  // Without a known name in the set, a missing file or a pattern that matches nothing would let
  // the loop below pass with nothing checked.
  ASSERT_TRUE(names.count("js-String"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Ref<IdentifierTI> found = FindTypeIdentifier(nullptr, String::FromUtf8(name.c_str()), IdentifierInterface);
    ASSERT_TRUE(found);
    EXPECT_EQ(U(found->GetFullName()), name);
  }
}

TEST_F(TypeMgr, EveryJavaScriptMemberIsDescribed) {
  // Held in a std::function so that the lambda can call itself by name for nested namespaces.
  std::function<void(TypeNamespace*)> check = [&](TypeNamespace* scope) {
    for (int32_t i = 0; i < scope->GetMemberCount(); ++i) {
      Ref<IdentifierTI> member = scope->GetMember(i);
      SCOPED_TRACE(U(member->GetFullName()));
      EXPECT_FALSE(member->GetDescription().IsEmpty());
      Ref<TypeNamespace> inner;
      // The cast succeeds only for members that are namespaces themselves; the rest end the
      // descent.
      if (member.CastTo(inner))
        check(inner.Get());
    }
  };
  check(GetJavaScriptRoot().Get());
  Ref<MethodTI> parseInt;
  ASSERT_TRUE(FindTypeIdentifier(nullptr, String(u"js-global-parseInt"), 0).CastTo(parseInt));
  EXPECT_EQ(parseInt->GetArgCount(), 2);
  EXPECT_EQ(parseInt->GetRequiredArgCount(), 1);
  Ref<MethodTI> max;
  ASSERT_TRUE(FindTypeIdentifier(nullptr, String(u"js-Math-max"), 0).CastTo(max));
  EXPECT_TRUE(max->IsVariableArgs());
}

TEST_F(TypeMgr, LookupByKindAndOrder) {
  struct Case {
    const char16_t* name;
    // Zero accepts whatever kind the name has, while another value must fit: js-String-length is
    // found as a property but not as an interface. An unknown or empty name finds nothing.
    int32_t kind;
    const char* found;  // full name, or null for none
  } cases[] = {
      {u"js-global-parseInt", IdentifierMethod, "js-global-parseInt"},
      {u"js-global-parseInt", IdentifierProperty, nullptr},
      {u"js-String-length", IdentifierProperty, "js-String-length"},
      {u"js-String-length", IdentifierInterface, nullptr},
      {u"js-String", 0, "js-String"},
      {u"runtime-global", IdentifierInterface, "runtime-global"},
      {u"js-Nothing", 0, nullptr},
      {u"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U(String(c.name)));
    Ref<IdentifierTI> found = FindTypeIdentifier(nullptr, String(c.name), c.kind);
    // Both sides turn "not found" into the same text, so one comparison covers hits and misses
    // without touching a null reference.
    EXPECT_EQ(found ? U(found->GetFullName()) : std::string("(none)"), c.found ? c.found : "(none)");
  }
}

TEST_F(TypeMgr, TypeNamesComeDepthFirstFromEveryRoot) {
  std::vector<String> names;
  CollectTypeNames(names);
  // The first place of the name at or after `from`.
  auto at = [&](const char16_t* name, int from = 0) {
    for (size_t i = size_t(from); i < names.size(); ++i)
      if (names[i] == name)
        return int(i);
    return -1;
  };
  // These two checks come first because a missing name gives -1, which would satisfy the less-than
  // comparison after them.
  ASSERT_GE(at(u"runtime"), 0);
  ASSERT_GE(at(u"js"), 0);
  EXPECT_LT(at(u"runtime"), at(u"js")) << "the runtime's root first";
  int js = at(u"js");
  // The search starts at js because the runtime's root has a "global" of its own earlier in the
  // list. With js at 40, global must be at 41 and its first member, Infinity, at 42.
  EXPECT_EQ(at(u"global", js), js + 1) << "a namespace, then its members";
  EXPECT_EQ(at(u"Infinity", js), js + 2);
  EXPECT_LT(at(u"parseInt", js), at(u"Array", js)) << "the members of global before the next interface";
  EXPECT_GE(at(u"toFixed"), 0);
  int lengths = 0;
  for (const String& name : names)
    lengths += name == u"length";
  EXPECT_GE(lengths, 3) << "a name met in several places is kept each time";
}

TEST_F(TypeMgrWithoutJavaScript, OnlyTheRuntimeScopeIsLeft) {
  EXPECT_FALSE(GetJavaScriptRoot());
  ASSERT_EQ(GetTypeNamespaces().size(), 1u);
  EXPECT_EQ(U(GetTypeNamespaces()[0]->GetFullName()), "runtime-global");
  EXPECT_FALSE(FindTypeIdentifier(nullptr, String(u"js-String"), 0));
}

// Uses no fixture: it opens the built image directly and looks only for the GUID that SetUp
// otherwise writes into the document by hand.
TEST(TypeMgrImage, TheStudiosImageCarriesTheJavaScriptLibrary) {
  Ref<HiveHeader> hive(new HiveHeader());
  ASSERT_TRUE(hive->LoadFile(String(MRV_STUDIO_HIVE_FILE)));
  EXPECT_NE(hive->FindById(ParseNodeGuid(String(kJavaScriptTypesGuid))), kHiveNone);
}

// --- New-object wizards ------------------------------------------------------------

Ref<Node> MakeNode(const char16_t* xml) {
  Ref<Document> document = Document::Create();
  // An ASSERT cannot stand here, since it returns without a value and this function has a result.
  EXPECT_TRUE(document->ParseString(xml));
  return Ref<Node>(document->GetRoot());
}

std::vector<std::string> AttributeNames(Node* node) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < node->GetCount(); ++i)
    names.push_back(U(node->GetAt(i)->GetName()));
  return names;
}

bool WizardGoesOn(Ref<Node>&) { return true; }
// Changes the node before refusing, so that the caller can tell whether a cancelled wizard's
// changes are kept.
bool WizardCancels(Ref<Node>& node) {
  node->SetString(String(u"touched"), String(u" "));
  return false;
}

TEST(NewObjectWizard, TheTableAndTheBlankAttributes) {
  EXPECT_FALSE(HasNewObjectWizard(String(u"ui-Grid")));
  EXPECT_TRUE(HasNewObjectWizard(String(u"comm-SOAPClient")));
  EXPECT_FALSE(HasNewObjectWizard(String(u"sys-Timer")));
  // Four of the six values are blank: a holds only a space and a tab, and b, c and f are empty.
  // "0" and " x " have content. The neighbours b and c would show up a removal loop that skips the
  // attribute after a deleted one.
  const char16_t* xml = u"<sys-Timer a=\" \t\" b=\"\" c=\"\" d=\"0\" e=\" x \" f=\"\"/>";

  Ref<Node> plain = MakeNode(xml);
  EXPECT_TRUE(RunNewObjectWizard(plain)) << "a type without wizard goes on";
  EXPECT_EQ(AttributeNames(plain.Get()).size(), 6u) << "and keeps every attribute";

  Ref<Node> done = MakeNode(xml);
  EXPECT_TRUE(RunNewObjectWizardWith(done, WizardGoesOn));
  // Once the wizard agrees, the blank attributes go, and d and e stay in their order.
  EXPECT_EQ(AttributeNames(done.Get()), (std::vector<std::string>{"d", "e"}));

  Ref<Node> cancelled = MakeNode(xml);
  EXPECT_FALSE(RunNewObjectWizardWith(cancelled, WizardCancels));
  // The six original attributes plus "touched" make seven: after a cancel neither the blanks are
  // removed nor the wizard's change undone.
  EXPECT_EQ(AttributeNames(cancelled.Get()).size(), 7u) << "as the wizard left them";
}

}  // namespace
