// The HTTP client's texts (see the header).
#include "comm/DT_Sock_HTTPClient_Parse.h"

#include "core/DT_Status.h"
#include "system/DT_SysFile.h"
#include "values/DT_RegEx.h"

#include <algorithm>
#include <cstring>

namespace {

// Groups: 2 scheme, 6 host, 8 port digits, 9 path; the query and fragment
// follow group 9 and are kept with it.
const char16_t kUrlPattern[] =
    u"^(([^:/?#]+):)?((//)?(([^:/?#]*)))?(:([0-9]*))?([^?#]*)(\\?([^#]*))?(#(.*))?";
const char16_t kStatusPattern[] = u"^HTTP/([0-9]+.[0-9]+) *([0-9\\.]+) * (.*)";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

StringA TrimA(const char* text, size_t length) {
  size_t from = 0, to = length;
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return StringA(text + from, int(to - from));
}

// The decimal value of the leading digits, saturated; 0 without digits.
int64_t LeadingDecimal(const char* text, size_t length, int64_t limit) {
  int64_t value = 0;
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(limit, value * 10 + (text[i] - '0'));
  return value;
}

}  // namespace

bool SplitHTTPUrl(const String& url, HTTPUrlParts& out) {
  Ref<RegEx> expression = DT_NEW RegEx();
  if (!expression->Compile(String(kUrlPattern)))
    return false;
  out = HTTPUrlParts();
  if (expression->Match(url) <= 0)
    return Status::IsOK();
  out.scheme = expression->GetCapture(2, String());
  out.host = expression->GetCapture(6, String());
  const String digits = expression->GetCapture(8, String());
  if (!digits.IsEmpty()) {
    const StringA narrow(digits);
    out.port = int32_t(LeadingDecimal(narrow.GetChars(), size_t(narrow.Length()), INT32_MAX));
  }
  // The path, then everything after it as written.
  const int start = std::max(0, expression->GetCaptureStart(9));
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

const StringA* HTTPHeaderList::Value(const StringA& name) const {
  const int i = Find(name);
  return i < 0 ? nullptr : &m_pairs[size_t(i)].second;
}

void HTTPHeaderList::Set(const StringA& name, const StringA& value) {
  const int i = Find(name);
  if (i >= 0)
    m_pairs[size_t(i)].second = value;
  else
    m_pairs.emplace_back(name, value);
}

void HTTPHeaderList::AddIfMissing(const StringA& name, const StringA& value) {
  if (Find(name) < 0)
    m_pairs.emplace_back(name, value);
}

// --- The status line -------------------------------------------------------------------------

bool ParseHTTPStatusLine(const StringA& line, HTTPStatusLine& out) {
  out = HTTPStatusLine();
  Ref<RegEx> expression = DT_NEW RegEx();
  if (!expression->Compile(String(kStatusPattern)))
    return false;
  const String text(line);
  if (expression->Match(text) < 4) {
    // A line the engine gave up on is no status line either.
    Status::ClearError(true);
    return false;
  }
  out.version = StringA(expression->GetCapture(1, String()));
  out.codeText = StringA(expression->GetCapture(2, String()));
  out.reason = StringA(expression->GetCapture(3, String()));
  out.code = int32_t(LeadingDecimal(out.codeText.GetChars(), size_t(out.codeText.Length()), INT32_MAX));
  return true;
}

// --- The response reader ---------------------------------------------------------------------

void HTTPResponseReader::Reset(SysFile* file) {
  m_headerBuffer.clear();
  m_body = std::make_shared<std::string>();
  m_file = file;
  m_headers.Clear();
  m_status = HTTPStatusLine();
  m_contentLength = 0;
  m_bodyBytes = 0;
  m_keepAlive = false;
  m_headersParsed = false;
  m_failed = false;
}

void HTTPResponseReader::CloseFile() {
  if (m_file)
    m_file->Close();
  m_file = nullptr;
}

bool HTTPResponseReader::ParseHeaderBlock(size_t length) {
  const char* text = m_headerBuffer.data();
  size_t at = 0;
  bool first = true;
  while (at < length) {
    const char* lf = static_cast<const char*>(memchr(text + at, '\n', length - at));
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
    m_headers.Set(name, value);
  }
  if (const StringA* field = m_headers.Value("content-length")) {
    StringA trimmed = TrimA(field->GetChars(), size_t(field->Length()));
    m_contentLength = LeadingDecimal(trimmed.GetChars(), size_t(trimmed.Length()), INT64_MAX);
  }
  if (const StringA* field = m_headers.Value("Connection"))
    m_keepAlive = field->EqualsNoCase("keep-alive");
  return true;
}

bool HTTPResponseReader::StoreBody(const uint8_t* bytes, size_t count, String& error) {
  if (count == 0)
    return true;
  if (m_file) {
    if (m_file->Write(bytes, int(count)) != int(count)) {
      error = u"write the response file";
      return false;
    }
  } else {
    if (int64_t(m_body->size() + count) > kMaxMemoryBody) {
      error.Format(u"receive a response body larger than %d bytes", int(kMaxMemoryBody));
      return false;
    }
    m_body->append(reinterpret_cast<const char*>(bytes), count);
  }
  m_bodyBytes += int64_t(count);
  return true;
}

HTTPResponseReader::Step HTTPResponseReader::Feed(const uint8_t* bytes, size_t count) {
  Step step;
  if (m_failed)
    return step;
  const uint8_t* body = bytes;
  size_t bodyCount = count;
  if (!m_headersParsed) {
    // The terminator may straddle the previous chunk's end.
    const size_t from = m_headerBuffer.size() >= 3 ? m_headerBuffer.size() - 3 : 0;
    m_headerBuffer.append(reinterpret_cast<const char*>(bytes), count);
    const size_t p = m_headerBuffer.find("\r\n\r\n", from);
    if (p == std::string::npos || p + 4 > kMaxHeaderBlock) {
      if (m_headerBuffer.size() >= kMaxHeaderBlock) {
        m_failed = true;
        step.error.Format(u"receive a response header block larger than %d bytes", int(kMaxHeaderBlock));
      }
      return step;
    }
    ParseHeaderBlock(p + 2);
    m_headersParsed = true;
    step.headersParsed = true;
    if (m_contentLength > kMaxMemoryBody && !m_file) {
      m_failed = true;
      step.error.Format(u"receive a response body of %s bytes (more than %d)",
                        String(std::to_string(m_contentLength).c_str()).GetWChars(), int(kMaxMemoryBody));
      return step;
    }
    if (m_contentLength > 0 && !m_file)
      m_body->reserve(size_t(std::min(m_contentLength, kMaxReserve)));
    // What follows the empty line is body.
    body = reinterpret_cast<const uint8_t*>(m_headerBuffer.data()) + p + 4;
    bodyCount = m_headerBuffer.size() - (p + 4);
  }
  if (bodyCount > 0) {
    String error;
    if (!StoreBody(body, bodyCount, error)) {
      m_failed = true;
      step.error = error;
      return step;
    }
    step.bodyStored = true;
  }
  if (step.headersParsed)
    m_headerBuffer = std::string();
  if (m_contentLength > 0 && step.bodyStored && m_bodyBytes == m_contentLength)
    step.lengthReached = true;
  return step;
}

// --- The body as text --------------------------------------------------------------------------

namespace {

// The value of the charset parameter, lower case; empty when none.
std::string Charset(const StringA& contentType) {
  std::string value(contentType.GetChars(), size_t(contentType.Length()));
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
  size_t at = lower.find("charset=");
  if (at == std::string::npos)
    return std::string();
  at += 8;
  size_t end = at;
  while (end < lower.size() && lower[end] != ';' && !IsBlank(lower[end])) ++end;
  std::string charset = lower.substr(at, end - at);
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
    charset = charset.substr(1, charset.size() - 2);
  return charset;
}

String Utf16(const std::string& body, bool bigEndian) {
  std::u16string units;
  units.reserve(body.size() / 2);
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    const uint8_t a = uint8_t(body[i]), b = uint8_t(body[i + 1]);
    units.push_back(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return String(units.data(), int(units.size()));
}

}  // namespace

String DecodeHTTPBody(const std::string& body, const StringA* contentType) {
  const std::string charset = contentType ? Charset(*contentType) : std::string();
  if (charset == "utf-8" || charset == "utf8")
    return String::FromUtf8(body.data(), int(body.size()));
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
  return String(body.data(), int(body.size()));
}
