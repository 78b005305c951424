// The SOAP client's generated modules: their text against checked-in files
// (but for the date lines), the naming rules on a description with awkward
// names, and applications holding generated modules run by the morvane
// program against the SOAP test service.
#include "AppRun.h"
#include "SoapFixture.h"

#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "studio/library/AP_SoapGen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

using namespace soaptest;

namespace {

// The generated text of every module of the target, by name, the date
// lines masked.
std::map<std::string, std::string> ModuleTexts(Node* target) {
  std::map<std::string, std::string> out;
  for (Node* c = target->FirstChild(); c; c = c->NextSibling())
    out[Utf8(c->GetString(u"Name", String()))] = MaskDates(Utf8(c->GetText()));
  return out;
}

TEST(SoapGen, ModulesOfADescriptionEqualTheCheckedInTexts) {
  Ref<SOAPClient> model = LoadModel(STUDIO_TEST_DIR "/data/shop.wsdl");
  ASSERT_TRUE(model);
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  GenerateSoapModules(*model, ListMethods(*model), u"http://127.0.0.1/shop.wsdl", u"soapShop", target.Get());
  // The types module first, then one module for the two services whose
  // names differ only in characters that are made "_".
  std::vector<std::string> order;
  for (Node* c = target->FirstChild(); c; c = c->NextSibling())
    order.push_back(Utf8(c->GetString(u"Name", String())) + "|" + Utf8(c->GetString(u"Prefix", String())));
  EXPECT_EQ(order, (std::vector<std::string>{"modsoapShopTypes|", "modShop_Front|Shop_Front"}));
  for (const auto& [name, text] : ModuleTexts(target.Get()))
    ExpectGolden(std::string(STUDIO_TEST_DIR "/data/shop/") + name + ".js", text);
  // The date is the current local time in the locale's format.
  const std::string types = Utf8(target->FirstChild()->GetText());
  const std::string today = Utf8(DateTime::Now().ToLocaleString());
  EXPECT_NE(types.find(" *  Create Date: " + today.substr(0, today.find(' ')) + " "), std::string::npos) << types;
}

TEST(SoapGen, NoTickedOperationGivesTheTypesBannerAlone) {
  Ref<SOAPClient> model = LoadModel(STUDIO_TEST_DIR "/data/shop.wsdl");
  ASSERT_TRUE(model);
  std::vector<SoapMethodChoice> methods = ListMethods(*model);
  for (SoapMethodChoice& m : methods)
    m.ticked = false;
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  ASSERT_TRUE(target->InsertChild(Node::Create(u"app-ScriptModule").Get(), nullptr, false));
  GenerateSoapModules(*model, methods, u"http://h/x", u"soapShop", target.Get());
  ASSERT_TRUE(target->FirstChild());
  EXPECT_FALSE(target->FirstChild()->NextSibling());
  EXPECT_EQ(MaskDates(Utf8(target->FirstChild()->GetText())),
            "/" + std::string(80, '*') +
                "\r\n * Morvane SOAPClient machine generated ScriptModule\r\n *\r\n *         WSDL: http://h/x\r\n"
                " *  Create Date: DATE\r\n */\r\n\r\n");
}

TEST(SoapGen, NamesOfTheDescriptionStayLiteralsCommentsOrIdentifiers) {
  Ref<SOAPClient> model = LoadModel(STUDIO_TEST_DIR "/data/hostile.wsdl");
  ASSERT_TRUE(model);
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  GenerateSoapModules(*model, ListMethods(*model), u"http://h/a*/b", u"soapX", target.Get());
  std::string all;
  for (const auto& [name, text] : ModuleTexts(target.Get()))
    all += text;
  struct Case {
    const char* text;
    bool present;
  } cases[] = {
      // The operation's name in the calls is a string literal, escaped; the
      // function's name an identifier.
      {"function Quote____injected______(callback, callbackArg)", true},
      {"\t\treturn invokeMethod(\"Svc\", \"Quote\\\"); injected(); (\\\"\", args);", true},
      // A member that is no identifier is named as a string.
      {"\tthis[\"first-name\"] = \"\";", true},
      {"\tthis.last_name = \"\";", true},
      // Reserved words and names starting with a digit are prefixed.
      {"function _delete(_new, _9lives, callback, callbackArg)", true},
      // Comments cannot be ended from the description.
      {" * Description: ends * / here", true},
      {"*/ here", false},
      {"http://h/a* /b", true},
      // Letters beyond ASCII are kept in identifiers.
      {"function Gr\xC3\xB6\xC3\x9F" "e(", true},
      // A line break goes into a string literal escaped.
      {"\t\treturn invokeMethod(\"Svc\", \"Line\\nBreak\", args);", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(all.find(c.text) != std::string::npos, c.present) << c.text << "\n" << all;
}

// An application with the generated modules of a description saved beside
// it, run by morvane against the test service.
struct AppRun {
  int code = -1;
  std::vector<std::string> lines;
  std::string output;
};
AppRun RunGenerated(const char* wsdl, const std::vector<SoapMethodChoice>& pick, const std::string& scenario,
                    const std::string& service = "CalcService") {
  AppRun run;
  Ref<SOAPClient> model = LoadModel(wsdl);
  EXPECT_TRUE(model);
  if (!model)
    return run;
  Ref<Document> app = Document::Create();
  EXPECT_TRUE(app->Load(String(STUDIO_TEST_DIR "/apps/soapgen.xml")));
  std::vector<Ref<Node>> clients;
  app->GetRoot()->SelectByName(u"comm-SOAPClient", clients, 1, false, -1);
  EXPECT_EQ(clients.size(), 1u);
  if (clients.size() != 1)
    return run;
  GenerateSoapModules(*model, pick.empty() ? ListMethods(*model) : pick, u"http://localhost/wsdl", u"soapCalc",
                      clients[0].Get());
  const std::string dir = commtest::MakeTempDir();
  const std::string path = dir + "/soapgen.xml";
  EXPECT_TRUE(app->Save(String::FromUtf8(path.c_str()), true));
  const int port = commtest::FreePort(false);
  commtest::Child server = commtest::Spawn(
      {"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/soapservice.py", std::to_string(port)});
  EXPECT_TRUE(commtest::WaitReady(server));
  commtest::Child child = commtest::Spawn(
      {MORVANE_LOADER, "_file=" + path, "port=" + std::to_string(port), "scenario=" + scenario, "service=" + service});
  commtest::AppResult r = commtest::FinishApp(child);
  kill(server.pid, SIGTERM);
  std::string peer;
  commtest::Finish(server, &peer, 10);
  EXPECT_EQ(peer.find("FAIL"), std::string::npos) << peer;
  run.code = r.code;
  run.lines = r.lines;
  run.output = r.output;
  return run;
}

TEST(SoapGenApp, WrappersCallTheServiceAndCallbacksGetResultsAndFaults) {
  AppRun r = RunGenerated(COMM_TEST_DIR "/fixtures/calc.wsdl", {}, "calls");
  EXPECT_EQ(r.code, 0) << r.output;
  std::vector<std::string> lines = r.lines;
  // The two callbacks may come in either order.
  std::sort(lines.begin() + std::min<size_t>(lines.size(), 3), lines.end());
  EXPECT_EQ(commtest::JoinLines(lines), commtest::JoinLines({
                                            "Add 5",
                                            "GetPerson Ann 41",
                                            "Person string 0 false object",
                                            "Callback 42 null first",
                                            "Fault null true second",
                                        }))
      << r.output;
}

TEST(SoapGenApp, ModulesOfAwkwardNamesCompileAndDefineTheHandlers) {
  AppRun r = RunGenerated(STUDIO_TEST_DIR "/data/hostile.wsdl", {}, "compile", "Svc");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(commtest::JoinLines(r.lines),
            commtest::JoinLines({"compiled function function",
                                 "Gr\xC3\xB6\xC3\x9F" "e Line_Break Quote____injected______ _delete _dispCall waitUntil"}))
      << r.output;
}

}  // namespace

#include "HiveBuild.h"
#include "SoapGenCheck.h"
#include "types/DT_TypeLookup.h"

namespace {

// Models made of awkward names (the fuzz target's builder over a fixed set
// of byte strings): every module compiles and no name stands in code.
TEST(SoapGenModels, EveryModuleCompilesAndNamesStayLiteralsCommentsOrIdentifiers) {
  std::string error;
  auto tree = ReadHiveXml(soaptest::ReadBytes(MORVANE_TEST_DATA "/../resources/typelib.xml"), "typelib.xml", &error);
  ASSERT_TRUE(tree) << error;
  ASSERT_TRUE(InitTypeInfoFromTree(tree));
  ASSERT_TRUE(InitScriptEngine()) << soaptest::Utf8(Status::GetErrorText());
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(400);
    for (uint8_t& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
    }
    Ref<SOAPClient> client = DT_NEW SOAPClient();
    soapcheck::ModelBuilder(bytes.data(), bytes.size()).Build(client->Model());
    const std::string problem = soapcheck::CheckGenerated(*client, u"http://h/Q*/x", u"soapQ");
    ASSERT_EQ(problem, "") << "round " << round;
  }
  // The check itself finds a name put in code as it is.
  const String raw = u"function Q_x() {}\r\nQa\"); x(\"();\r\n";
  EXPECT_NE(soapcheck::CheckModule(raw, {u"Q_x"}), "");
  EXPECT_NE(soapcheck::CheckModule(u"function f( {", {}), "");
  TermScriptEngine();
  TermTypeInfo();
}

}  // namespace

namespace {

// A description of 10,000 operations gives one wrapper each, in one module.
TEST(SoapGen, TenThousandOperationsGiveTenThousandWrappers) {
  Ref<SOAPClient> client = DT_NEW SOAPClient();
  SOAPService& service = client->Model().Service(u"Big");
  service.name = u"Big";
  std::vector<SoapMethodChoice> methods;
  for (int i = 0; i < 10000; ++i) {
    String name;
    name.Format(u"Op%05d", i);
    SOAPMethod& method = service.methods[name];
    method.name = name;
    method.params.push_back({u"value", u"xsd:int", String()});
    methods.push_back({u"Big", name, true});
  }
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  GenerateSoapModules(*client, methods, u"http://h/big", u"soapBig", target.Get());
  ASSERT_TRUE(target->FirstChild() && target->FirstChild()->NextSibling());
  const std::string text = Utf8(target->FirstChild()->NextSibling()->GetText());
  size_t wrappers = 0;
  for (size_t at = text.find("\r\nfunction Op"); at != std::string::npos; at = text.find("\r\nfunction Op", at + 1))
    ++wrappers;
  EXPECT_EQ(wrappers, 10000u);
  EXPECT_NE(text.find("function Op09999(value, callback, callbackArg)\r\n"), std::string::npos);
}

}  // namespace
