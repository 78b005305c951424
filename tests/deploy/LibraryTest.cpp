// The runtime library: two exports, its own built-in hive and error texts
// whatever the loading program defines, and a companion digest that agrees
// with md5sum.
#include "DeployFixture.h"

using namespace deploytest;

namespace {

TEST(RuntimeLibrary, ExportsEntrypointAndGetReturnCodeOnly) {
  std::string symbols = testshell::ShellOutput("nm -D --defined-only '" + kLibrary + "' | awk '{print $3}' | sort");
  EXPECT_EQ(symbols, "Entrypoint\nGetReturnCode\n");
}

TEST(RuntimeLibrary, ItsCompanionHoldsTheDigestMd5sumComputes) {
  std::string sum = testshell::ShellOutput("md5sum '" + kLibrary + "' | cut -c1-32");
  std::string companion = testshell::ShellOutput("od -An -tx1 -v '" + kLibrary + ".md5' | tr -d ' \\n'");
  EXPECT_EQ(sum, companion + "\n");
  EXPECT_EQ(ReadBytes(kLibrary + ".md5").size(), 16u);
}

TEST_F(DeployTest, ALoadingProgramsOwnDefinitionsNeverReplaceTheLibrarys) {
  // The application fails a native call and names a type of the library.
  std::string document = harness::WriteFile(
      dir, "app.xml",
      harness::AppXml("Own", "0A0A0000000000000000000000000001", "runMode=\"console\"", "",
                      "function onInit() {\n"
                      "  try { new xml.Document().loadFile('" + dir + "/missing.xml'); }\n"
                      "  catch (e) { cout.printLine(e.message); }\n"
                      "  cout.printLine(typeof new sys.Compiler().start);\n"
                      "  shutdown(3);\n}\n"));
  harness::Result reference = harness::RunMorvane({document}, "", Env());
  ASSERT_EQ(reference.code, 3) << reference.err;
  ASSERT_NE(reference.out.find("function"), std::string::npos);
  // The same application as a hive, run through the library by the interposing program.
  std::string text = ReadBytes(document);
  text.replace(text.find("</app-Application>"), 18, "<app-Deployment Name=\"P\"/>\n</app-Application>");
  std::string packaged = harness::WriteFile(dir, "own.xml", text);
  CacheRuntime();
  harness::Result built = Build(packaged, "P", dir + "/own");
  ASSERT_NE(built.out.find("built successfully"), std::string::npos) << built.out << built.err;
  std::string hive = dir + "/app.hive";
  ASSERT_EQ(Read(dir + "/own", hive).find("read_package:"), std::string::npos);
  harness::Result run = harness::RunProgram(DEPLOY_INTERPOSER, {kLibrary, hive}, "", Env());
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(run.out.find("the loading program's text"), std::string::npos);
  EXPECT_EQ(run.err.find("interposed hive used"), std::string::npos) << run.err;
}

}  // namespace
