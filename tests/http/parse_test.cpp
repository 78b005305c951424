// The HTTP client's texts: URLs split by the client's expression, status
// lines, and the response reader's framing and bounds.
#include "comm/DT_Sock_HTTPClient_Parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One URL and the parts it must split into. `path` is everything after host and port, query and
// fragment included, and it is narrow text because `HTTPUrlParts` keeps it so, while scheme and
// host are compared as `String`.
struct UrlCase {
  const char16_t* url;
  const char16_t* scheme;
  const char16_t* host;
  int32_t port;
  const char* path;
};

// A missing port becomes 80 whatever the scheme, so the https row expects 80 and not 443. A port
// too large for 32 bits is clamped: 99999999999 reads as 2147483647. Trailing blanks are cut from
// the target while inner ones stay, so "/p q \t" gives "/p q", and a URL that ends after the host
// gives an empty path rather than "/".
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
    // A failed split ends the whole test here, since the parts compared below would mean nothing.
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
    // The same `s` is used throughout, so at the first bad line it still holds 404 and "Not Found"
    // from the good one. The two checks below therefore prove that a failed parse clears the code
    // and the reason.
    EXPECT_FALSE(ParseHTTPStatusLine(bad, s)) << bad;
    EXPECT_EQ(s.code, 0);
    EXPECT_TRUE(s.reason.IsEmpty());
  }
}

// Hands `bytes` to the reader in pieces of `chunk` and goes on to the end even after an error or a
// completed body, as a socket loop with data still queued might. The result is the last error text
// reported, or empty if there was none. Empty `bytes` means the reader is never called.
std::string Feed(HTTPResponseReader& reader, const std::string& bytes, size_t chunk, HTTPResponseReader::Step* last) {
  std::string error;
  // `chunk` must not be zero, or `at` would never advance. The final piece is cut to what remains:
  // 10 bytes in pieces of 7 go in as 7 and then 3.
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    HTTPResponseReader::Step step =
        reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(chunk, bytes.size() - at));
    if (!step.error.IsEmpty())
      error = step.error.ToUtf8().GetChars();
    // Ordinary steps leave `*last` alone, so the step that announced the end is still there after
    // later pieces were fed. If no step ends or fails, the caller's object keeps its initial
    // state.
    if (last && (step.lengthReached || !step.error.IsEmpty()))
      *last = step;
  }
  return error;
}

TEST(HttpResponseReader, FindsTheHeaderBlockInAnyChunkingAndEndsAtTheLength) {
  const std::string response =
      "HTTP/1.0 200 OK\r\ncontent-LENGTH: 5\r\nX-Twice: 1\r\nno colon\r\nX-Twice:  2 \r\nConnection: KEEP-alive\r\n\r\nhello";
  // A size of 1 splits every CR from its LF and every header name from its value, while 1024 is
  // larger than the whole response and delivers it in one call. The result must be the same for
  // each size.
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1024)}) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    HTTPResponseReader::Step last;
    EXPECT_EQ(Feed(reader, response, chunk, &last), "");
    EXPECT_TRUE(last.lengthReached) << chunk;
    EXPECT_EQ(reader.Body(), "hello");
    EXPECT_EQ(reader.ContentLength(), 5);
    EXPECT_TRUE(reader.KeepAlive());
    // X-Twice is sent as "1" and then as "  2 ": the later value replaces the earlier one, the
    // blanks around it are trimmed, and the name is found in another case.
    EXPECT_STREQ(reader.Headers().Value("x-twice")->GetChars(), "2");
    // Five lines follow the status line but three headers count: the line without a colon is
    // skipped and the repeated name is held once.
    EXPECT_EQ(reader.Headers().Count(), 3);
  }
}

// Both sides of the body limit are tried: 268435457 is refused from the header alone, before a
// body byte arrives, while 268435456 is accepted. A negative Content-Length is no error either.
// The first row never ends its header block, so the 65536 limit is what stops the reader from
// collecting it for ever.
TEST(HttpResponseReader, RefusesWhatGoesBeyondItsBounds) {
  struct Case {
    std::string bytes;
    // An empty text means the reader must accept the bytes.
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

// Numbers past their bounds fail the response with the digits as sent (never
// a wrapped or negative value), whatever the chunking; a reply that does not
// begin with "HTTP/" fails as soon as its first bytes show it.
TEST(HttpResponseReader, RefusesNumbersPastTheirBoundsAndRepliesThatAreNotHttp) {
  // The rows sit on the edges of the number parsing. 9223372036854775807 still fits 64 signed bits
  // and so meets the body limit, while one more is out of range. Many leading zeros are fine
  // because the value counts, not the number of digits. Sixty nines come back shortened in the
  // message, which keeps the error text bounded. Status 999 passes and 1000 does not.
  struct Case {
    std::string bytes;
    const char* error;
    int64_t length;  // the length taken when there is no error
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nabc",
       "receive a response body of 9223372036854775807 bytes (more than 268435456)", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nabc",
       "receive a response: a Content-Length out of range (9223372036854775808)", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc",
       "receive a response: a Content-Length out of range (99999999999999999999)", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0000000000000000000000000003\r\n\r\nabc", "", 3},
      {"HTTP/1.0 200 OK\r\nContent-Length: " + std::string(60, '9') + "\r\n\r\n",
       "receive a response: a Content-Length out of range (9999999999999999999999999999999999999999)", 0},
      {"HTTP/1.0 99999999999999999999 OK\r\n\r\n",
       "receive a response: a status code out of range (99999999999999999999)", 0},
      {"HTTP/1.0 1000 OK\r\n\r\n", "receive a response: a status code out of range (1000)", 0},
      {"HTTP/1.0 999 OK\r\nContent-Length: 2\r\n\r\nok", "", 2},
      {"SSH-2.0-Peer\r\n\r\n", "receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")", 0},
      {"HTTX", "receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")", 0},
      {"\r\n\r\nHTTP/1.0 200 OK\r\n\r\n",
       "receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")", 0},
  };
  for (const Case& c : cases) {
    // Fed one byte at a time, a number is cut between its digits, yet the message must still show
    // the same digits as when all arrive at once.
    for (size_t chunk : {size_t(1), size_t(1024)}) {
      HTTPResponseReader reader;
      reader.Reset(nullptr);
      // `Feed` continues after a failure and returns the last error, so a reader that changed its
      // message on later bytes would be caught here.
      EXPECT_EQ(Feed(reader, c.bytes, chunk, nullptr), c.error) << c.bytes;
      // `*c.error != 0` is true when the expected text is not empty, so `Failed()` must agree with
      // whether an error was reported.
      EXPECT_EQ(reader.Failed(), *c.error != 0) << c.bytes;
      // The length is compared for accepted responses; the zeros in the failing rows are fillers.
      if (!*c.error) {
        EXPECT_EQ(reader.ContentLength(), c.length) << c.bytes;
      }
    }
  }
}

// The sizes are hexadecimal: 4 gives "Wiki", 5 gives "pedia" with its ";a=b" extension ignored,
// and A gives the ten bytes of " in\0chunks", 19 in all. The zero chunk and the trailer line X-T
// end the body. "Chunked" is recognised in any case and after another coding, and the gzip named
// before it does not alter the bytes.
TEST(HttpResponseReader, DecodesChunksSplitAnywhereAndEndsAtTheLastOne) {
  static const char kBytes[] =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 2\r\n\r\n"
      "4\r\nWiki\r\n5 ;a=b\r\npedia\r\nA\r\n in\0chunks\r\n0\r\nX-T: 1\r\n\r\nafter";
  // The length is passed explicitly because the text contains a zero byte, at which a plain C
  // string would end; the 1 taken off is the literal's own terminator.
  const std::string response(kBytes, sizeof kBytes - 1);
  // Going through every piece size up to the whole response puts cuts inside size lines, data,
  // line ends and the trailer.
  for (size_t chunk = 1; chunk <= response.size(); ++chunk) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    HTTPResponseReader::Step last;
    ASSERT_EQ(Feed(reader, response, chunk, &last), "") << chunk;
    EXPECT_TRUE(last.lengthReached) << chunk;
    // The transfer coding wins over the length; what follows the end is dropped.
    EXPECT_EQ(reader.Body(), std::string("Wikipedia in\0chunks", 19)) << chunk;
    // The header said 2, but with a chunked coding the length is not taken and reads as 0.
    EXPECT_EQ(reader.ContentLength(), 0);
    EXPECT_TRUE(reader.EndAtClose().IsEmpty());
  }
}

// `EndAtClose` decides whether a closed connection is a normal end. Without a length or chunks the
// close is the end of the body; with either, it is an error unless the body was already complete.
// A 204 has no body, so its Content-Length of 9 is not waited for. The 22 bytes in the second row
// are the 17 of the status line plus the 5 of "X-A: ".
TEST(HttpResponseReader, ACloseEndsOnlyABodyWithoutFraming) {
  struct Case {
    std::string bytes;
    const char* atClose;  // empty: the close completes the response
  } cases[] = {
      {"", "receive a response: the server closed the connection without answering"},
      {"HTTP/1.0 200 OK\r\nX-A: ", "receive a response: the server closed inside the header block, after 22 bytes"},
      {"HTTP/1.0 200 OK\r\n\r\nuntil the close", ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nab",
       "receive the response body: the server closed after 2 of 3 bytes"},
      {"HTTP/1.0 204 No Content\r\nContent-Length: 9\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab",
       "receive the response body: the server closed before the last chunk"},
  };
  for (const Case& c : cases) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    // Feeding a truncated response is not yet an error, because more bytes could still come; the
    // shortfall is known at the close. The first row feeds nothing, so the reader answers straight
    // after `Reset`.
    EXPECT_EQ(Feed(reader, c.bytes, 1024, nullptr), "") << c.bytes;
    EXPECT_STREQ(reader.EndAtClose().ToUtf8().GetChars(), c.atClose) << c.bytes;
  }
}

// Blanks and then an extension may follow a size, but "3 x" has something else there and is
// refused, as is an empty size line. In "1\r\nab" the byte after the data should begin the line
// end. The 5000 ones are all valid digits without a line end, so the line limit stops them.
TEST(HttpResponseReader, RefusesChunkFramingThatIsNotHexOrTooLong) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string framing;
    const char* error;
  } cases[] = {
      {"zz\r\n", "receive a chunked body: a chunk size that is not a hexadecimal number"},
      {"\r\n", "receive a chunked body: a chunk size that is not a hexadecimal number"},
      {"3 x\r\n", "receive a chunked body: a chunk size that is not a hexadecimal number"},
      {"1\r\nab\r\n", "receive a chunked body: a chunk longer than its size"},
      {"FFFFFFFFFFFFFFFFFF\r\n", "receive a chunked body: a chunk size out of range"},
      {std::string(5000, '1'), "receive a chunked body: a line longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    HTTPResponseReader reader;
    reader.Reset(nullptr);
    EXPECT_EQ(Feed(reader, head + c.framing, 1024, nullptr), c.error) << c.framing;
    EXPECT_TRUE(reader.Failed());
  }
}

// The base's last segment "c" is dropped before a relative path is joined: "d" gives /a/b/d and
// "../d" gives /a/d. Surplus ".." stops at the root. "?z=2" keeps the path and replaces the query,
// "#g" keeps both, and an empty location gives the base back. A location with its own scheme is
// returned unchanged.
TEST(HttpLocation, ResolvesAgainstTheRequestsUrl) {
  const char16_t* base = u"http://h:8080/a/b/c?q=1#f";
  const struct {
    const char16_t* location;
    const char16_t* url;
  } cases[] = {
      {u"http://other/x", u"http://other/x"},
      {u"ftp:rest", u"ftp:rest"},
      {u"//other:81/x", u"http://other:81/x"},
      {u"/x/y", u"http://h:8080/x/y"},
      {u"d", u"http://h:8080/a/b/d"},
      {u"./d/", u"http://h:8080/a/b/d/"},
      {u"../d?z=2", u"http://h:8080/a/d?z=2"},
      {u"../../../../d", u"http://h:8080/d"},
      {u"..", u"http://h:8080/a/"},
      {u"?z=2", u"http://h:8080/a/b/c?z=2"},
      {u"#g", u"http://h:8080/a/b/c?q=1#g"},
      {u"  /spaced ", u"http://h:8080/spaced"},
      {u"", base},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveHTTPLocation(base, c.location), String(c.url)) << String(c.location).ToUtf8().GetChars();
  // A base without a path counts as the root, so a slash is put between host and "x".
  EXPECT_EQ(ResolveHTTPLocation(u"http://h", u"x"), String(u"http://h/x"));
  // Port 80 is left out of the result, unlike the 8080 in the rows above.
  EXPECT_EQ(ResolveHTTPLocation(u"http://h:80/p", u"/x"), String(u"http://h/x"));
}

TEST(HttpBody, KeepsZeroBytesWithAndWithoutACharset) {
  // The length 6 is given because the bytes contain zeros and end with one.
  const std::string bytes("a\0\xE2\x82\xAC\0", 6);
  // Without a content type each byte becomes one unit, six in all; read as UTF-8 below, the three
  // bytes of the euro sign join into one and four units remain.
  EXPECT_EQ(DecodeHTTPBody(bytes, nullptr), String::FromUnits(u"a\0\u00E2\u0082\u00AC\0", 6));
  StringA utf8("text/plain; charset=utf-8");
  EXPECT_EQ(DecodeHTTPBody(bytes, &utf8), String::FromUnits(u"a\0\u20AC\0", 4));
  StringA utf16("text/plain; charset=utf-16le");
  EXPECT_EQ(DecodeHTTPBody(std::string("a\0\0\0b\0", 6), &utf16), String::FromUnits(u"a\0b", 3));
}

TEST(HttpBody, HonoursTheDeclaredCharsetElseWidensEachByte) {
  const std::string bytes = "caf\xC3\xA9";
  EXPECT_EQ(DecodeHTTPBody(bytes, nullptr), String(u"caf\u00C3\u00A9"));
  // The charset name may be quoted and in upper case.
  StringA utf8("text/plain; charset=\"UTF-8\"");
  EXPECT_EQ(DecodeHTTPBody(bytes, &utf8), String(u"caf\u00E9"));
  StringA latin("text/plain; charset=iso-8859-1");
  EXPECT_EQ(DecodeHTTPBody(bytes, &latin), String(u"caf\u00C3\u00A9"));
  StringA utf16("text/plain;charset=utf-16");
  // The FF FE mark selects little-endian order and does not appear in the text. The literal is in
  // two pieces because the "a" would otherwise be read as another digit of the hexadecimal escape.
  EXPECT_EQ(DecodeHTTPBody(std::string("\xFF\xFE" "a\0b\0", 6), &utf16), String(u"ab"));
}

}  // namespace
