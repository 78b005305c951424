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

AppResult RunSoap(const std::string& scenario) {
  return RunAgainstPeer("soapservice.py", {}, "soap.xml", {"scenario=" + scenario});
}

TEST(SoapClientApp, SynchronousCallsConvertArgumentsAndResultsByTheSchemaTypes) {
  AppResult r = RunSoap("sync");
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string failed = "Failed DT_ERR_SOAP Unable to call SOAP method, ";
  const Lines expected = {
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
  };
  EXPECT_EQ(JoinLines(r.lines), JoinLines(expected));
}

TEST(SoapClientApp, AsynchronousCallsReportOnceWithTheirDataUnchanged) {
  AppResult r = RunSoap("async");
  EXPECT_EQ(r.code, 0) << r.output;
  const Lines expected = {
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
  };
  EXPECT_EQ(JoinLines(r.lines), JoinLines(expected));
}

TEST(SoapClientApp, UserDataSurvivesACollectionWhileTheCallIsPending) {
  AppResult r = RunSoap("collect");
  EXPECT_EQ(r.code, 0) << r.output;
  const Lines expected = {
      "Collecting",
      "Complete Add object kept 7 number:9",
  };
  EXPECT_EQ(JoinLines(r.lines), JoinLines(expected));
  // Ending with such a call pending lets go of its data cleanly.
  AppResult pending = RunSoap("pending");
  EXPECT_EQ(pending.code, 0) << pending.output;
  EXPECT_EQ(JoinLines(pending.lines), JoinLines(Lines{"Ending"}));
}

// A client that no script variable holds is kept while its call is pending:
// a collection does not end the call unreported.
TEST(SoapClientApp, ACallOfAClientNoScriptVariableHoldsIsReportedThroughACollection) {
  AppResult r = RunSoap("unheld");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(JoinLines(r.lines), JoinLines(Lines{"Collecting", "Complete Add unheld number:42"}));
}

}  // namespace
