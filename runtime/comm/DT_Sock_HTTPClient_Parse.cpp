// The HTTP client's texts (see the header).
#include "comm/DT_Sock_HTTPClient_Parse.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_Status.h"
#include "platform/kernel/Decimal.h"
#include "platform/kernel/Utf8.h"
#include "system/DT_SysFile.h"
#include "values/DT_RegEx.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Groups: 2 scheme, 6 host, 8 port digits, 9 path; the query and fragment
// follow group 9 and are kept with it.
const char16_t kUrlPattern[] =
    u"^(([^:/?#]+):)?((//)?(([^:/?#]*)))?(:([0-9]*))?([^?#]*)(\\?([^#]*))?(#(.*))?";
// On "HTTP/1.1 404 Not Found" the groups hold "1.1", "404" and "Not Found".
const char16_t kStatusPattern[] = u"^HTTP/([0-9]+.[0-9]+) *([0-9\\.]+) * (.*)";

// Lists the six ASCII blanks itself, so trimming does not depend on the locale and takes any char
// value, negative ones included.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Moves both ends inward without needing a zero terminator, so callers can pass a slice of a
// larger buffer. A slice of blanks alone gives an empty string.
StringA TrimA(const char* text, size_t length) {
  size_t from = 0, to = length;
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return StringA(text + from, int(to - from));
}

// The decimal value of the leading digits, saturated at the bound; 0
// without digits.
int64_t LeadingDecimal(const char* text, size_t length, int64_t bound) {
  // The cast back cannot overflow: the value is held to the bound, and the bound was an int64_t to
  // begin with.
  return int64_t(plat::ReadDecimal(text, length, uint64_t(bound)).value);
}

// Shows at most the first 40 bytes of a field a peer sent.
String ShownField(const char* text, size_t length) {
  // The cut keeps error texts short however long the field is.
  return String(StringA(text, int(std::min<size_t>(length, 40))));
}

}  // namespace

bool SplitHTTPUrl(const String& url, HTTPUrlParts& out) {
  Ref<RegEx> expression = DT_NEW RegEx();
  if (!expression->Compile(String(kUrlPattern)))
    return false;
  out = HTTPUrlParts();
  // No match leaves the default parts in place. The status then decides the result, since an
  // engine error also lands here.
  if (expression->Match(url) <= 0)
    return Status::IsOK();
  out.scheme = expression->GetCapture(2, String());
  out.host = expression->GetCapture(6, String());
  const String digits = expression->GetCapture(8, String());
  // Without digits the port keeps the default that HTTPUrlParts gives it.
  if (!digits.IsEmpty()) {
    const StringA narrow(digits);
    out.port = int32_t(LeadingDecimal(narrow.GetChars(), size_t(narrow.Length()), INT32_MAX));
  }
  // The path, then everything after it as written.
  const int start = std::max(0, expression->GetCaptureStart(9));
  // Taking the rest of the URL from group 9's start keeps the query and fragment in the path.
  // ResolveHTTPLocation cuts them off again when it needs the bare path.
  const StringA path(url.Mid(start));
  out.path = TrimA(path.GetChars(), size_t(path.Length()));
  return true;
}

// --- Header lists -------------------------------------------------------------------------

int HTTPHeaderList::Find(const StringA& name) const {
  for (size_t i = 0; i < m_pairs.size(); ++i)
    if (m_pairs[i].first.EqualsNoCase(name))
      return int(i);
  return -1;
}

// The pointer refers into the list, so it is good only until the list is next changed: Set or
// AddIfMissing may move the pairs.
const StringA* HTTPHeaderList::Value(const StringA& name) const {
  const int i = Find(name);
  return i < 0 ? nullptr : &m_pairs[size_t(i)].second;
}

// Names match without regard to case. Replacing a value keeps the pair's place and the spelling of
// the name that was stored first.
void HTTPHeaderList::Set(const StringA& name, const StringA& value) {
  const int i = Find(name);
  if (i >= 0)
    m_pairs[size_t(i)].second = value;
  else
    m_pairs.emplace_back(name, value);
}

// Fills in defaults without overriding a value that is already set under any casing of the name.
void HTTPHeaderList::AddIfMissing(const StringA& name, const StringA& value) {
  if (Find(name) < 0)
    m_pairs.emplace_back(name, value);
}

// --- The status line -------------------------------------------------------------------------

bool ParseHTTPStatusLine(const StringA& line, HTTPStatusLine& out) {
  // Reset first, so a line that fails to parse leaves no version, code or reason from an earlier
  // one.
  out = HTTPStatusLine();
  Ref<RegEx> expression = DT_NEW RegEx();
  if (!expression->Compile(String(kStatusPattern)))
    return false;
  const String text(line);
  // Four captures are the whole match and the three groups; fewer means that the line did not fit
  // the pattern.
  if (expression->Match(text) < 4) {
    // A line the engine gave up on is no status line either.
    Status::ClearError(true);
    return false;
  }
  out.version = StringA(expression->GetCapture(1, String()));
  out.codeText = StringA(expression->GetCapture(2, String()));
  out.reason = StringA(expression->GetCapture(3, String()));
  // The code group also lets dots through: "403.7" gives code 403, while codeText keeps the text
  // as sent for ParseHeaderBlock's range check and for messages.
  out.code = int32_t(LeadingDecimal(out.codeText.GetChars(), size_t(out.codeText.Length()), INT32_MAX));
  return true;
}

// --- Locations -------------------------------------------------------------------------------

namespace {

// Whether the text starts with a scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":".
bool HasScheme(const std::u16string& text) {
  // Setting bit 0x20 folds "A" to "Z" onto "a" to "z", and no other ASCII character lands in that
  // range.
  if (text.empty() || !((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z'))
    return false;
  for (char16_t c : text) {
    if (c == u':')
      return true;
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    // A slash, "?" or "#" ends the scan here, so a colon later in a path or query, as in "a/b:c",
    // does not make the text absolute.
    if (!letter && !(c >= '0' && c <= '9') && c != u'+' && c != u'-' && c != u'.')
      return false;
  }
  return false;
}

// The path with its "." and ".." segments taken out.
std::u16string RemoveDotSegments(const std::u16string& path) {
  // Works as a stack: a plain segment is pushed and ".." pops one. "/a/b/../c" keeps a and b,
  // drops b, adds c and gives "/a/c".
  std::vector<std::u16string> kept;
  size_t at = path.empty() || path[0] != u'/' ? 0 : 1;
  bool slashAtEnd = false;
  // The bound is inclusive so that the empty segment after a final slash is seen. "/a/" yields "a"
  // and an empty segment, which puts the slash back; with a strict bound it would become "/a".
  while (at <= path.size()) {
    size_t slash = path.find(u'/', at);
    const size_t end = slash == std::u16string::npos ? path.size() : slash;
    const std::u16string segment = path.substr(at, end - at);
    // Set anew for each segment, so only the last one counts: "/a/b/.." ends as "/a/", a folder,
    // and not as "/a".
    slashAtEnd = segment == u"." || segment == u"..";
    if (segment == u"..") {
      // A ".." with nothing left to drop is ignored, so the path cannot climb above the root.
      if (!kept.empty())
        kept.pop_back();
    } else if (segment != u".") {
      kept.push_back(segment);
      slashAtEnd = false;
    }
    if (slash == std::u16string::npos)
      break;
    at = slash + 1;
  }
  std::u16string out;
  for (const std::u16string& segment : kept)
    out += u"/" + segment;
  if (slashAtEnd || out.empty())
    out += u"/";
  return out;
}

}  // namespace

String ResolveHTTPLocation(const String& base, const String& location) {
  std::u16string target(location.GetWChars(), size_t(location.Length()));
  while (!target.empty() && (target.back() == u' ' || target.back() == u'\t'))
    target.pop_back();
  while (!target.empty() && (target.front() == u' ' || target.front() == u'\t'))
    target.erase(0, 1);
  if (target.empty())
    return base;
  // An absolute target is returned as written apart from the trimming; its dot segments stay.
  if (HasScheme(target))
    return String::FromUnits(target.data(), int(target.size()));
  HTTPUrlParts parts;
  SplitHTTPUrl(base, parts);
  const std::u16string scheme = parts.scheme.IsEmpty() ? std::u16string(u"http")
                                                        : std::u16string(parts.scheme.GetWChars());
  // A target starting with "//" brings its own host and port and borrows only the scheme of the
  // base.
  if (target.compare(0, 2, u"//") == 0)
    return String::FromUnits((scheme + u":" + target).c_str(), int(scheme.size() + 1 + target.size()));
  std::u16string origin = scheme + u"://" + std::u16string(parts.host.GetWChars());
  // Port 80 is left out of the result; any other port must be carried over, or the redirect would
  // go to another server port.
  if (parts.port != 80) {
    String port;
    port.Format(u":%d", int(parts.port));
    origin += port.GetWChars();
  }
  // The base's path, and what follows it (query, fragment).
  const String basePathText(parts.path);
  std::u16string basePath(basePathText.GetWChars(), size_t(basePathText.Length()));
  // SplitHTTPUrl leaves the query and fragment on the path. They have to come off before the last
  // slash is looked for, since a query may hold slashes too.
  const size_t cut = basePath.find_first_of(u"?#");
  std::u16string baseRest = cut == std::u16string::npos ? std::u16string() : basePath.substr(cut);
  if (cut != std::u16string::npos)
    basePath.resize(cut);
  if (basePath.empty())
    basePath = u"/";
  std::u16string resolved;
  // A query alone replaces the base's query and fragment but keeps its whole path, last segment
  // included.
  if (target[0] == u'?') {
    resolved = basePath + target;
  } else if (target[0] == u'#') {
    // A fragment alone keeps the base's query and replaces only the old fragment: "?q#old" with
    // "#new" gives "?q#new".
    const size_t fragment = baseRest.find(u'#');
    resolved = basePath + (fragment == std::u16string::npos ? baseRest : baseRest.substr(0, fragment)) + target;
  } else {
    // A path: absolute, or relative to the base's folder; its dot segments go.
    const size_t split = target.find_first_of(u"?#");
    std::u16string path = split == std::u16string::npos ? target : target.substr(0, split);
    // The query and fragment are set aside so that dots inside them, as in "?p=../x", are not
    // taken for path segments.
    const std::u16string rest = split == std::u16string::npos ? std::u16string() : target.substr(split);
    if (path.empty() || path[0] != u'/')
      path = basePath.substr(0, basePath.rfind(u'/') + 1) + path;
    resolved = RemoveDotSegments(path) + rest;
  }
  const std::u16string url = origin + resolved;
  return String::FromUnits(url.data(), int(url.size()));
}

// --- The response reader ---------------------------------------------------------------------

std::string HTTPRequestTarget(const StringA& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string target;
  target.reserve(size_t(path.Length()));
  for (int i = 0; i < path.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path.GetChars()[i]);
    // A raw space or line break would end the target early on the request line, so these bytes go
    // out as percent escapes: "a b" becomes "a%20b". An existing "%" is left alone, so an escaped
    // path is not escaped twice. Bytes from 0x80 up pass unchanged.
    if (c <= 0x20 || c == 0x7F) {
      target += '%';
      target += kHex[c >> 4];
      target += kHex[c & 15];
    } else {
      target += char(c);
    }
  }
  return target;
}

// Checks one header before it is written. On false, why holds a phrase starting with "send", which
// names the operation that failed; on true it is left untouched.
bool CheckHTTPRequestHeader(const StringA& name, const StringA& value, String& why) {
  const char* n = name.GetChars();
  bool nameOk = name.Length() > 0;
  for (int i = 0; nameOk && i < name.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(n[i]);
    // A colon would end the name early, and a blank or control byte would break the header line.
    // Bytes from 0x80 up are accepted.
    nameOk = c > 0x20 && c != 0x7F && c != ':';
  }
  if (!nameOk) {
    why = u"send a request header whose name is empty or holds a blank, a control byte or ':'";
    return false;
  }
  for (int i = 0; i < value.Length(); ++i) {
    const char c = value.GetChars()[i];
    // A line break in a value would start another header line or end the header block. An empty
    // value passes.
    if (c == '\r' || c == '\n' || c == '\0') {
      why.Format(u"send a request header '%s' whose value holds a line break or a zero byte",
                 ShownField(n, size_t(name.Length())).GetWChars());
      return false;
    }
  }
  return true;
}

// Must run before each response, since a reader that has failed or reached its end takes nothing
// more until then. A file makes the body go to disk; null keeps it in memory.
void HTTPResponseReader::Reset(SysFile* file) {
  m_headerBuffer.clear();
  // A new string, not a cleared one: whoever still holds the previous response's body keeps it
  // unchanged.
  m_body = std::make_shared<std::string>();
  m_file = file;
  m_headers.Clear();
  m_status = HTTPStatusLine();
  m_contentLength = 0;
  m_bodyBytes = 0;
  // Counts every byte received, headers included, so that EndAtClose can tell a silent server from
  // one that stopped midway.
  m_fed = 0;
  m_keepAlive = false;
  m_headersParsed = false;
  m_failed = false;
  m_lengthKnown = false;
  m_chunked = false;
  m_bodyEnded = false;
  m_chunkState = ChunkState::Size;
  m_chunkLeft = 0;
  m_chunkLine.clear();
}

// Belongs after the last Feed of a response: with the pointer cleared, StoreBody would put further
// bytes in memory. A second call does nothing.
void HTTPResponseReader::CloseFile() {
  if (m_file)
    m_file->Close();
  m_file = nullptr;
}

// Reads the status line and fields from the first length bytes of m_headerBuffer, then settles how
// the body is framed: chunked, by length, or neither, which means until the close. On false, step
// carries the error and Feed marks the reader as failed.
bool HTTPResponseReader::ParseHeaderBlock(size_t length, Step& step) {
  const char* text = m_headerBuffer.data();
  size_t at = 0;
  bool first = true;
  while (at < length) {
    const char* lf = static_cast<const char*>(memchr(text + at, '\n', length - at));
    // Without a line feed the line runs to the end of the block. The position then passes length
    // by one, which ends the loop.
    size_t end = lf ? size_t(lf - text) : length;
    size_t lineEnd = end;
    if (lineEnd > at && text[lineEnd - 1] == '\r')
      --lineEnd;
    const char* line = text + at;
    const size_t lineLength = lineEnd - at;
    at = end + 1;
    if (first) {
      first = false;
      ParseHTTPStatusLine(StringA(line, int(lineLength)), m_status);
      continue;
    }
    if (lineLength == 0)
      break;
    const char* colon = static_cast<const char*>(memchr(line, ':', lineLength));
    if (!colon)
      continue;
    StringA name = TrimA(line, size_t(colon - line));
    StringA value = TrimA(colon + 1, lineLength - size_t(colon + 1 - line));
    // Set replaces, so of several fields with the same name only the last value is kept.
    m_headers.Set(name, value);
  }
  // A code has three digits; more than that is no status a client can act on.
  const plat::DecimalResult code =
      plat::ReadDecimal(m_status.codeText.GetChars(), size_t(m_status.codeText.Length()), 999);
  // A code such as 1000 is refused here, before anything acts on the clamped number.
  if (code.status == plat::DecimalRead::TooLarge) {
    step.error.Format(u"receive a response: a status code out of range (%s)",
                      ShownField(m_status.codeText.GetChars(), size_t(m_status.codeText.Length())).GetWChars());
    step.code = plat::net::kWsaEinval;
    return false;
  }
  if (const StringA* field = m_headers.Value("content-length")) {
    StringA trimmed = TrimA(field->GetChars(), size_t(field->Length()));
    // Only digits announce a length ("-5" or "abc" announce none).
    const plat::DecimalResult length = plat::ReadDecimal(trimmed.GetChars(), size_t(trimmed.Length()), INT64_MAX);
    if (length.status == plat::DecimalRead::TooLarge) {
      step.error.Format(u"receive a response: a Content-Length out of range (%s)",
                        ShownField(trimmed.GetChars(), size_t(trimmed.Length())).GetWChars());
      step.code = kSocketMessageTooBig;
      return false;
    }
    // Without a usable number the length stays unknown, and the body runs to the close unless a
    // transfer coding says otherwise.
    m_lengthKnown = length.status == plat::DecimalRead::Ok;
    m_contentLength = int64_t(length.value);
  }
  // The transfer coding wins over a length; only its last coding frames the
  // body ("gzip, chunked" is chunked; a body of another coding ends at the close).
  if (const StringA* field = m_headers.Value("transfer-encoding")) {
    const char* text = field->GetChars();
    const char* lastComma = strrchr(text, ',');
    const char* last = lastComma ? lastComma + 1 : text;
    m_chunked = TrimA(last, strlen(last)).EqualsNoCase("chunked");
    // Dropped for any transfer coding, not only chunked, since the length does not describe the
    // coded bytes.
    m_lengthKnown = false;
  }
  // These have no body whatever they announce.
  if (m_status.code == 204 || m_status.code == 304) {
    // Comes after both framing fields so that it overrides them. A 304 may announce the length of
    // a body it does not send, and waiting for that body would stall the response.
    m_chunked = false;
    m_lengthKnown = true;
    m_contentLength = 0;
  }
  // The whole value must be "keep-alive", in any case. Without the field the flag stays false,
  // whatever the HTTP version.
  if (const StringA* field = m_headers.Value("Connection"))
    m_keepAlive = field->EqualsNoCase("keep-alive");
  return true;
}

bool HTTPResponseReader::StoreBody(const uint8_t* bytes, size_t count, Step& step) {
  if (count == 0)
    return true;
  if (m_file) {
    // A short write counts as a failure, since the file would miss bytes in the middle.
    if (m_file->Write(bytes, int(count)) != int(count)) {
      step.error = u"write the response file";
      step.code = plat::net::WsaFromErrno(Status::GetErrorErrno());
      return false;
    }
  } else {
    // Checked on every append because a chunked body, or one that ends at the close, has no total
    // to check in advance. A body written to a file is not bounded here.
    if (int64_t(m_body->size() + count) > kMaxMemoryBody) {
      step.error.Format(u"receive a response body larger than %d bytes", int(kMaxMemoryBody));
      step.code = kSocketMessageTooBig;
      return false;
    }
    m_body->append(reinterpret_cast<const char*>(bytes), count);
  }
  m_bodyBytes += int64_t(count);
  return true;
}

// Takes bytes in pieces of any size and reports in the Step what this piece brought about. Until
// the header block is whole the bytes gather in m_headerBuffer; from then on they go straight to
// TakeBody.
HTTPResponseReader::Step HTTPResponseReader::Feed(const uint8_t* bytes, size_t count) {
  Step step;
  // After a failure further bytes give an empty Step, so the error is reported once.
  if (m_failed)
    return step;
  m_fed += int64_t(count);
  const uint8_t* body = bytes;
  size_t bodyCount = count;
  if (!m_headersParsed) {
    // The terminator may straddle the previous chunk's end.
    size_t from = m_headerBuffer.size() >= 3 ? m_headerBuffer.size() - 3 : 0;
    m_headerBuffer.append(reinterpret_cast<const char*>(bytes), count);
    size_t p = 0;
    // Each pass handles one header block; a second pass is needed only after an interim answer.
    for (;;) {
      // A reply is HTTP from its first five bytes on; anything else (another
      // protocol on the port, noise) fails at once.
      static const char kVersionStart[] = "HTTP/";
      const size_t known = std::min<size_t>(m_headerBuffer.size(), sizeof kVersionStart - 1);
      // Compares only as many bytes as have arrived: "HT" passes and waits for more, while "SSH-"
      // fails at its first byte.
      if (m_headerBuffer.compare(0, known, kVersionStart, known) != 0) {
        m_failed = true;
        step.error = u"receive a response: the reply is not HTTP (it does not begin with \"HTTP/\")";
        step.code = plat::net::kWsaEinval;
        return step;
      }
      p = m_headerBuffer.find("\r\n\r\n", from);
      if (p == std::string::npos || p + 4 > kMaxHeaderBlock) {
        // A terminator found beyond the bound also ends up here, because the buffer then holds at
        // least that many bytes. Below the bound the method just waits for the next piece.
        if (m_headerBuffer.size() >= kMaxHeaderBlock) {
          m_failed = true;
          step.error.Format(u"receive a response header block larger than %d bytes", int(kMaxHeaderBlock));
          step.code = kSocketMessageTooBig;
        }
        return step;
      }
      // The two extra bytes are the line break that closes the last field; the empty line after it
      // is left out.
      if (!ParseHeaderBlock(p + 2, step)) {
        m_failed = true;
        return step;
      }
      // An interim answer (100 Continue, 102, 103) only says that the answer
      // is coming: it is dropped and the next header block read. 101 would
      // switch protocols, which this client never asks for: it stands.
      if (m_status.code < 100 || m_status.code > 199 || m_status.code == 101)
        break;
      // The final answer may already follow in the same piece, so only the interim block is
      // removed and the rest is parsed in the next pass.
      m_headerBuffer.erase(0, p + 4);
      // Fields and framing of the interim answer must not leak into the final one; a leftover
      // length would cut its body wrongly.
      m_headers.Clear();
      m_status = HTTPStatusLine();
      m_contentLength = 0;
      m_keepAlive = false;
      m_lengthKnown = false;
      m_chunked = false;
      // The remaining bytes have not been searched yet, so the search starts at their beginning.
      from = 0;
      if (m_headerBuffer.empty())
        return step;
    }
    m_headersParsed = true;
    step.headersParsed = true;
    // Refuses an oversized body as soon as it is announced, before any of it is stored. With a
    // file there is no such limit.
    if (m_lengthKnown && m_contentLength > kMaxMemoryBody && !m_file) {
      m_failed = true;
      step.error.Format(u"receive a response body of %s bytes (more than %d)",
                        String(std::to_string(m_contentLength).c_str()).GetWChars(), int(kMaxMemoryBody));
      step.code = kSocketMessageTooBig;
      return step;
    }
    // The reservation is capped, so an announced length alone cannot claim a large amount of
    // memory; beyond the cap the string grows as data arrives.
    if (m_lengthKnown && m_contentLength > 0 && !m_file)
      m_body->reserve(size_t(std::min(m_contentLength, kMaxReserve)));
    // What follows the empty line is body.
    body = reinterpret_cast<const uint8_t*>(m_headerBuffer.data()) + p + 4;
    bodyCount = m_headerBuffer.size() - (p + 4);
    // An empty body has to be ended here: TakeBody returns early on zero bytes and would never
    // report the end.
    if (m_lengthKnown && m_contentLength == 0) {
      m_bodyEnded = true;
      step.lengthReached = true;
    }
  }
  const bool ok = TakeBody(body, bodyCount, step);
  // Released only now, because body pointed into this buffer during TakeBody.
  if (step.headersParsed)
    m_headerBuffer = std::string();
  if (!ok)
    m_failed = true;
  return step;
}

// Picks the framing: chunked first, then the announced length, else everything up to the close.
// False means that step holds the error.
bool HTTPResponseReader::TakeBody(const uint8_t* bytes, size_t count, Step& step) {
  // What arrives after the end belongs to no response.
  if (m_bodyEnded || count == 0)
    return true;
  if (m_chunked)
    return TakeChunked(bytes, count, step);
  // Never stores past the announced end: with a length of 10, 8 bytes stored and 5 arriving, 2 are
  // taken and 3 dropped.
  if (m_lengthKnown)
    count = size_t(std::min<int64_t>(int64_t(count), m_contentLength - m_bodyBytes));
  if (!StoreBody(bytes, count, step))
    return false;
  step.bodyStored = true;
  if (m_lengthKnown && m_bodyBytes == m_contentLength) {
    m_bodyEnded = true;
    step.lengthReached = true;
  }
  return true;
}

// Takes a line of the chunked framing from m_chunkLine (complete, its LF
// removed, a CR before it too) and moves the state on.
bool HTTPResponseReader::ChunkLine(Step& step) {
  // A framing line that breaks the coding (WSAEINVAL).
  auto invalid = [&step](const char16_t* what) {
    step.error = what;
    step.code = plat::net::kWsaEinval;
    return false;
  };
  // A reference to the member, so the clear at the end makes room for the next framing line.
  std::string& line = m_chunkLine;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  switch (m_chunkState) {
    case ChunkState::Size: {
      // Hex digits, then extensions after ";" (ignored).
      size_t i = 0;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      uint64_t size = 0;
      size_t digits = 0;
      for (; i < line.size() && isxdigit((unsigned char)line[i]); ++i, ++digits) {
        // Tested before the multiplication: a size of at most 2^56 times 16 still fits in 64 bits,
        // so the value cannot wrap.
        if (size > (uint64_t(1) << 56)) {
          return invalid(u"receive a chunked body: a chunk size out of range");
        }
        const char c = line[i];
        // Bit 0x20 folds the hex letters to lower case. "1a" gives 1, then 1 * 16 + 10 = 26.
        size = size * 16 + uint64_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      // At least one digit is required, and after the digits and blanks only ";" may follow.
      if (digits == 0 || (i < line.size() && line[i] != ';')) {
        return invalid(u"receive a chunked body: a chunk size that is not a hexadecimal number");
      }
      m_chunkLeft = size;
      // A size of zero marks the last chunk, so trailer lines come next and no data.
      m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
      break;
    }
    case ChunkState::DataEnd:
      // The data of a chunk is followed by a bare line break; anything before it means that the
      // chunk and its size disagree.
      if (!line.empty()) {
        return invalid(u"receive a chunked body: a chunk longer than its size");
      }
      m_chunkState = ChunkState::Size;
      break;
    case ChunkState::Trailer:
      // Trailer fields are skipped; the empty line ends the body.
      if (line.empty())
        m_bodyEnded = true;
      break;
    // Not reached from TakeChunked, which takes data bytes itself and passes on only framing
    // lines.
    case ChunkState::Data:
      break;
  }
  line.clear();
  return true;
}

// Alternates between framing lines and data. "5", "hello", an empty line, "0" and an empty line
// move the state through Size, Data, DataEnd, Size and Trailer to the end. State, bytes left and a
// partial line are members, so a piece may end anywhere.
bool HTTPResponseReader::TakeChunked(const uint8_t* bytes, size_t count, Step& step) {
  size_t at = 0;
  while (at < count && !m_bodyEnded) {
    if (m_chunkState == ChunkState::Data) {
      // Limited to what is left of the chunk, so the framing that follows is not stored as body.
      const size_t take = size_t(std::min<uint64_t>(m_chunkLeft, count - at));
      if (!StoreBody(bytes + at, take, step))
        return false;
      step.bodyStored = step.bodyStored || take > 0;
      at += take;
      m_chunkLeft -= take;
      if (m_chunkLeft == 0)
        m_chunkState = ChunkState::DataEnd;
      continue;
    }
    // A line: up to its LF, bounded.
    const uint8_t* lf = static_cast<const uint8_t*>(memchr(bytes + at, '\n', count - at));
    const size_t end = lf ? size_t(lf - bytes) : count;
    // Counts what earlier pieces left in m_chunkLine, so a line that never ends cannot grow
    // without limit.
    if (m_chunkLine.size() + (end - at) > kMaxChunkLine) {
      step.error.Format(u"receive a chunked body: a line longer than %d bytes", int(kMaxChunkLine));
      step.code = kSocketMessageTooBig;
      return false;
    }
    m_chunkLine.append(reinterpret_cast<const char*>(bytes + at), end - at);
    // Without a line feed the whole piece is used up, and the partial line waits for the next one.
    at = lf ? end + 1 : count;
    if (lf && !ChunkLine(step))
      return false;
  }
  // The flag means that the body ended by its framing, so a chunked body sets it too.
  if (m_bodyEnded)
    step.lengthReached = true;
  return true;
}

// Judges a close by the server. An empty result means that the response is whole: its framing had
// ended, or it had none and the close itself is the end. Otherwise the text says how far it got.
String HTTPResponseReader::EndAtClose() const {
  String reason;
  if (m_fed == 0)
    return u"receive a response: the server closed the connection without answering";
  if (!m_headersParsed) {
    reason.Format(u"receive a response: the server closed inside the header block, after %s bytes",
                  String(std::to_string(m_fed).c_str()).GetWChars());
    return reason;
  }
  if (m_bodyEnded)
    return reason;
  // Tested before the length, since a chunked body has no known total to report.
  if (m_chunked)
    return u"receive the response body: the server closed before the last chunk";
  if (m_lengthKnown)
    reason.Format(u"receive the response body: the server closed after %s of %s bytes",
                  String(std::to_string(m_bodyBytes).c_str()).GetWChars(),
                  String(std::to_string(m_contentLength).c_str()).GetWChars());
  return reason;
}

// --- The body as text --------------------------------------------------------------------------

namespace {

// The value of the charset parameter, lower case; empty when none.
std::string Charset(const StringA& contentType) {
  // Works on a lower-case copy so that both the parameter name and its value match in any case:
  // text/html; Charset="UTF-8" gives "utf-8".
  std::string value(contentType.GetChars(), size_t(contentType.Length()));
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
  size_t at = lower.find("charset=");
  if (at == std::string::npos)
    return std::string();
  // Steps over the eight characters of "charset=".
  at += 8;
  size_t end = at;
  while (end < lower.size() && lower[end] != ';' && !IsBlank(lower[end])) ++end;
  std::string charset = lower.substr(at, end - at);
  // Quotes are removed only as a pair; a lone one stays and makes the charset unknown to the
  // callers.
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
    charset = charset.substr(1, charset.size() - 2);
  return charset;
}

String Utf16(const std::string& body, bool bigEndian) {
  std::u16string units;
  units.reserve(body.size() / 2);
  // Takes whole pairs only, so an odd last byte is dropped.
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    const uint8_t a = uint8_t(body[i]), b = uint8_t(body[i + 1]);
    // The bytes 00 41 read as big-endian give 0x0041, "A"; as little-endian they would give
    // 0x4100.
    units.push_back(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return String::FromUnits(units.data(), int(units.size()));
}

// UTF-8 that may hold zero bytes: each run between them is decoded on its
// own, and each zero byte stays a zero unit.
String Utf8(const std::string& body) {
  // The common case without zero bytes is decoded in one go.
  if (body.find('\0') == std::string::npos)
    return String::FromUtf8(body.data(), int(body.size()));
  std::u16string units;
  units.reserve(body.size());
  size_t at = 0;
  for (;;) {
    size_t zero = body.find('\0', at);
    const size_t end = zero == std::string::npos ? body.size() : zero;
    const String part = String::FromUtf8(body.data() + at, int(end - at));
    units.append(part.GetWChars(), size_t(part.Length()));
    if (zero == std::string::npos)
      break;
    units.push_back(u'\0');
    // When the body ends in a zero byte this equals its size; one last empty run is decoded and
    // the loop stops.
    at = zero + 1;
  }
  return String::FromUnits(units.data(), int(units.size()));
}

}  // namespace

// A null contentType counts as no charset. Only plain "utf-16" looks for a byte-order mark and
// removes it; with the order named in the charset, a mark is passed on as an ordinary unit.
String DecodeHTTPBody(const std::string& body, const StringA* contentType) {
  const std::string charset = contentType ? Charset(*contentType) : std::string();
  if (charset == "utf-8" || charset == "utf8")
    return Utf8(body);
  if (charset == "utf-16le")
    return Utf16(body, false);
  if (charset == "utf-16be")
    return Utf16(body, true);
  if (charset == "utf-16") {
    // The byte-order mark decides; without one the bytes are big-endian.
    if (body.size() >= 2 && uint8_t(body[0]) == 0xFF && uint8_t(body[1]) == 0xFE)
      return Utf16(body.substr(2), false);
    if (body.size() >= 2 && uint8_t(body[0]) == 0xFE && uint8_t(body[1]) == 0xFF)
      return Utf16(body.substr(2), true);
    return Utf16(body, true);
  }
  // Latin-1, ASCII, no charset and every charset we do not know: one unit per byte.
  return WireBytesToText(body.data(), body.size());
}

// The counterpart of DecodeHTTPBody, with the same charset names and the same byte order for plain
// "utf-16", so a text sent and read back under one Content-Type uses matching rules.
std::string EncodeHTTPBody(const String& text, const StringA* contentType) {
  const std::string charset = contentType ? Charset(*contentType) : std::string();
  const char16_t* units = text.GetWChars();
  const size_t count = size_t(text.Length());
  std::string bytes;
  if (charset == "utf-8" || charset == "utf8") {
    // Sized for the longest possible encoding first, then cut to the length the encoder returns.
    bytes.resize(count * plat::kUtf8BytesPerUnit);
    bytes.resize(plat::EncodeUtf8(units, count, bytes.data(), bytes.size(), plat::Utf8Bad::Replace));
    return bytes;
  }
  // UTF-16 without an order named is written big-endian, as it is read.
  if (charset == "utf-16le" || charset == "utf-16be" || charset == "utf-16") {
    // Only "utf-16le" puts the low byte first. No byte-order mark is added.
    const bool bigEndian = charset != "utf-16le";
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
      // The unit 0x20AC splits into 20 and AC, written in that order for big-endian and as AC 20
      // for little-endian.
      const char hi = char(units[i] >> 8), lo = char(units[i] & 0xFF);
      bytes.push_back(bigEndian ? hi : lo);
      bytes.push_back(bigEndian ? lo : hi);
    }
    return bytes;
  }
  // Any other charset, or none, takes the same path; the length is passed on so that zero bytes in
  // the text survive.
  const StringA wire = WireText(text);
  return std::string(wire.GetChars(), size_t(wire.Length()));
}
