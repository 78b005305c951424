// The HTTP client's texts: splitting a URL, header lists, and the reader of
// a response as it arrives in chunks (header block, status line, body
// framing). Nothing here touches a socket, so the reader runs the same under
// the client's read thread, in tests and under the fuzzer.
//
// The body ends at its announced length (bytes past it belong to no
// response), at the last chunk of the chunked transfer coding (which is
// decoded; it wins over a length), at once for 204 and 304, and otherwise
// when the server closes. A close before that end is a failure (EndAtClose).
// An interim answer (1xx but 101) is dropped before the answer it announces.
//
// Bounds of the reader (a response is outside input):
//  - the header block, up to and including its empty line, is at most
//    kMaxHeaderBlock bytes; a chunk-size line or trailer line at most
//    kMaxChunkLine bytes;
//  - an announced Content-Length reserves at most kMaxReserve bytes ahead;
//  - a body kept in memory is at most kMaxMemoryBody bytes (announced or
//    received); a body written to a response file has no bound.
//  - a reply must begin with "HTTP/"; a status code has at most three
//    digits and a Content-Length at most 63 bits.
// Past a bound the reader fails: Feed answers the reason and takes nothing
// more until the next Reset.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/DT_SysFile.h"

// The parts of a URL that the client uses. The scheme is empty when the
// text names none; port is 80 when it names none.
struct HTTPUrlParts {
  String scheme;
  String host;
  int32_t port = 80;
  // The request target: the path, then the query and fragment as written,
  // trimmed of white space at both ends.
  StringA path;
};
// Splits the text by the client's URL expression. False only when the
// expression itself cannot run (the status then holds the engine's error).
bool SplitHTTPUrl(const String& url, HTTPUrlParts& out);

// (name, value) pairs of 8-bit text; each name at most once, names compared
// without regard to case.
class HTTPHeaderList {
public:
  // The index of the name, -1 when absent.
  int Find(const StringA& name) const;
  const StringA* Value(const StringA& name) const;
  // Replaces the value of an existing name, or appends the pair.
  void Set(const StringA& name, const StringA& value);
  // Appends the pair unless the name is there already.
  void AddIfMissing(const StringA& name, const StringA& value);
  void Clear() { m_pairs.clear(); }
  int Count() const { return int(m_pairs.size()); }
  const StringA& NameAt(int index) const { return m_pairs[size_t(index)].first; }
  const StringA& ValueAt(int index) const { return m_pairs[size_t(index)].second; }

private:
  std::vector<std::pair<StringA, StringA>> m_pairs;
};

// The status line "HTTP/<version> <code> <reason>". A line that does not
// match leaves the three texts empty and the code 0.
struct HTTPStatusLine {
  StringA version;
  StringA codeText;
  StringA reason;
  int32_t code = 0;
};
bool ParseHTTPStatusLine(const StringA& line, HTTPStatusLine& out);

// The URL a Location value names, resolved against the URL of the request
// that got it: an absolute URL stands as it is; "//host/p", "/p", "?q", "#f"
// and relative paths ("p", "../p") take the missing parts from the base.
String ResolveHTTPLocation(const String& base, const String& location);

// The request target as it goes on the request line: white space and other
// control bytes (which would end the line or split it) are written as %XX.
std::string HTTPRequestTarget(const StringA& path);
// Whether a request header may go out as one line: a name is one or more
// bytes without control bytes, blanks or ":"; a value holds no CR, LF or
// zero byte. False names the reason in `why`.
bool CheckHTTPRequestHeader(const StringA& name, const StringA& value, String& why);

class HTTPResponseReader {
public:
  static constexpr size_t kMaxHeaderBlock = 64 * 1024;
  static constexpr int64_t kMaxReserve = int64_t(16) << 20;
  static constexpr int64_t kMaxMemoryBody = int64_t(256) << 20;
  static constexpr size_t kMaxChunkLine = 4096;

  // What one chunk did.
  struct Step {
    bool headersParsed = false;  // the header block was parsed with this chunk
    bool bodyStored = false;     // body bytes were stored
    bool lengthReached = false;  // the body ended with this chunk (or has none)
    String error;                // non-empty: the response failed (see Failed)
    int32_t code = 0;            // then the Windows Sockets number that names it
  };

  // Forgets the last response; the body goes to the file when one is given.
  void Reset(SysFile* file);
  Step Feed(const uint8_t* bytes, size_t count);

  bool HeadersParsed() const { return m_headersParsed; }
  bool Failed() const { return m_failed; }
  // Ends the response as failed (its connection broke off).
  void MarkFailed() { m_failed = true; }
  // The server has closed: empty when that completes the response, else
  // why it does not (nothing arrived, the header block or the body is cut).
  String EndAtClose() const;
  // Whether the body has ended by its framing (the close is not needed).
  bool BodyEnded() const { return m_bodyEnded; }
  bool Chunked() const { return m_chunked; }
  const HTTPStatusLine& Status() const { return m_status; }
  const HTTPHeaderList& Headers() const { return m_headers; }
  // The announced length; 0 when absent, negative, not a number, or when the
  // body is chunked.
  int64_t ContentLength() const { return m_lengthKnown ? m_contentLength : 0; }
  bool KeepAlive() const { return m_keepAlive; }
  // Body bytes stored so far (in the file or in memory).
  int64_t BodyBytes() const { return m_bodyBytes; }
  // The body kept in memory (empty when a file takes it).
  const std::string& Body() const { return *m_body; }
  // The same, shared: Reset starts a new body, so a complete one handed out
  // here stays as it is.
  std::shared_ptr<const std::string> SharedBody() const { return m_body; }
  SysFile* File() const { return m_file.Get(); }
  // Closes and forgets the response file.
  void CloseFile();

private:
  enum class ChunkState { Size, Data, DataEnd, Trailer };
  // False with the reason when the block announces what cannot be taken.
  bool ParseHeaderBlock(size_t length, Step& step);
  bool StoreBody(const uint8_t* bytes, size_t count, Step& step);
  // Body bytes as they arrive, by the framing; false with the reason on failure.
  bool TakeBody(const uint8_t* bytes, size_t count, Step& step);
  bool TakeChunked(const uint8_t* bytes, size_t count, Step& step);
  bool ChunkLine(Step& step);

  std::string m_headerBuffer;
  std::shared_ptr<std::string> m_body = std::make_shared<std::string>();
  Ref<SysFile> m_file;
  HTTPHeaderList m_headers;
  HTTPStatusLine m_status;
  int64_t m_contentLength = 0;
  int64_t m_bodyBytes = 0;
  int64_t m_fed = 0;
  bool m_keepAlive = false;
  bool m_headersParsed = false;
  bool m_failed = false;
  bool m_lengthKnown = false;
  bool m_chunked = false;
  bool m_bodyEnded = false;
  ChunkState m_chunkState = ChunkState::Size;
  uint64_t m_chunkLeft = 0;
  std::string m_chunkLine;
};

// The text of the body bytes: decoded by the charset that the Content-Type
// value declares (UTF-8, UTF-16 in either byte order, Latin-1 and ASCII are
// known), otherwise each byte widened to one UTF-16 unit.
String DecodeHTTPBody(const std::string& body, const StringA* contentType);
// The bytes of a text body by the same charsets; without a known one each
// unit's low byte.
std::string EncodeHTTPBody(const String& text, const StringA* contentType);
