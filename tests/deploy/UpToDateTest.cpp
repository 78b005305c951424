// The studio's run builds skip a package that is newer than everything it
// is made of, and build again once the application's document is touched.
#include "DeployFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <utime.h>

#include "host/DT_Compiler.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

using namespace deploytest;

namespace {

// Collects the compiler's messages as they are fired on its worker.
class Messages : public EventListener {
public:
  ~Messages() override { DetachAll(); }
  void OnEvent(EventRecord& record) override {
    std::lock_guard<std::mutex> guard(m_lock);
    Var args = record.GetArgs();
    if (record.GetName().EqualsNoCase(u"CompileMessage"))
      m_text += std::string(args.GetElementStringW(u"msgText", u"").ToUtf8().GetChars()) + "\n";
    if (record.GetName().EqualsNoCase(u"CompileFinished")) {
      m_done = true;
      m_cv.notify_all();
    }
  }
  std::string Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_cv.wait_for(guard, std::chrono::seconds(60), [&] { return m_done; });
    m_done = false;
    std::string out;
    out.swap(m_text);
    return out;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::string m_text;
  bool m_done = false;
};

void SetTime(const std::string& path, time_t when) {
  struct utimbuf times = {when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The runtime's modules over the test's world, with the tally document (and
// any extra children) loaded into the repository.
class RunBuild : public DeployTest {
protected:
  void SetUp() override {
    DeployTest::SetUp();
    CacheRuntime();
    for (const std::string& entry : Env()) {
      size_t eq = entry.find('=');
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    InitEvents();
    Repository::Init();
    RegisterHiveStores(nullptr, 0);
    ASSERT_TRUE(InitTypeInfo());
  }
  void TearDown() override {
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    DeployTest::TearDown();
  }
  Ref<NodeId> Load(const std::string& text) {
    path = harness::WriteFile(dir, "tally.xml", text);
    Ref<Document> document = Document::Create();
    EXPECT_TRUE(document->Load(String::FromUtf8(path.c_str())));
    return Repository::AddXmlDocument(document.Get(), 7, nullptr, nullptr);
  }
  // The studio's run build of the application into the package.
  Ref<Compiler> RunCompiler(NodeId* app, const std::string& package, Messages& messages) {
    Ref<Compiler> compiler(DT_NEW Compiler(String::FromUtf8(package.c_str()), app, app->GetGuid().ToString(),
                                           COMPILE_PACKAGE | COMPILE_DESKTOP | COMPILE_SKIP_UP_TO_DATE));
    compiler->AddListener(&messages, u"CompileMessage", true);
    compiler->AddListener(&messages, u"CompileFinished", true);
    return compiler;
  }
  std::string path;
};

TEST_F(RunBuild, AnUnchangedApplicationIsUpToDateAndATouchedDocumentBuildsAgain) {
  Ref<NodeId> app = Load(ReadBytes(kTally));
  ASSERT_TRUE(app);

  std::string package = dir + "/run/tally";
  Messages messages;
  Ref<Compiler> compiler = RunCompiler(app.Get(), package, messages);

  // Everything the package is made of is older than the package.
  time_t now = time(nullptr);
  for (const std::string& input : {path, cache + "/mrv-WIN32-1_0_0_33.so", home + "/bin/ldr-WIN32_CONSOLE-1_0_0_33"})
    SetTime(input, now - 100);
  compiler->Start();
  EXPECT_NE(messages.Wait().find("tally built successfully."), std::string::npos);
  SetTime(package, now - 50);

  compiler->Start();
  EXPECT_EQ(messages.Wait(),
            "Building tally for target WIN32\nSetting app runtime version to \nSetting app runtime policy to \n"
            "tally is up-to-date. Nothing to do.\n");
  struct stat st;
  ASSERT_EQ(stat(package.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, now - 50);

  // The document changed after the package was built.
  SetTime(path, now - 10);
  compiler->Start();
  EXPECT_NE(messages.Wait().find("tally built successfully."), std::string::npos);
  ASSERT_EQ(stat(package.c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, now - 50);

  compiler->Stop();
}

// A run build whose script module file has gone fails even over a package
// that is newer than the document: the error names the file and the package
// stays; the same compiler builds again once the file is back, its error text
// cleared.
TEST_F(RunBuild, AMissingModuleFileFailsTheRunBuildAndTheRestoredFileBuildsAgain) {
  const std::string module = dir + "/extra.js";
  WriteBytes(module, "var extra = 1;\n");
  Ref<NodeId> app = Load(TallyWith("    <app-ScriptModule Name=\"Extra\" path=\"" + module + "\"/>\n"));
  ASSERT_TRUE(app);
  std::string package = dir + "/run/tally";
  Messages messages;
  Ref<Compiler> compiler = RunCompiler(app.Get(), package, messages);
  compiler->Start();
  ASSERT_NE(messages.Wait().find("tally built successfully."), std::string::npos);
  EXPECT_TRUE(compiler->GetErrorText().IsEmpty());
  const std::string built = ReadBytes(package);

  ASSERT_EQ(unlink(module.c_str()), 0);
  compiler->Start();
  const std::string text =
      "The external ScriptModule '" + module + "' was not found, could not instantiate module 'Extra'.";
  EXPECT_EQ(messages.Wait(), "Building tally for target WIN32\nSetting app runtime version to \n"
                             "Setting app runtime policy to \nBuilding app\n" + text + "\n");
  EXPECT_EQ(std::string(compiler->GetErrorText().ToUtf8().GetChars()), text);
  EXPECT_TRUE(compiler->IsFinished());
  EXPECT_EQ(ReadBytes(package), built);

  WriteBytes(module, "var extra = 2;\n");
  SetTime(package, time(nullptr) - 50);  // the file is newer to the second
  compiler->Start();
  EXPECT_NE(messages.Wait().find("tally built successfully."), std::string::npos);
  EXPECT_TRUE(compiler->GetErrorText().IsEmpty());
  compiler->Stop();
}

}  // namespace
