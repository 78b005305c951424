// libFuzzer target: the SOAP client's module generator over models made of
// awkward names. Every generated module must compile with the script engine
// (compiled only, never run), and a name of the model may stand only in a
// string literal, a comment or as the identifier made of it. The engine
// lives for the whole run and keeps what it compiled, so leak checking is off
// for this target (the sanitizers' other checks stay on).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "HiveBuild.h"
#include "SoapGenCheck.h"
#include "types/DT_TypeLookup.h"

#include <fstream>
#include <sstream>

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

bool Start() {
  std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  auto tree = ReadHiveXml(text.str(), "typelib.xml", &error);
  return tree && InitTypeInfoFromTree(tree) && InitScriptEngine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started)
    abort();
  Ref<SOAPClient> client = DT_NEW SOAPClient();
  soapcheck::ModelBuilder(data, size).Build(client->Model());
  const std::string problem = soapcheck::CheckGenerated(*client, u"http://h/Q*/x", u"soapQ");
  if (!problem.empty()) {
    fprintf(stderr, "%s\n", problem.c_str());
    abort();
  }
  return 0;
}
