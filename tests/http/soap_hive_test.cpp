// The SOAP client reading its description from an rsc-Attachment: the
// application is compiled into a hive (the attachment's file with it) and run
// from the hive against the standard-library SOAP service.
#include "PeerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"

namespace fs = std::filesystem;
using namespace commtest;

namespace {

// Used twice in the test, as the attachment's GUID and as the script's `WSDLGUID`; the two must be
// equal for the client to find its description.
const char kAttachmentGuid[] = "7A3F405162738495A6B7C8D9E0F10A14";

// Parses the XML, adds it to the repository, and has a `HiveWriter` build the hive in memory
// before it goes to disk. Each step runs only if the ones before it succeeded. A failure is
// recorded as a test failure and returned as false, without writing a file.
bool CompileHive(const std::string& xml, const fs::path& hive) {
  InitEvents();
  bool ok = InitTypeInfo();
  Repository::Init();
  Ref<Document> doc = Document::Create();
  ok = ok && doc->ParseBytes(xml.data(), xml.size());
  uint32_t result = 0;
  Ref<NodeId> root = ok ? Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr) : nullptr;
  Ref<HiveWriter> writer(DT_NEW HiveWriter());
  Ref<Buffer> out(DT_NEW Buffer());
  ok = root && writer->AddRoot(root.Get(), true) && writer->Build(*out, true) && Status::IsOK();
  // The error text has to be read here, before the subsystems are shut down below.
  EXPECT_TRUE(ok) << Status::GetErrorText().ToUtf8().GetChars();
  if (ok) {
    std::ofstream file(hive, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out->GetData()), out->GetUsedSize());
  }
  // Released by hand because these references would otherwise live until the function returns,
  // after the types and the repository are gone.
  writer.Release();
  root.Release();
  doc.Release();
  TermTypeInfo();
  Repository::Term();
  TermEvents();
  return ok;
}

TEST(SoapClientHive, ReadsTheDescriptionFromAnAttachment) {
  const int port = FreePort(false);
  Child service = Spawn({"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/soapservice.py", std::to_string(port)});
  ASSERT_TRUE(WaitReady(service));
  const fs::path dir = MakeTempDir();
  std::string wsdl;
  {
    std::ifstream in(std::string(COMM_TEST_DIR) + "/fixtures/calc.wsdl", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    wsdl = text.str();
    // The service's port is known only at run time, so the fixture's eight-character placeholder
    // is replaced now. `replace` throws if the placeholder is missing from the fixture.
    wsdl.replace(wsdl.find("LOCATION"), 8, "http://127.0.0.1:" + std::to_string(port) + "/soap");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // compiler reads it.
    std::ofstream(dir / "calc.wsdl", std::ios::binary) << wsdl;
  }
  // The script catches its own failure and shuts down with 0 either way, so the exit code cannot
  // show a failed call. The printed line can: 20 + 22 must come back as "Add 42".
  const std::string xml =
      "<?xml version=\"1.0\"?><app-Application Name=\"SoapHive\" GUID=\"7A3F405162738495A6B7C8D9E0F10A13\" "
      "Target=\"WIN32\" runMode=\"console\"><rsc-Attachment Name=\"wsdl\" GUID=\"" + std::string(kAttachmentGuid) +
      "\" path=\"" + (dir / "calc.wsdl").string() + "\"/><app-ScriptModule Name=\"Main\"><![CDATA[\n"
      "function onInit() {\n"
      "  var soap = new comm.SOAPClient();\n"
      "  soap.WSDLGUID = \"" + kAttachmentGuid + "\";\n"
      "  try { cout.printLine(\"Add \" + soap.invokeMethod(\"CalcService\", \"Add\", [20, 22])); }\n"
      "  catch (e) { cout.printLine(\"Failed \" + err.shortDescription); }\n"
      "  shutdown(0);\n"
      "}\n]]></app-ScriptModule></app-Application>";
  const fs::path hive = dir / "soap.hive";
  ASSERT_TRUE(CompileHive(xml, hive));
  // The description's file is in the hive: the application no longer needs it.
  fs::remove(dir / "calc.wsdl");
  Child app = Spawn({MORVANE_LOADER, "_hive=" + hive.string()});
  AppResult r = FinishApp(app);
  // The service has to be told to stop before `Finish` collects its output, which is then searched
  // for failures it noticed itself.
  kill(service.pid, SIGTERM);
  std::string serviceOutput;
  Finish(service, &serviceOutput, 10);
  EXPECT_EQ(serviceOutput.find("FAIL"), std::string::npos) << serviceOutput;
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), "Add 42\n");
  fs::remove_all(dir);
}

}  // namespace
