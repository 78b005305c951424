// How HTTP and SOAP responses end, in applications run by the morvane program
// against a raw peer (wire_peer.py) that sends exact bytes: lengths, chunks,
// closes without a byte or inside the header block, silence, zero bytes.
#include "AppRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

struct Case {
  const char* name;
  Lines lines;
};

// A server that ends the connection itself, one that falls silent, and one
// whose framing is broken.
const std::string kClosed = "Error Socket error #10101 (WSAEDISCON), while attempting to '";
const std::string kTimedOut = "Error Socket error #10060 (WSAETIMEDOUT), while attempting to '";
const std::string kInvalid = "Error Socket error #10022 (WSAEINVAL), while attempting to '";

// Runs wire.xml once per case against one peer, with a silence bound of
// 1500 ms, and compares each run's lines.
// fullPort: a port of the peer whose backlog is full (a connect there is
// never answered); 0 for none.
void RunCases(const std::vector<Case>& cases, int port = FreePort(false), int fullPort = 0) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(COMM_TEST_DIR) + "/wire_peer.py", std::to_string(port)};
  if (fullPort)
    argv.push_back(std::to_string(fullPort));
  Child peer = Spawn(argv);
  ASSERT_TRUE(WaitReady(peer));
  setenv("MORVANE_HTTP_SILENCE_MS", "1500", 1);
  for (const Case& c : cases) {
    AppResult r = RunApp("wire.xml", {"port=" + std::to_string(port), std::string("case=") + c.name,
                                      "fullport=" + std::to_string(fullPort)});
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output;
    EXPECT_EQ(JoinLines(r.lines), JoinLines(c.lines)) << c.name;
  }
  unsetenv("MORVANE_HTTP_SILENCE_MS");
  kill(peer.pid, SIGTERM);
  std::string output;
  Finish(peer, &output, 10);
  EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
}

TEST(HttpWireApp, ABodyEndsAtItsFramingAndOnlyTheCloseEndsOneWithout) {
  RunCases({
      // Bytes past the announced length are no part of the body, and the
      // response is complete while the connection is still open.
      {"longer", {"Response 200 [abc]"}},
      // Without a length, pauses end nothing; the close does.
      {"pauses", {"Response 200 [onetwothree]"}},
      // Chunks are decoded, whatever their split; the last one ends the body.
      {"chunked", {"Response 200 [Wikipedia in chunks.]"}},
      // And the connection carries the next request.
      {"chunked-keep", {"Response 200 [one]", "Connected true", "Response 200 [two]"}},
      // 204 has no body: complete at once on a connection kept open.
      {"empty", {"Response 204 []"}},
      {"chunked-cut", {kClosed + "receive the response body: the server closed before the last chunk'"}},
      {"chunked-bad",
       {kInvalid + "receive a chunked body: a chunk size that is not a hexadecimal number'"}},
  });
}

TEST(HttpWireApp, AServerThatClosesEarlyOrFallsSilentEndsTheRequestWithError) {
  RunCases({
      {"nothing", {kClosed + "receive a response: the server closed the connection without answering'"}},
      {"unfinished-close",
       {kClosed + "receive a response: the server closed inside the header block, after 22 bytes'"}},
      {"unfinished-silence", {kTimedOut + "receive a response: nothing arrived for 1500 ms'"}},
      {"silent", {kTimedOut + "receive a response: nothing arrived for 1500 ms'"}},
      {"stall", {kTimedOut + "receive a response: nothing arrived for 1500 ms'"}},
      // A server that keeps sending is waited for, however long it takes.
      {"drip", {"Response 200 [0123456789]"}},
      // A SOAP call whose server closes without a byte fails, both ways.
      {"soap",
       {"Failed Unable to call SOAP method, Socket error #10101 (WSAEDISCON), while attempting to 'receive a "
        "response: the server closed the connection without answering' (WSA Error #10101).",
        "MethodError Add true Socket error #10101 (WSAEDISCON), while attempting to 'receive a response: the "
        "server closed the connection without answering' (WSA Error #10101)"}},
      // And one whose server never answers times out, both ways.
      {"soap-silent",
       {"Failed Unable to call SOAP method, Socket error #10060 (WSAETIMEDOUT), while attempting to 'receive a "
        "response: nothing arrived for 1500 ms' (WSA Error #10060).",
        "MethodError Add true Socket error #10060 (WSAETIMEDOUT), while attempting to 'receive a response: nothing "
        "arrived for 1500 ms' (WSA Error #10060)"}},
  });
}

// A server that sends a byte now and then is never silent, yet a response
// has a bound in all (here 3 s), counted from its request.
TEST(HttpWireApp, AResponseThatTricklesInEndsWithErrorAfterTheTotalBound) {
  setenv("MORVANE_HTTP_RESPONSE_MS", "3000", 1);
  RunCases({{"trickle", {kTimedOut + "receive a response: not whole after 3000 ms'"}}});
  unsetenv("MORVANE_HTTP_RESPONSE_MS");
}

TEST(HttpWireApp, AConnectThatIsNotAnsweredEndsWithErrorAfterTheSilenceBound) {
  const int port = FreePort(false);
  int fullPort = FreePort(false);
  for (int i = 0; i < 20 && fullPort == port; ++i)
    fullPort = FreePort(false);
  ASSERT_NE(fullPort, port);
  RunCases({{"full", {"Error Socket error #10060 (WSAETIMEDOUT), while attempting to 'connect to host'"}}}, port,
           fullPort);
}

TEST(HttpWireApp, RelativeLocationsAreResolvedAgainstTheRequestsAddress) {
  const int port = FreePort(false);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  RunCases({
      // Scripts see the Location as sent; the request goes where it leads.
      {"a/b/relative",
       {"Following redir from " + base + "/a/b/relative to " + base + "/a/landed?x=1", "Redirect ../landed?x=1",
        "Following redir from " + base + "/a/landed?x=1 to " + base + "/rooted", "Redirect /rooted",
        "Response 200 [landed]"}},
  }, port);
}

TEST(HttpWireApp, ZeroBytesStayInBodiesBothWays) {
  RunCases({
      {"nul", {"Response 200 [97,0,98,0,99]"}},
      // A charset is honoured around the zero byte.
      {"nul-utf8", {"Response 200 [8364,0,233]"}},
      {"request-nul", {"RequestBody 120,0,121", "RequestBodyUC 0,122", "Response 200 [780079]"}},
  });
}

// SOAP answers that misbehave: what is not XML, an entity bomb and elements
// nested past the parser's depth end the call with the parser's reason, both
// ways, and an answer past the bound of a parsed answer with its size; an external entity is never fetched (the result is its empty text);
// an envelope of another namespace and elements the description does not
// declare are read by position, as the description's answers are.
TEST(HttpWireApp, SoapAnswersThatMisbehaveEndInAnErrorOrAreReadByPosition) {
  const std::string parse = "Unable to call SOAP method, Unable to parse SOAP response:";
  const auto failed = [&](const std::string& name) -> Case {
    return {name.c_str(), {"Failed " + parse, "MethodError Add true Error: " + parse}};
  };
  static const std::vector<std::string> names = {"soap-malformed", "soap-laughs", "soap-deep"};
  std::vector<Case> cases;
  for (const std::string& name : names)
    cases.push_back(failed(name));
  // An answer past 16 MiB is not parsed: as a document it would take some
  // forty times its size (an 8 MiB one took 289 MB).
  const std::string tooLarge = "Unable to call SOAP method, the response of 16777436 bytes is larger than 16777216 bytes.";
  cases.push_back({"soap-wide", {"Failed " + tooLarge, "MethodError Add true Error: " + tooLarge}});
  // The same holds for a description read from a URL.
  const std::string wsdlTooLarge =
      "Unable to call SOAP method, the description of 16783536 bytes is larger than 16777216 bytes.";
  cases.push_back({"soap-wide-wsdl", {"Failed " + wsdlTooLarge, "AsyncFailed " + wsdlTooLarge}});
  cases.push_back({"soap-system-entity", {"Returned number:0", "MethodComplete 0"}});
  cases.push_back({"soap-wrong-ns", {"Returned number:3", "MethodComplete 3"}});
  cases.push_back({"soap-undeclared", {"Returned number:3", "MethodComplete 3"}});
  RunCases(cases);
}

// Text that is not what its charset says: each byte of a broken UTF-8
// sequence from the server reads as U+FFFD (the rest stays), and a lone
// surrogate in a script's UTF-8 body goes out as U+FFFD's bytes.
TEST(HttpWireApp, TextThatBreaksItsCharsetReadsAndGoesAsReplacementCharacters) {
  RunCases({
      {"bad-utf8", {"Response 200 [99,97,102,65533,32,65533,65533,32,65533,65533,65533,32,111,107]"}},
      {"surrogate", {"Response 200 [61efbfbd62]"}},
  });
}

// A script that starts a new request while one is under way gets the
// answer to the new one: inside "Redirect" (the redirect being followed is
// given up, and its late answer does not redirect the new request), and
// inside "Error".
TEST(HttpWireApp, ANewRequestInsideTheEventsOfOneUnderWayGetsItsOwnAnswer) {
  const int port = FreePort(false);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string closed = kClosed + "receive a response: the server closed the connection without answering'";
  RunCases({
      {"redirect-get",
       {"Following redir from " + base + "/a/b/relative to " + base + "/a/landed?x=1", "Redirect ../landed?x=1",
        "Response 200 [abc]"}},
      {"error-get", {closed, closed, "Response 200 [Wikipedia in chunks.]"}},
  }, port);
}

// A script that disconnects inside the request's own "Progress" event, with
// the server still sending, ends the request there: nothing more arrives and
// the application ends.
TEST(HttpWireApp, ADisconnectInsideTheRequestsOwnEventEndsIt) {
  RunCases({{"progress-disconnect", {"Progress 1/100", "Connected false", "Disconnected"}}});
}

// A chunk size past what a client holds, or a size line that never ends,
// fails the request at once: nothing is reserved for it and nothing waits.
TEST(HttpWireApp, ChunkSizesPastTheBoundsEndTheRequestWithError) {
  RunCases({
      {"chunked-huge", {kInvalid + "receive a chunked body: a chunk size out of range'"}},
      {"chunked-wrap", {kInvalid + "receive a chunked body: a chunk size out of range'"}},
      {"chunked-endless",
       {"Error Socket error #10040 (WSAEMSGSIZE), while attempting to 'receive a chunked body: a line longer than "
        "4096 bytes'"}},
  });
}

// "100 Continue" before the answer is no answer of its own: the request gets
// the answer that follows it.
TEST(HttpWireApp, AnInterimAnswerIsPassedOverForTheAnswerThatFollows) {
  RunCases({{"continue", {"Response 200 [answer]"}}});
}

// Header values from a server keep their bytes (a zero byte ends the value);
// a redirect to another host name follows, one to another scheme is refused.
TEST(HttpWireApp, OddHeaderBytesAndRedirectsElsewhere) {
  const int port = FreePort(false);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string local = "http://localhost:" + std::to_string(port);
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(port);
  RunCases({
      {"header-bytes", {"Response 200 [ok]", "Headers 97 99,13,100 99,97,102,233,255"}},
      {"elsewhere",
       {"Following redir from " + base + "/elsewhere to " + local + "/rooted", "Redirect " + local + "/rooted",
        "Response 200 [landed]"}},
      {"to-ftp",
       {"Following redir from " + base + "/to-ftp to " + ftp + "/rooted", "Redirect " + ftp + "/rooted",
        "Error Socket error #10043 (WSAEPROTONOSUPPORT), while attempting to 'request a URL of scheme 'ftp' (only "
        "http is spoken)'"}},
  }, port);
}

// Whatever a script or a server's Location puts into a request, the request
// is the lines it asked for: a header whose name or value would end its line
// (CR, LF, a zero byte) refuses the request before anything is sent, and
// blanks and control bytes in the path go out as %XX. The peer answers
// /raw with the header block it got, its line ends shown as "|".
TEST(HttpWireApp, NoPartOfARequestCanAddLinesOfItsOwn) {
  const int port = FreePort(false);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string refused = kInvalid + "send a request header ";
  const std::string lineBreak = "' whose value holds a line break or a zero byte'";
  const std::string rest = "HTTP/1.0|Host: 127.0.0.1|User-Agent: Morvane/1.0|Accept-Language: en-us|"
                           "Connection: keep-alive";
  RunCases({
      {"inject-header", {refused + "'X-A" + lineBreak}},
      {"inject-nul", {refused + "'X-A" + lineBreak}},
      {"inject-name", {refused + "whose name is empty or holds a blank, a control byte or ':''"}},
      {"inject-agent", {refused + "'User-Agent" + lineBreak}},
      {"inject-host", {refused + "'Host" + lineBreak}},
      {"inject-path", {"Response 200 [GET /raw%0D%0AX-Evil:%202 " + rest + "]"}},
      {"inject-space", {"Response 200 [GET /raw%20HTTP/1.1 " + rest + "]"}},
      {"spaced",
       {"Following redir from " + base + "/spaced to " + base + "/raw a\rb", "Redirect /raw a\rb",
        "Response 200 [GET /raw%20a%0Db " + rest + "]"}},
  }, port);
}

}  // namespace
