// comm-SOAPClient in applications run by the morvane program, against a SOAP
// service written with Python's standard library (soapservice.py), which
// checks every envelope it receives.
#include "PeerRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

// Runs a scenario of soap.xml against a fresh service: the application ends
// with code 0 having printed the lines.
void ExpectScenario(const std::string& scenario, const Lines& expected) {
  AppResult r = RunAgainstPeer("soapservice.py", {}, "soap.xml", {"scenario=" + scenario});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines(expected)) << scenario;
}

TEST(SoapClientApp, SynchronousCallsConvertArgumentsAndResultsByTheSchemaTypes) {
  const std::string failed = "Failed DT_ERR_SOAP Unable to call SOAP method, ";
  ExpectScenario("sync", {
      "Add number:5",
      "AddWrapped number:42",
      // A structure with a member of its own type; a missing member is left out.
      "GetPerson {name=string:Ann,age=number:41,height=number:1.75,member=boolean:true,"
      "friend={name=string:Bob,age=number:7}}",
      "Range {0=number:1,1=number:2,2=number:3}",
      "Names {0=string:d,1=string:b<c,2=string:a}",
      "NextDay true 2024-02-01 13:45",
      // Text is escaped, markup of the untyped kind is not; the service saw
      // the declaration and the width of each encoding.
      "Shout a<b&c \xC3\xA9|b,i|us-ascii|one",
      "Shout a<b&c \xC3\xA9|b|ASCII|one",
      "Shout a<b&c \xC3\xA9||utf-16|two",
      "Failed Fail: DT_ERR_SOAP Unable to call SOAP method, SOAP Fault: the service refuses.",
      "Failed Crash: DT_ERR_SOAP Unable to call SOAP method, Unexpected response from server, 500.",
      "Failed Echo: DT_ERR_SOAP Unable to call SOAP method, Missing required parameter: person.",
      "Failed Add: DT_ERR_SOAP Unable to call SOAP method, Incorrect number of arguments.",
      "Failed Nothing: DT_ERR_SOAP Unable to call SOAP method, Method does not exist.",
      failed + "Service does not exist.",
  });
}

TEST(SoapClientApp, AsynchronousCallsReportOnceWithTheirDataUnchanged) {
  ExpectScenario("async", {
      "Started",
      "Complete CalcService Add number:3 true hello first 1 Tag(first)",
      "Complete CalcService Range {0=number:1,1=number:2} string:second",
      "Error Fail number:3 Error: Unable to call SOAP method, SOAP Fault: the service refuses.",
      "",
      "While parsing respone:",
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>the service refuses</faultstring></soap:Fault>"
      "</soap:Body></soap:Envelope>",
      "Reports 3",
  });
}

TEST(SoapClientApp, UserDataSurvivesACollectionWhileTheCallIsPending) {
  ExpectScenario("collect", {
      "Collecting",
      "Complete Add object kept 7 number:9",
  });
  // Ending with such a call pending lets go of its data cleanly.
  ExpectScenario("pending", {"Ending"});
}

// A client that no script variable holds is kept while its call is pending:
// a collection does not end the call unreported.
TEST(SoapClientApp, ACallOfAClientNoScriptVariableHoldsIsReportedThroughACollection) {
  ExpectScenario("unheld", {"Collecting", "Complete Add unheld number:42"});
}

}  // namespace
