// The HTTP client's texts: URLs split by the client's expression, status
// lines, and the response reader's framing and bounds.
#include "comm/DT_Sock_HTTPClient_Parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
  const char16_t* url;
  const char16_t* scheme;
  const char16_t* host;
  int32_t port;
  const char* path;
};

TEST(HttpUrl, SplitsSchemeHostPortAndTarget) {
  const UrlCase cases[] = {
      {u"http://example.com:8080/a/b?x=1&y=2#top", u"http", u"example.com", 8080, "/a/b?x=1&y=2#top"},
      {u"http://example.com", u"http", u"example.com", 80, ""},
      {u"http://h/p q \t", u"http", u"h", 80, "/p q"},
      {u"example.com/path", u"", u"example.com", 80, "/path"},
      {u"https://secure.test/x", u"https", u"secure.test", 80, "/x"},
      // A name, a colon and digits: the name is taken as the scheme.
      {u"localhost:8080/x", u"localhost", u"8080", 80, "/x"},
      {u"http://h:99999999999/", u"http", u"h", 2147483647, "/"},
  };
  for (const UrlCase& c : cases) {
    HTTPUrlParts parts;
    ASSERT_TRUE(SplitHTTPUrl(String(c.url), parts));
    EXPECT_EQ(parts.scheme, String(c.scheme)) << String(c.url).ToUtf8().GetChars();
    EXPECT_EQ(parts.host, String(c.host)) << String(c.url).ToUtf8().GetChars();
    EXPECT_EQ(parts.port, c.port) << String(c.url).ToUtf8().GetChars();
    EXPECT_STREQ(parts.path.GetChars(), c.path) << String(c.url).ToUtf8().GetChars();
  }
}

TEST(HttpStatusLine, ReadsVersionCodeAndReason) {
  HTTPStatusLine s;
  EXPECT_TRUE(ParseHTTPStatusLine("HTTP/1.1 404 Not Found", s));
  EXPECT_STREQ(s.version.GetChars(), "1.1");
  EXPECT_EQ(s.code, 404);
  EXPECT_STREQ(s.reason.GetChars(), "Not Found");
  // Without a space after the code (no reason phrase) the line does not match.
  for (const char* bad : {"HTTP/1.0 200", "garbage", "", "HTTP/x 200 OK"}) {
    EXPECT_FALSE(ParseHTTPStatusLine(bad, s)) << bad;
    EXPECT_EQ(s.code, 0);
    EXPECT_TRUE(s.reason.IsEmpty());
  }
}

std::string Feed(HTTPResponseReader& reader, const std::string& bytes, size_t chunk, HTTPResponseReader::Step* last) {
  std::string error;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    HTTPResponseReader::Step step =
        reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(chunk, bytes.size() - at));
    if (!step.error.IsEmpty())
      error = step.error.ToUtf8().GetChars();
    if (last && (step.lengthReached || !step.error.IsEmpty()))
      *last = step;
  }
  return error;
}

TEST(HttpResponseReader, FindsTheHeaderBlockInAnyChunkingAndEndsAtTheLength) {
  const std::string response =
      "HTTP/1.0 200 OK\r\ncontent-LENGTH: 5\r\nX-Twice: 1\r\nno colon\r\nX-Twice:  2 \r\nConnection: KEEP-alive\r\n\r\nhello";
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1024)}) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    HTTPResponseReader::Step last;
    EXPECT_EQ(Feed(reader, response, chunk, &last), "");
    EXPECT_TRUE(last.lengthReached) << chunk;
    EXPECT_EQ(reader.Body(), "hello");
    EXPECT_EQ(reader.ContentLength(), 5);
    EXPECT_TRUE(reader.KeepAlive());
    EXPECT_STREQ(reader.Headers().Value("x-twice")->GetChars(), "2");
    EXPECT_EQ(reader.Headers().Count(), 3);
  }
}

TEST(HttpResponseReader, RefusesWhatGoesBeyondItsBounds) {
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n" + std::string(70000, 'x'), "receive a response header block larger than 65536 bytes"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 268435457\r\n\r\n",
       "receive a response body of 268435457 bytes (more than 268435456)"},
      {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nabc", ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 268435456\r\n\r\nabc", ""},
  };
  for (const Case& c : cases) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    EXPECT_EQ(Feed(reader, c.bytes, 1024, nullptr), c.error);
    // An announced length reserves at most 16 MiB ahead.
    EXPECT_LE(reader.Body().capacity(), size_t(HTTPResponseReader::kMaxReserve) + 64);
  }
}

TEST(HttpBody, HonoursTheDeclaredCharsetElseWidensEachByte) {
  const std::string bytes = "caf\xC3\xA9";
  EXPECT_EQ(DecodeHTTPBody(bytes, nullptr), String(u"caf\u00C3\u00A9"));
  StringA utf8("text/plain; charset=\"UTF-8\"");
  EXPECT_EQ(DecodeHTTPBody(bytes, &utf8), String(u"caf\u00E9"));
  StringA latin("text/plain; charset=iso-8859-1");
  EXPECT_EQ(DecodeHTTPBody(bytes, &latin), String(u"caf\u00C3\u00A9"));
  StringA utf16("text/plain;charset=utf-16");
  EXPECT_EQ(DecodeHTTPBody(std::string("\xFF\xFE" "a\0b\0", 6), &utf16), String(u"ab"));
}

}  // namespace
