// Shared by the SOAP tests: a description loaded into a SOAP client's model,
// the wizard's list of its operations, date lines masked, and comparisons
// with checked-in files (MORVANE_WRITE_GOLDEN=1 writes them instead).
#pragma once

#include "comm/DT_Sock_SOAPClient.h"
#include "studio/library/AP_SoapGen.h"
#include "values/DT_DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace soaptest {

inline std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Ref<SOAPClient> LoadModel(const std::string& path) {
  const std::string text = ReadBytes(path);
  Ref<SOAPClient> model = DT_NEW SOAPClient();
  if (text.empty() || !model->LoadWSDLText(text.data(), text.size()))
    return nullptr;
  return model;
}

// Every operation, ticked, in the wizard's order.
inline std::vector<SoapMethodChoice> ListMethods(SOAPClient& model) {
  std::vector<SoapMethodChoice> out;
  std::vector<String> services;
  model.GetServiceNames(services);
  for (const String& s : services) {
    std::vector<String> methods;
    model.GetMethodNames(s, methods);
    for (const String& m : methods)
      out.push_back({s, m, true});
  }
  return out;
}

// The text of every " *  Create Date: " line replaced by "DATE".
inline std::string MaskDates(std::string text) {
  const std::string label = " *  Create Date: ";
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    const size_t start = at + label.size();
    const size_t end = text.find('\r', start);
    text.replace(start, end - start, "DATE");
  }
  return text;
}

inline void ExpectGolden(const std::string& path, const std::string& text) {
  const char* write = getenv("MORVANE_WRITE_GOLDEN");
  if (write && *write == '1') {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(ReadBytes(path), text) << path;
}

}  // namespace soaptest
