// A script builds an XML document, searches it and writes it, through the
// registered members of the xml types in the runtime's own type library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/DT_Status.h"
#include "script/DT_ScriptEngine.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"
#include "HiveBuild.h"

namespace {

// Each test gets a freshly loaded type library, a new engine and the xml namespace bound as a
// global. The order in SetUp matters: the namespace lookup needs the type information, and binding
// the stub needs the engine's global object.
class ScriptXmlTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    std::ifstream file(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto root = ReadHiveXml(text.str(), "typelib", &error);
    ASSERT_TRUE(root) << error;
    ASSERT_TRUE(InitTypeInfoFromTree(root));
    ASSERT_TRUE(InitScriptEngine());
    GetScriptEngine()->SetNoBreakOnError(true);
    // The xml namespace as a global, with its constructors.
    Ref<IdentifierTI> ns = FindTypeInfo(nullptr, u"xml", IdentifierNamespace, true);
    ASSERT_TRUE(ns);
    // The fixture keeps its own reference to the stub, so the object outlives this function
    // whatever scripts do with the global.
    m_xml = DT_NEW NamespaceStub();
    m_xml->SetTypeNamespace(static_cast<TypeNamespace*>(ns.Get()));
    ASSERT_TRUE(m_xml->InitScript(GetScriptEngine()->GetGlobal(), nullptr, u"xml", InitNewObject | InitNamed));
  }
  void TearDown() override {
    // The stub is bound into the engine, so its reference is dropped while the engine still
    // exists. The rest is taken down in the reverse of the order in SetUp.
    m_xml.Release();
    TermScriptEngine();
    TermTypeInfo();
    TermEvents();
    Status::ClearError();
  }
  Var Eval(const std::string& text) {
    Var result;
    // EXPECT is used because ASSERT can't return from a function that yields a value. A failed
    // script therefore prints its text and the engine's error, and the caller goes on with
    // whatever result holds, normally an empty Var.
    EXPECT_TRUE(GetScriptEngine()->Evaluate(String::FromUtf8(text.c_str()), "xmltest", 1, &result))
        << text << ": " << GetScriptEngine()->GetErrorRecord()->description.ToUtf8().GetChars();
    return result;
  }
  Ref<NamespaceStub> m_xml;
};

}  // namespace

TEST_F(ScriptXmlTest, ScriptBuildsSearchesAndWritesADocument) {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/script_xml_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  std::string path = std::string(folder) + "/out.xml";
  // doc and extra are declared with var at the top level, so they remain globals that the later
  // Eval calls can use.
  Eval("var doc = new xml.Document();"
       "doc.text = '<library><book id=\"1\">Alpha</book><shelf><book id=\"2\">Beta</book></shelf></library>';"
       "var extra = new xml.Node();"
       "extra.name = 'book'; extra.text = 'Gamma'; extra.setAttribute('id', '3');"
       "doc.root.addChild(extra);");
  EXPECT_EQ(Eval("doc.root.name").GetStringW().ToUtf8().GetChars(), std::string("library"));
  // The search goes below the direct children: it finds book 1, book 2 inside the shelf and the
  // added book, making 3.
  EXPECT_EQ(Eval("doc.root.select('book').count").GetInt32(), 3);
  EXPECT_EQ(std::string(Eval("doc.root.findFirst('shelf').childHead.text").GetStringW().ToUtf8().GetChars()), "Beta");
  // getNode counts from 0, so index 2 is the third match, the node that was added last.
  EXPECT_EQ(std::string(Eval("doc.root.select('book').getNode(2).getAttribute('id')").GetStringW().ToUtf8().GetChars()),
            "3");
  // The same runtime node answers as the same script object.
  EXPECT_TRUE(Eval("doc.root === doc.root").GetBool());
  Eval("doc.saveFile('" + path + "')");
  std::ifstream written(path);
  std::stringstream content;
  content << written.rdbuf();
  EXPECT_NE(content.str().find("Gamma"), std::string::npos) << content.str();
  EXPECT_NE(content.str().find("<shelf>"), std::string::npos) << content.str();
  unlink(path.c_str());
  rmdir(folder);
}

// saveFile replaces the file a link names and keeps the link; a read-only
// file is refused with the system's access error and keeps its content.
TEST_F(ScriptXmlTest, SaveFileFollowsLinksAndRefusesReadOnlyFiles) {
  char folder[] = "/tmp/script_xml_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  std::string dir = folder;
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  std::ofstream(dir + "/real.xml") << "<old/>";
  ASSERT_EQ(chmod((dir + "/real.xml").c_str(), 0640), 0);
  // The target is relative, so it resolves against the folder of the link and not against the
  // working directory of the test.
  ASSERT_EQ(symlink("real.xml", (dir + "/link.xml").c_str()), 0);
  Eval("var doc = new xml.Document(); doc.text = '<fresh/>';");
  Eval("doc.saveFile('" + dir + "/link.xml')");
  struct stat st;
  // lstat describes the link itself and would show a regular file had the save replaced it. The
  // stat call below follows the link to the real file.
  ASSERT_EQ(lstat((dir + "/link.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(slurp(dir + "/real.xml").find("<fresh/>"), std::string::npos);
  ASSERT_EQ(stat((dir + "/real.xml").c_str(), &st), 0);
  // The mask 07777 drops the file type bits and leaves the permissions, which must still be the
  // 0640 set above although the content was replaced.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::ofstream(dir + "/locked.xml") << "<keep/>";
  ASSERT_EQ(chmod((dir + "/locked.xml").c_str(), 0444), 0);
  // The script catches the error itself, so Evaluate succeeds and the last expression hands back
  // the message. The fallback to e covers a thrown value that has no message property.
  std::string script = "var message = ''; try { doc.saveFile('" + dir + "/locked.xml'); } catch (e) { message = String(e.message || e); } message";
  std::string message = Eval(script).GetStringW().ToUtf8().GetChars();
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_EQ(slurp(dir + "/locked.xml"), "<keep/>");
  for (const char* name : {"/real.xml", "/link.xml", "/locked.xml"}) unlink((dir + name).c_str());
  // rmdir succeeds only on an empty folder, so once the three known files are unlinked, any
  // leftover from either save makes this fail.
  EXPECT_EQ(rmdir(folder), 0) << "a temporary was left behind";
}
