// comm-HTTPSocketClient in applications run by the morvane program, against
// Python's http.server on loopback (server.py): the request bytes, redirects,
// keep-alive, body framing, files, progress and bad responses.
#include "PeerRun.h"

#include <gtest/gtest.h>


#include <string>
#include <vector>

using namespace commtest;
using Lines = std::vector<std::string>;

namespace {

// The line an application prints for a request that failed with a socket
// error: the error's number and name, and what was attempted.
std::string SocketError(const char* error, const std::string& what) {
  return std::string("Error Socket error #") + error + ", while attempting to '" + what + "'";
}
constexpr char kClosed[] = "10101 (WSAEDISCON)";
constexpr char kTooBig[] = "10040 (WSAEMSGSIZE)";
constexpr char kInvalid[] = "10022 (WSAEINVAL)";
constexpr char kUnspoken[] = "10043 (WSAEPROTONOSUPPORT)";

// Each case runs a scenario of http.xml against a fresh server, which must
// end with code 0, and compares the lines the application printed.
class HttpClientApp : public ::testing::Test {
protected:
  void Run(const std::string& scenario) {
    m_dir = MakeTempDir();
    m_app = RunAgainstPeer("server.py", {m_dir}, "http.xml", {"scenario=" + scenario, "dir=" + m_dir}, &m_port);
    for (const std::string& line : m_app.lines) {
      if (line.rfind("Following redir from ", 0) == 0)
        m_redirects.push_back(line);
      else
        m_lines.push_back(line);
    }
    EXPECT_EQ(m_app.code, 0) << m_app.output;
  }
  void ExpectLines(const Lines& expected) const { EXPECT_EQ(JoinLines(m_lines), JoinLines(expected)); }
  // Where the server listens: "http://127.0.0.1:<port>".
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  AppResult m_app;
  Lines m_lines;      // without the debug stream's redirect lines
  Lines m_redirects;  // the debug stream's "Following redir" lines
  std::string m_dir;
  int m_port = 0;
};

TEST_F(HttpClientApp, WritesTheRequestLineDefaultsAndRequestHeadersInOrder) {
  Run("headers");
  const std::string port = std::to_string(m_port);
  ExpectLines({
      // The defaults are filled by the first request.
      "BeforeAny none",
      "Code before undefined",
      "Header before dflt",
      "Peer 127.0.0.1 " + port + " http://127.0.0.1:" + port + "/echo?q=1#frag",
      "HeadersReceived true",
      // The query and the fragment stay in the target; the request header
      // named like a default gives its line's value in place; the second
      // X-One is ignored and the empty header left out; the body and its
      // length go with a GET too.
      "Response 200 OK 1.1 [GET /echo?q=1#frag HTTP/1.0",
      "Host: example.test",
      "User-Agent: Morvane/1.0",
      "Accept-Language: en-us",
      "Connection: keep-alive",
      "Content-Length: 3",
      "X-One: 1",
      "body 616263]",
      "AfterResponse en-us " + std::to_string(std::string("GET /echo?q=1#frag HTTP/1.0\nHost: example.test\n"
                                                           "User-Agent: Morvane/1.0\nAccept-Language: en-us\n"
                                                           "Connection: keep-alive\nContent-Length: 3\n"
                                                           "X-One: 1\nbody 616263")
                                                   .size()),
      // requestBodyUC: two bytes per character, read back as characters; the
      // header lookup still finds the last response's Content-Length first.
      "BodyUC abc " + std::to_string(155),
      "HeadersReceived true",
      // An empty user agent leaves its line out.
      "Response 200 OK 1.1 [POST /echo HTTP/1.0",
      "Host: example.test",
      "Accept-Language: en-us",
      "Connection: keep-alive",
      "Content-Length: 6",
      "X-One: 1",
      "body 610062006300]",
  });
}

// A script's text body is sent in the charset its Content-Type declares,
// whether the header is set before or after the body, and reads back as
// itself; without a charset each character keeps its low byte.
TEST_F(HttpClientApp, TextBodiesFollowTheCharsetTheirContentTypeDeclares) {
  Run("charset");
  ExpectLines({
      "Put caf%E9%u20AC%00%21",
      "HeadersReceived true",
      "Sent Content-Type: text/plain; charset=utf-8 Content-Length: 10 body 636166c3a9e282ac0021",
      "Put %u6771",
      "HeadersReceived true",
      "Sent Content-Length: 3 Content-Type: application/json; Charset=\"UTF-8\" body e69db1",
      "Put a%u20AC",
      "HeadersReceived true",
      "Sent Content-Type: text/plain; charset=utf-16le Content-Length: 4 body 6100ac20",
      "Put a%u20AC",
      "HeadersReceived true",
      "Sent Content-Length: 4 Content-Type: text/plain; charset=utf-16be body 006120ac",
      "Put caf%E9%AC",
      "HeadersReceived true",
      "Sent Content-Type: text/plain Content-Length: 5 body 636166e9ac",
  });
}

TEST_F(HttpClientApp, KeepAliveInAnyLetterCaseKeepsTheConnectionForTheNextRequest) {
  Run("keepalive");
  ExpectLines({
      "HeadersReceived true",
      "Response 200 OK 1.1 [conn 1 req 1]",
      "Connected true",
      "HeadersReceived true",
      "Response 200 OK 1.1 [conn 1 req 2]",
      "HeadersReceived true",
      "Response 200 OK 1.1 [GET /echo HTTP/1.0",
      "Host: 127.0.0.1",
      "User-Agent: Morvane/1.0",
      "Accept-Language: en-us",
      "Connection: keep-alive",
      "body ]",
      // That answer said "close": the next request has a new connection.
      "Connected false",
      "HeadersReceived true",
      "Response 200 OK 1.1 [conn 2 req 1]",
  });
}

TEST_F(HttpClientApp, FollowsFourRedirectsOf301302303AndNotOthers) {
  Run("redirect");
  const std::string base = Base();
  ExpectLines({
      "Redirect " + base + "/r/302.303.",
      "Redirect " + base + "/r/303.",
      "Redirect " + base + "/r/",
      "HeadersReceived true",
      "Response 200 OK 1.1 [landed]",
      // The address, "/" and the path, which has its own "/".
      "From 127.0.0.1//r/301.302.303. 301",
      // Four redirects are followed; the fifth gives "Error".
      "Redirect " + base + "/loop",
      "Redirect " + base + "/loop",
      "Redirect " + base + "/loop",
      "Redirect " + base + "/loop",
      "Redirect " + base + "/loop",
      SocketError("0 ((Unknown Error))", "Redirect max(5) exceeded"),
      "From 127.0.0.1//loop 302",
      "HeadersReceived true",
      "Response 304 Not Modified 1.1 []",
      "HeadersReceived true",
      "Response 307 Temporary Redirect 1.1 [temporary]",
      // noRedirect: a 302 is an ordinary response.
      "HeadersReceived true",
      "Response 302 Found 1.1 [moved]",
      "From  0 " + base + "/r/",
      // A redirected POST is posted again.
      "Redirect " + base + "/r/",
      "HeadersReceived true",
      "Response 200 OK 1.1 [landed]",
  });
  ASSERT_EQ(m_redirects.size(), 9u) << m_app.output;
  EXPECT_EQ(m_redirects[0], "Following redir from " + base + "/r/301.302.303. to " + base + "/r/302.303.");
}

TEST_F(HttpClientApp, BodiesEndAtTheirLengthOrTheServersClose) {
  Run("framing");
  ExpectLines({
      // A pause in a body with Content-Length does not end it.
      "HeadersReceived true",
      "Response 200 OK 1.1 [0123456789]",
      // Without Content-Length the server's close ends it.
      "HeadersReceived true",
      "Response 200 OK 1.0 [until the end]",
      // A close before the announced length is an error.
      "HeadersReceived true",
      SocketError(kClosed, "receive the response body: the server closed after 4 of 10 bytes"),
      // A header block split across chunks.
      "HeadersReceived true",
      "Response 200 Fine 1.0 [body!!]",
      "X-A 1",
      // Without a charset each byte is one character; with one it is honoured.
      "HeadersReceived true",
      "Response 200 OK 1.1 [caf\xC3\xA9]",
      "HeadersReceived true",
      "Response 200 OK 1.1 [caf\xC3\xA9 \xE2\x82\xAC]",
      // What arrives after a complete body is no part of it.
      "HeadersReceived true",
      "Response 200 OK 1.0 [abc]",
      "Later [abc]",
  });
}

TEST_F(HttpClientApp, BodiesGoToFilesAndProgressIsReported) {
  Run("files");
  ASSERT_EQ(m_app.paths.size(), 3u) << m_app.output;
  const std::string sent = m_dir + "/big.bin";
  for (int i = 0; i < 2; ++i) {
    Child cmp = Spawn({"/usr/bin/cmp", sent, m_app.paths[size_t(i)]});
    std::string out;
    EXPECT_EQ(Finish(cmp, &out), 0) << m_app.paths[size_t(i)] << ": " << out;
  }
  // Saving after a download into a file writes an empty file.
  EXPECT_EQ(ReadFile(m_app.paths[2]), "");
  std::vector<std::string> progress;
  std::string body;
  for (const std::string& line : m_lines) {
    if (line.rfind("Progress ", 0) == 0)
      progress.push_back(line.substr(9));
    if (line.rfind("Body ", 0) == 0)
      body = line;
  }
  EXPECT_EQ(body, "Body 0");
  ASSERT_EQ(progress.size(), 2u) << m_app.output;
  // The first "Progress" comes with the first body bytes.
  int current = 0, total = 0, percent = -1;
  ASSERT_EQ(sscanf(progress[0].c_str(), "%d/%d/%d", &current, &total, &percent), 3) << progress[0];
  EXPECT_GT(current, 0);
  EXPECT_EQ(total, 300000);
  EXPECT_EQ(percent, (current * 100 + total / 2) / total);
  // The slow body: 1000 bytes every 1.3 s, at most one "Progress" a second.
  const std::string slow = progress[1];
  const size_t cut = slow.find(';');
  ASSERT_NE(cut, std::string::npos) << slow;
  EXPECT_EQ(slow.substr(cut + 1), "2000/3000/67;3000/3000/100");
  ASSERT_EQ(sscanf(slow.c_str(), "%d/%d/%d", &current, &total, &percent), 3) << slow;
  EXPECT_LE(current, 1000);
  EXPECT_EQ(total, 3000);
}

TEST_F(HttpClientApp, BadResponsesEndInClearErrorsAndOtherSchemesAreRefused) {
  Run("bad");
  ExpectLines({
      "HeadersReceived true",
      SocketError(kTooBig, "receive a response body of 99999999999999 bytes (more than 268435456)"),
      // A negative length is no length: the close ends the body.
      "HeadersReceived true",
      "Response 200 OK 1.0 [abc]",
      SocketError(kTooBig, "receive a response header block larger than 65536 bytes"),
      // A status line without a reason phrase does not match: code 0.
      "HeadersReceived true",
      "Response 0   [ok]",
      // Bytes that are no HTTP reply: an error as soon as that shows.
      SocketError(kInvalid, "receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")"),
      "Garbage undefined 0",
      "HeadersReceived true",
      SocketError(kClosed, "receive the response body: the server closed after 10 of 100 bytes"),
      SocketError(kUnspoken, "request a URL of scheme 'https' (only http is spoken)"),
      SocketError(kUnspoken, "request a URL of scheme '127.0.0.1' (only http is spoken)"),
      // Nothing of the refused requests reached the server: 7 connections.
      "HeadersReceived true",
      "Response 200 OK 1.1 [served 7]",
  });
}

// Numbers past what a client can hold (a length of 2^63 and more, a status
// code of four digits and more, a port past 16 bits in a redirect) and a reply
// of another protocol end the request in an error; nothing wraps into a
// small number or passes as an empty success, with a response file too.
TEST_F(HttpClientApp, NumbersPastTheirBoundsAndRepliesThatAreNotHttpAreErrors) {
  Run("hostile");
  ExpectLines({
      SocketError(kTooBig, "receive a response: a Content-Length out of range (9223372036854775808)"),
      SocketError(kTooBig, "receive a response: a Content-Length out of range (99999999999999999999)"),
      SocketError(kTooBig, "receive a response: a Content-Length out of range (99999999999999999999)"),
      // The largest length is taken as it is, and the close before it is an error.
      "HeadersReceived true",
      SocketError(kClosed, "receive the response body: the server closed after 3 of 9223372036854775807 bytes"),
      SocketError(kInvalid, "receive a response: a status code out of range (99999999999999999999)"),
      SocketError(kInvalid, "receive a response: a status code out of range (1000)"),
      "HeadersReceived true",
      "Response 999 OK 1.0 [ok]",
      SocketError(kInvalid, "receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")"),
      "NotHttp undefined false false",
      "Redirect http://127.0.0.1:65616/echo",
      SocketError(kInvalid, "request a URL whose port is out of range (0 to 65535)"),
      "HeadersReceived true",
      "Response 200 OK 1.1 [served 10]",
  });
}

}  // namespace
