// comm-HTTPSocketClient (see the header).
#include "comm/DT_Sock_HTTPClient.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Event.h"
#include "system/DT_SysError.h"
#include "system/DT_SysFile.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {
// "Progress" goes out at most this often.
constexpr uint32_t kProgressMs = 1000;
// The default bound on silence: a connect, and a request whose connection
// moves no byte either way, fail after it.
constexpr uint32_t kSilenceMs = 60000;

// The bound on a whole response, from the request written to its last byte,
// so that a server that sends a byte now and then cannot hold a request for
// ever.
constexpr uint32_t kTotalMs = 30 * 60 * 1000;

// Milliseconds that the environment variable gives (1 or more), else the default.
uint32_t BoundFromEnvironment(const char* name, uint32_t fallback) {
  const char* text = getenv(name);
  const long value = text ? strtol(text, nullptr, 10) : 0;
  // Text that does not begin with a number parses as 0, so it falls back like 0, a negative value
  // or one of INT32_MAX and above; "2500ms" gives 2500.
  return value > 0 && value < long(INT32_MAX) ? uint32_t(value) : fallback;
}

uint32_t SilenceBound() {
  // The environment is read once, at the first call; a change made while the process runs has no
  // effect on clients created later.
  static const uint32_t bound = BoundFromEnvironment("MORVANE_HTTP_SILENCE_MS", kSilenceMs);
  return bound;
}

uint32_t TotalBound() {
  static const uint32_t bound = BoundFromEnvironment("MORVANE_HTTP_RESPONSE_MS", kTotalMs);
  return bound;
}

// 307 and 308 are not in the set, so such a response is delivered to the script like any other.
bool IsRedirectCode(int32_t code) { return code == 301 || code == 302 || code == 303; }
}  // namespace

// The client's private event source: events fired on it from the socket
// threads reach the client's listener on the main thread.
class HTTPSocketClient::AsyncCommand : public Object, public EventSource {
  DT_OBJECT(AsyncCommand, Object)
};

// Holds a plain pointer to the client, which owns this listener; the destructor disconnects before
// it releases the listener.
class HTTPSocketClient::Listener : public EventListener {
public:
  explicit Listener(HTTPSocketClient* client) : m_client(client) {}
  void OnEvent(EventRecord& record) override { m_client->OnAsyncEvent(record); }

private:
  HTTPSocketClient* m_client;
};

HTTPSocketClient::HTTPSocketClient()
    : m_async(DT_NEW AsyncCommand()), m_listener(new Listener(this)), m_silenceMs(SilenceBound()), m_totalMs(TotalBound()) {
  m_async->AddListener(m_listener.get(), u"", false);
  // The silence bound doubles as the connect timeout, so MORVANE_HTTP_SILENCE_MS changes both.
  SetConnectTimeout(m_silenceMs);
}

HTTPSocketClient::~HTTPSocketClient() {
  // The threads call the hooks of this class: they stop before its parts go.
  SetState(StateDestroying, 0);
  Disconnect();
  m_listener.reset();
}

// --- Settings ------------------------------------------------------------------------------

void HTTPSocketClient::SetURL(const String& url) {
  m_url = url;
  HTTPUrlParts parts;
  SplitHTTPUrl(url, parts);
  const StringA host(parts.host);
  // A live connection is kept when the new URL has the same host, in any letter case, and the same
  // port: going from /a to /b on one server reuses it. This must be decided before StoreAddress
  // and StorePort overwrite the values compared here.
  if (!IsIdle() && (!host.EqualsNoCase(StringA(GetAddress())) || parts.port != GetPort()))
    Disconnect();
  StoreAddress(host);
  StorePort(parts.port);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_scheme = parts.scheme;
  m_path = parts.path;
}

// Nothing is checked here. Start runs CheckRequestHeaders over the whole list, so a value with a
// line break is reported as an error when the request starts, not when the header is set.
void HTTPSocketClient::SetRequestHeader(const StringA& name, const StringA& value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_requestHeaders.AddIfMissing(name, value);
}

void HTTPSocketClient::SetRequestBody(const StringA& text) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Marks the body as ready-made bytes, so that WriteRequest does not encode it again from
  // m_requestText, which may still hold an older text.
  m_requestIsText = false;
  m_requestBody.assign(text.GetChars(), size_t(text.Length()));
  m_requestHeaders.Set("Content-Length", StringA(std::to_string(m_requestBody.size()).c_str()));
}

void HTTPSocketClient::SetRequestBodyUC(const String& text) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_requestIsText = false;
  m_requestBody.clear();
  m_requestBody.reserve(size_t(text.Length()) * 2);
  for (int i = 0; i < text.Length(); ++i) {
    const char16_t unit = text.GetWChars()[i];
    // Each UTF-16 unit goes out low byte first: 0x20AC becomes the bytes AC 20. Content-Length is
    // therefore twice the number of units.
    m_requestBody.push_back(char(unit & 0xFF));
    m_requestBody.push_back(char(unit >> 8));
  }
  m_requestHeaders.Set("Content-Length", StringA(std::to_string(m_requestBody.size()).c_str()));
}

void HTTPSocketClient::SetRequestBodyText(const String& text) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_requestBody = EncodeHTTPBody(text, m_requestHeaders.Value("Content-Type"));
  m_requestHeaders.Set("Content-Length", StringA(std::to_string(m_requestBody.size()).c_str()));
  // The text is kept beside its encoded bytes because the Content-Type may still change;
  // WriteRequest then encodes it again, and Content-Length with it.
  m_requestText = text;
  m_requestIsText = true;
}

String HTTPSocketClient::GetRequestBodyText() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_requestIsText)
    return WireBytesToText(m_requestBody.data(), m_requestBody.size());
  // The text is encoded and decoded again, so the caller sees what the server would get, including
  // what the charset makes of characters it cannot carry. m_requestBody is not used here, since it
  // may predate the current Content-Type.
  const StringA* contentType = m_requestHeaders.Value("Content-Type");
  return DecodeHTTPBody(EncodeHTTPBody(m_requestText, contentType), contentType);
}

void HTTPSocketClient::SetNoRedirect(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The flag is consulted when a response's headers arrive and again when the response ends, so it
  // has to be set before the request whose redirect it should stop.
  m_flags = on ? (m_flags | FlagNoRedirect) : (m_flags & ~FlagNoRedirect);
}

uint32_t HTTPSocketClient::GetFlags() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_flags;
}

// --- Requests ------------------------------------------------------------------------------

void HTTPSocketClient::StartFromScript(bool post, const String* url) {
  // A request still under way (a redirect being followed included) is given
  // up with its connection: its answer would otherwise be read as the answer
  // to this one.
  if (!IsRequestDone() && !IsIdle())
    Disconnect();
  if (url)
    SetURL(*url);
  // The redirect record covers one script request with all its hops. FollowRedirect calls Start
  // directly, so the count and the first address survive from hop to hop and are cleared only
  // here.
  m_urlRedirect = String();
  m_codeRedirect = 0;
  m_redirectCount = 0;
  Start(post ? FlagPost : FlagGet);
}

// Get and Post go straight to Start: unlike StartFromScript, they neither give up a request under
// way nor clear the redirect record.
void HTTPSocketClient::Get() { Start(FlagGet); }
void HTTPSocketClient::Post() { Start(FlagPost); }

// Registers a new request, refuses it if its URL or headers cannot be sent, and otherwise sends it
// or gets a connection for it. The verb is left in m_flags because the request may be written
// later, by OnConnected, on another call path.
void HTTPSocketClient::Start(uint32_t verb) {
  String scheme;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Both verb bits are cleared first, so exactly one is set afterwards; OnConnected tests
    // FlagGet first and would otherwise send a GET for a POST.
    m_flags = (m_flags & ~(FlagGet | FlagPost)) | verb;
    m_started = true;
    // From here on, internal events stamped with an earlier number are stale, and OnAsyncEvent
    // drops them.
    ++m_requestSerial;
    m_requestTick = plat::TickCount();
    scheme = m_scheme;
  }
  // Only plain http is spoken: anything else would go out in clear text to
  // a port that expects another protocol.
  String refusal;
  int32_t refusalCode = 0;
  // An empty scheme passes as http; the comparison ignores letter case.
  if (!scheme.IsEmpty() && !scheme.EqualsNoCase(u"http")) {
    refusal.Format(u"request a URL of scheme '%s' (only http is spoken)", scheme.GetWChars());
    refusalCode = kSocketProtocolNotSupported;
  } else if (GetPort() < 0 || GetPort() > 65535) {
    // A port from a script or a redirect's Location, never cut to another one.
    refusal = u"request a URL whose port is out of range (0 to 65535)";
    refusalCode = plat::net::kWsaEinval;
  }
  if (refusal.IsEmpty() && !CheckRequestHeaders(refusal))
    refusalCode = plat::net::kWsaEinval;
  if (!refusal.IsEmpty()) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      // The previous response is cleared although nothing is sent, so that the getters do not show
      // an old answer as the result of the refused request.
      m_response.Reset(nullptr);
      m_flags &= ~(FlagComplete | FlagHeaders | FlagRedirecting | FlagKeepAlive);
    }
    FireError(refusal.GetWChars(), refusalCode, false);
    return;
  }
  // On an open connection the request goes out at once. On an idle client OnConnected writes it
  // later, and while a connect is already under way nothing more is started: OnConnected will find
  // the new verb in m_flags.
  if (IsConnected())
    WriteRequest(verb);
  else if (IsIdle())
    Connect();
}

void HTTPSocketClient::OnConnected() {
  const uint32_t flags = GetFlags();
  if (flags & FlagGet)
    WriteRequest(FlagGet);
  else if (flags & FlagPost)
    WriteRequest(FlagPost);
}

// Every line the request would carry: the defaults (as the request will
// fill them) and the script's own headers. A line break or a zero byte in
// one of them would end it early and start lines nobody asked for.
bool HTTPSocketClient::CheckRequestHeaders(String& why) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Only these two defaults vary; Accept-Language and Connection are constants in WriteRequest. On
  // failure `why` holds the reason, which Start reports.
  if (!CheckHTTPRequestHeader("Host", WireText(GetAddress()), why) ||
      !CheckHTTPRequestHeader("User-Agent", m_userAgent, why))
    return false;
  for (int i = 0; i < m_requestHeaders.Count(); ++i)
    if (!CheckHTTPRequestHeader(m_requestHeaders.NameAt(i), m_requestHeaders.ValueAt(i), why))
      return false;
  return true;
}

// Opens the response file if one is named, resets the state of the last response and builds the
// whole request as one string under the mutex, then sends it after letting the mutex go. The mutex
// is recursive, which lets SetRequestBodyText and FindHeader take it again inside.
bool HTTPSocketClient::WriteRequest(uint32_t verb) {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Ref<SysFile> file;
    if (!m_responseFileName.IsEmpty()) {
      file = DT_NEW SysFile();
      if (!file->Open(m_responseFileName, SYSFILE_WRITE | SYSFILE_TRUNCATE | SYSFILE_NO_SHARE_READ |
                                              SYSFILE_NO_SHARE_WRITE))
        return false;
    }
    m_response.CloseFile();
    m_response.Reset(file.Get());
    m_lastActivity = plat::TickCount();
    // The bound on the whole response counts from here, replacing the time Start set, so a slow
    // connect does not use it up.
    m_requestTick = m_lastActivity;
    // The verb bits and FlagNoRedirect stay: FollowRedirect reads the verb again once the answer
    // has come.
    m_flags &= ~(FlagComplete | FlagHeaders | FlagRedirecting | FlagKeepAlive);
    m_lastProgress = 0;
    // Makes the first stored body bytes report progress at once, whatever m_lastProgress says.
    m_progressSent = false;
    // A Content-Type set after the text body still decides its bytes.
    if (m_requestIsText)
      SetRequestBodyText(m_requestText);

    auto append = [&text](const StringA& part) { text.append(part.GetChars(), size_t(part.Length())); };
    text = verb == FlagPost ? "POST " : "GET ";
    if (m_path.IsEmpty())
      text += "/ ";
    else
      text += HTTPRequestTarget(m_path) + " ";
    // A conforming server does not answer an HTTP/1.0 request with chunked coding. That version
    // closes the connection by default, which is why keep-alive is asked for below.
    text += "HTTP/1.0\r\n";
    // Set anew for each request, since a redirect or a new URL may have changed the address.
    m_defaultHeaders.Set("Host", StringA(GetAddress()));
    m_defaultHeaders.Set("User-Agent", m_userAgent);
    m_defaultHeaders.Set("Accept-Language", "en-us");
    m_defaultHeaders.Set("Connection", "keep-alive");
    // The defaults keep their places; a request header of the same name
    // gives the value of the default's line.
    HTTPHeaderList order = m_defaultHeaders;
    // This list settles only which names appear and in what order; the values are looked up below.
    // If the script sets its own User-Agent, the line stays second, after Host, but carries the
    // script's value.
    for (int i = 0; i < m_requestHeaders.Count(); ++i)
      order.AddIfMissing(m_requestHeaders.NameAt(i), m_requestHeaders.ValueAt(i));
    for (int i = 0; i < order.Count(); ++i) {
      StringA value;
      // FindHeader asks the response's headers first, so the response must have been reset above;
      // otherwise a header of the last answer, such as its Content-Type, would go out with this
      // request.
      FindHeader(order.NameAt(i), value);
      // A header with an empty value is left out, so a script can drop a default line by setting
      // that header to an empty value.
      if (!value.IsEmpty())
        append(order.NameAt(i) + ": " + value + "\r\n");
    }
    text += "\r\n";
    // The body is appended whatever the verb, matching the Content-Length that the body setters
    // put among the request headers.
    text += m_requestBody;
  }
  return WriteBytes(text.data(), text.size(), StringA(), 0);
}

// --- Receiving -----------------------------------------------------------------------------

bool HTTPSocketClient::OnReceive(const uint8_t* bytes, int32_t count) {
  // What the bytes lead to is gathered in these locals under the mutex and acted on after it is
  // released, in a fixed order: headers, progress, then failure or completion.
  bool headersNow = false, redirect = false, progress = false, done = false;
  String error;
  int32_t code = 0;
  StringA location;
  Var progressArgs;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A complete response is not added to: what follows it belongs to none.
    if (m_response.Failed() || (m_flags & FlagComplete))
      return false;
    m_lastActivity = plat::TickCount();
    // A response that has taken too long in all takes nothing more.
    HTTPResponseReader::Step step;
    // Past the bound the new bytes are not fed to the reader at all; OverTotalLocked has already
    // closed the file and marked the response failed.
    if (OverTotalLocked(step.error))
      step.code = plat::net::kWsaEtimedout;
    else
      step = m_response.Feed(bytes, size_t(count));
    if (step.headersParsed) {
      headersNow = true;
      m_flags |= FlagHeaders;
      if (m_response.KeepAlive())
        m_flags |= FlagKeepAlive;
      // A redirect is acted on as soon as its headers are in, without waiting for its body.
      if (IsRedirectCode(m_response.Status().code) && !(m_flags & FlagNoRedirect)) {
        redirect = true;
        m_flags |= FlagRedirecting;
        if (const StringA* value = m_response.Headers().Value("location"))
          location = *value;
      } else {
        m_flags &= ~FlagRedirecting;
      }
    }
    error = step.error;
    code = step.code;
    if (step.bodyStored) {
      const uint32_t now = plat::TickCount();
      // The first stored piece reports at once, later ones only when more than a second has passed
      // since the last report: pieces at 0, 400, 1000 and 1001 ms give reports at 0 and 1001. The
      // last piece gets no report of its own.
      if (!m_progressSent || plat::TickElapsed(m_lastProgress, now) > kProgressMs) {
        m_progressSent = true;
        m_lastProgress = now;
        progress = true;
        const int64_t current = m_response.BodyBytes();
        const int64_t total = m_response.ContentLength();
        progressArgs[u"BytesCurrent"].SetInt32(int32_t(std::min<int64_t>(current, INT32_MAX)));
        progressArgs[u"BytesTotal"].SetInt32(int32_t(std::min<int64_t>(total, INT32_MAX)));
        // Rounds half up in 64-bit integers, using the sizes before they are clamped: 1 of 8 bytes
        // gives (200 + 8) / 16 = 13. A total below 1 gives 0, which also avoids a division by
        // zero.
        progressArgs[u"Percent"].SetInt32(total < 1 ? 0 : int32_t((current * 200 + total) / (2 * total)));
      }
    }
    done = step.lengthReached;
  }
  if (headersNow) {
    if (redirect) {
      Var args;
      args[u"Location"].SetStringA(location);
      // This goes to the private event source, not to the script; the script hears its own
      // "Redirect" from FollowRedirect on the main thread.
      FireForRequest(u"Redirect", args);
    } else {
      FireEventNoArgs(u"HeadersReceived");
    }
  }
  if (progress)
    FireEvent(u"Progress", progressArgs);
  // An error wins over a reached length, so one call never reports both.
  if (!error.IsEmpty())
    Fail(error, code);
  else if (done)
    Complete();
  return false;
}

// Hands work from a socket thread to the main thread, stamped with the current request's number so
// that OnAsyncEvent can tell whether it still applies.
void HTTPSocketClient::FireForRequest(const char16_t* name, Var& args) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    args[u"Request"].SetInt32(m_requestSerial);
  }
  m_async->FireEvent(name, args);
}

void HTTPSocketClient::Fail(const String& reason, int32_t code) {
  // The connection goes first (what it still carries belongs to the failed
  // response), so that a request started by the "Error" handler gets a new one.
  Var args;
  FireForRequest(u"Abort", args);
  FireError(reason.GetWChars(), code, false);
}

void HTTPSocketClient::OnReceiveComplete() {
  // The base calls this when the line falls quiet after data, and when the
  // server has closed (the connection is then already marked gone). A pause
  // ends nothing; the close ends a body that its framing does not end, and
  // fails a response that is not whole.
  if (IsConnected())
    return;
  String reason;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Nothing is waiting for an end: no request was made, or its outcome has already been settled.
    if (!m_started || (m_flags & FlagComplete) || m_response.Failed())
      return;
    // A redirect's body is of no interest, so a close in the middle of it is no failure; the
    // "Redirect" event already fired carries the request on.
    if (m_response.HeadersParsed() && IsRedirectCode(m_response.Status().code) && !(m_flags & FlagNoRedirect))
      return;
    reason = m_response.EndAtClose();
    if (!reason.IsEmpty()) {
      m_response.CloseFile();
      // Marking the failure here makes later calls of OnReceive, OnReceiveComplete and OnQuiet
      // return early, so it is reported once.
      m_response.MarkFailed();
    }
  }
  // The server ended the connection itself (WSAEDISCON).
  if (!reason.IsEmpty()) {
    Fail(reason, plat::net::kWsaEdiscon);
    return;
  }
  Complete();
}

void HTTPSocketClient::OnQuiet() {
  String reason;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_started || (m_flags & FlagComplete) || m_response.Failed())
      return;
    // Bytes going out (a long request body) are no silence either.
    const uint32_t now = plat::TickCount();
    // The shorter of the two times counts: with the last receive 70 s ago and the last send 5 s
    // ago, the connection has been quiet for 5 s.
    const uint32_t quiet = std::min(plat::TickElapsed(m_lastActivity, now), plat::TickElapsed(LastSendTick(), now));
    // The bound on the whole response is tested first, because a server that keeps sending a
    // little never becomes quiet. If it is exceeded, the call has already set the reason and
    // failed the response.
    if (!OverTotalLocked(reason)) {
      if (quiet < m_silenceMs)
        return;
      m_response.CloseFile();
      m_response.MarkFailed();
      reason.Format(u"receive a response: nothing arrived for %u ms", unsigned(m_silenceMs));
    }
  }
  // A time-out, as the framed sockets' idle bound reports it.
  Fail(reason, plat::net::kWsaEtimedout);
}

// The caller must hold m_mutex. This is more than a test: once the bound is reached it closes the
// file and marks the response failed. Its callers check Failed() beforehand, so a request runs
// into it once.
bool HTTPSocketClient::OverTotalLocked(String& reason) {
  if (plat::TickElapsed(m_requestTick, plat::TickCount()) < m_totalMs)
    return false;
  m_response.CloseFile();
  m_response.MarkFailed();
  reason.Format(u"receive a response: not whole after %u ms", unsigned(m_totalMs));
  return true;
}

void HTTPSocketClient::Complete() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The end may be noticed by OnReceive, when the length is reached, and by OnReceiveComplete,
    // when the server closes; this check lets only the first of them report it.
    if (m_flags & FlagComplete)
      return;
    if (m_response.HeadersParsed() && IsRedirectCode(m_response.Status().code) && !(m_flags & FlagNoRedirect))
      return;
    m_flags |= FlagComplete;
    if (m_flags & FlagRedirecting)
      return;
    // The response file is closed before the events go out, so that a handler of
    // "ResponseReceived" can open it.
    m_response.CloseFile();
  }
  Var args;
  // "Complete" is for the client itself, which then closes a connection that is not kept alive;
  // "ResponseReceived" is for the client's listeners.
  FireForRequest(u"Complete", args);
  FireEventNoArgs(u"ResponseReceived");
}

void HTTPSocketClient::OnDisconnect() {
  // No flag is cleared here, so a finished response still counts as complete after its connection
  // has gone.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_response.CloseFile();
}

// --- The main thread's part ------------------------------------------------------------------

void HTTPSocketClient::OnAsyncEvent(const EventRecord& record) {
  // The client's events run scripts that may release it.
  KeepAlive<HTTPSocketClient> keep(this);
  const String& name = record.GetName();
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An event may wait in the queue while a script starts another request: a "Complete" stamped 4
    // that arrives when the serial is 5 must not close the connection of request 5.
    if (record.GetArgs().GetElementInt32(u"Request", -1) != m_requestSerial)
      return;
  }
  if (name == u"Complete") {
    // With keep-alive the connection stays open for the next request to the same host and port.
    if (!(GetFlags() & FlagKeepAlive))
      Disconnect();
  } else if (name == u"Abort") {
    Disconnect();
  } else if (name == u"Redirect") {
    FollowRedirect(record);
  }
}

void HTTPSocketClient::FollowRedirect(const EventRecord& record) {
  // The script hears the Location alone (the request's count is the client's own).
  Var forwarded;
  forwarded[u"Location"].SetStringA(record.GetArgs().GetElementStringA(u"Location", ""));
  FireEvent(u"Redirect", forwarded, record.GetFlags(), (record.GetFlags() & EVENT_SYNC) != 0);
  // A relative location names a place on the server that answered.
  const String location = ResolveHTTPLocation(m_url, record.GetArgs().GetElementString(u"Location", u""));
  // Only the first hop is recorded: a 301 followed by a 302 leaves 301 and the address first asked
  // for. This must happen before SetURL replaces the address and path.
  if (m_redirectCount == 0) {
    m_urlRedirect = GetAddress() + u"/" + String(m_path);
    m_codeRedirect = GetResponseCode();
  }
  String line;
  line.Format(u"Following redir from %s to %s", m_url.GetWChars(), location.GetWChars());
  DebugStream().PrintLine(line.GetWChars());
  // The connection is closed even when the new location is on the same server, because the rest of
  // the redirect's body may still be on the line and would be read as part of the next answer.
  Disconnect();
  // The count goes up before the comparison, so the redirect that reaches kMaxRedirects is
  // refused, not followed: a bound of 5 allows four hops.
  if (++m_redirectCount >= kMaxRedirects) {
    FireError(u"Redirect max(5) exceeded", -1, false);
    return;
  }
  SetURL(location);
  // Start is used instead of StartFromScript, which would reset the count and make the bound on
  // redirects useless.
  Start(GetFlags() & FlagGet ? FlagGet : FlagPost);
}

// --- Reading the response --------------------------------------------------------------------

std::shared_ptr<const std::string> HTTPSocketClient::GetResponseBody() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The body is shared, not copied, and is handed out only once complete. Before that callers get
  // one common empty string, so the pointer is not null merely because the answer is unfinished.
  if (m_flags & FlagComplete)
    return m_response.SharedBody();
  static const auto kEmpty = std::make_shared<const std::string>();
  return kEmpty;
}

String HTTPSocketClient::GetResponseText() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!(m_flags & FlagComplete))
    return String();
  return DecodeHTTPBody(m_response.Body(), m_response.Headers().Value("Content-Type"));
}

int32_t HTTPSocketClient::GetResponseCode() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_response.HeadersParsed() ? m_response.Status().code : 0;
}

String HTTPSocketClient::GetResponseCodeText() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_response.HeadersParsed() ? String(m_response.Status().codeText) : String();
}

String HTTPSocketClient::GetResponseStatus() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_response.HeadersParsed() ? String(m_response.Status().reason) : String();
}

String HTTPSocketClient::GetResponseVersion() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return String(m_response.Status().version);
}

bool HTTPSocketClient::IsRequestDone() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // True before the first request as well. A failed request is not done, so the next
  // StartFromScript drops any connection left over from it.
  return !m_started || (m_flags & FlagComplete);
}

bool HTTPSocketClient::FindHeader(const StringA& name, StringA& value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The first list that has the name wins: the answer's headers, then the script's, then the
  // defaults. If none has it, `value` is left as it was.
  const HTTPHeaderList* lists[] = {&m_response.Headers(), &m_requestHeaders, &m_defaultHeaders};
  for (const HTTPHeaderList* list : lists) {
    if (const StringA* found = list->Value(name)) {
      value = *found;
      return true;
    }
  }
  return false;
}

bool HTTPSocketClient::FindResponseHeader(const StringA& name, StringA& value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_response.HeadersParsed())
    return false;
  const StringA* found = m_response.Headers().Value(name);
  if (found)
    value = *found;
  return found != nullptr;
}

bool HTTPSocketClient::SaveResponseBody(const String& path) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Without a complete response nothing is written and no directory is made, yet this counts as
  // success.
  if (!(m_flags & FlagComplete))
    return true;
  if (!SysFile::CreateDirectories(path, false, true))
    return false;
  const std::string& body = m_response.Body();
  const int error = plat::WriteFileReplacing(path.ToUtf8().GetChars(), body.data(), body.size());
  if (error) {
    errno = error;
    String func = u"CreateFile(" + path + u")";
    ReportLastError(func.GetWChars());
    return false;
  }
  return true;
}

// --- Script members ----------------------------------------------------------------------------

namespace {

// The pointer is taken back to Object first and then down to the client: a void pointer must
// return to the type it came from, as the class's base parts may lie at different addresses.
HTTPSocketClient* Self(void* self) { return static_cast<HTTPSocketClient*>(static_cast<Object*>(self)); }

// An argument given as null counts as missing, so a get with a null url repeats the current URL.
bool HasValue(Var& named, const char16_t* name) {
  return named.HasElement(name) && named[name].GetType() > VarTypeNull;
}

Object* HttpCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW HTTPSocketClient(); }
bool HttpInit(void*, AttributeSet*, NodeId*) { return true; }

void GetUrlM(void* self, Var& out) { out.SetStringW(Self(self)->GetURL()); }
void PutUrlM(void* self, const Var& in) { Self(self)->SetURL(in.GetStringW()); }
void GetUserAgentM(void* self, Var& out) { out.SetStringA(Self(self)->GetUserAgent()); }
void PutUserAgentM(void* self, const Var& in) { Self(self)->SetUserAgent(WireText(in)); }
void GetAuthorityM(void* self, Var& out) { out.SetStringW(Self(self)->GetAddress()); }
// Replaces only the address, used by the next connect and the Host line; port, scheme and path
// stay, unlike with SetURL.
void PutAuthorityM(void* self, const Var& in) { Self(self)->StoreAddress(WireText(in)); }
void GetNoRedirectM(void* self, Var& out) {
  out.SetBool(Self(self)->GetFlags() & HTTPSocketClient::FlagNoRedirect);
}
void PutNoRedirectM(void* self, const Var& in) { Self(self)->SetNoRedirect(in.GetBool()); }
void GetUrlRedirectM(void* self, Var& out) { out.SetStringW(Self(self)->GetURLRedirect()); }
void GetCodeRedirectM(void* self, Var& out) { out.SetInt32(Self(self)->GetCodeRedirect()); }
void GetResponseBodyM(void* self, Var& out) { out.SetStringW(Self(self)->GetResponseText()); }
void GetResponseVersionM(void* self, Var& out) {
  // Until the response is complete `out` is left untouched; the code and status below are
  // available earlier, from the headers on.
  if (Self(self)->GetFlags() & HTTPSocketClient::FlagComplete)
    out.SetStringW(Self(self)->GetResponseVersion());
}
void GetResponseCodeM(void* self, Var& out) {
  if (Self(self)->GetFlags() & HTTPSocketClient::FlagHeaders)
    out.SetInt32(Self(self)->GetResponseCode());
}
void GetResponseStatusM(void* self, Var& out) {
  if (Self(self)->GetFlags() & HTTPSocketClient::FlagHeaders)
    out.SetStringW(Self(self)->GetResponseStatus());
}
void GetResponseReceivedM(void* self, Var& out) {
  out.SetBool(Self(self)->GetFlags() & HTTPSocketClient::FlagComplete);
}
void GetHeadersReceivedM(void* self, Var& out) {
  out.SetBool(Self(self)->GetFlags() & HTTPSocketClient::FlagHeaders);
}
void GetResponseFileNameM(void* self, Var& out) { out.SetStringW(Self(self)->GetResponseFileName()); }
void PutResponseFileNameM(void* self, const Var& in) { Self(self)->SetResponseFileName(in.GetStringW()); }
void GetRequestBodyM(void* self, Var& out) { out.SetStringW(Self(self)->GetRequestBodyText()); }
void PutRequestBodyM(void* self, const Var& in) {
  // A byte string goes out exactly as given; anything else is taken as text and encoded by the
  // Content-Type.
  if (in.GetType() == VarTypeStringA)
    Self(self)->SetRequestBody(in.GetStringA());
  else
    Self(self)->SetRequestBodyText(in.GetStringW());
}
void GetRequestBodyUCM(void* self, Var& out) {
  const std::string& body = Self(self)->GetRequestBody();
  std::u16string units;
  // Joins the bytes in pairs, low byte first, so AC 20 gives 0x20AC; the uint8_t casts keep a byte
  // above 7F from being sign-extended. An odd last byte is ignored: 5 bytes give 2 units.
  for (size_t i = 0; i + 1 < body.size(); i += 2)
    units.push_back(char16_t(uint8_t(body[i]) | uint8_t(body[i + 1]) << 8));
  out.SetStringW(String::FromUnits(units.data(), int(units.size())));
}
void PutRequestBodyUCM(void* self, const Var& in) { Self(self)->SetRequestBodyUC(in.GetStringW()); }

void StartM(void* self, Var& named, bool post) {
  if (HasValue(named, u"url")) {
    const String url = named[u"url"].GetStringW();
    Self(self)->StartFromScript(post, &url);
  } else {
    Self(self)->StartFromScript(post, nullptr);
  }
}
void GetM(void* self, Var& named, Var&, Var&) { StartM(self, named, false); }
void PostM(void* self, Var& named, Var&, Var&) { StartM(self, named, true); }
void SetRequestHeaderM(void* self, Var& named, Var&, Var&) {
  // Kept whole, zero bytes included, so that the request can refuse them.
  Self(self)->SetRequestHeader(WireText(named[u"name"]), WireText(named[u"value"]));
}
void GetRequestHeaderM(void* self, Var& named, Var&, Var& result) {
  StringA value;
  // The script gets a string in every case: the header, else its default as a string, else an
  // empty one. GetResponseHeaderM instead passes the default on with its own type and, without
  // one, leaves the result unset.
  if (Self(self)->FindHeader(StringA(named[u"name"].GetStringW()), value))
    result.SetStringW(String(value));
  else
    result.SetStringW(HasValue(named, u"default") ? named[u"default"].GetStringW() : String());
}
void GetResponseHeaderM(void* self, Var& named, Var&, Var& result) {
  StringA value;
  if (Self(self)->FindResponseHeader(StringA(named[u"name"].GetStringW()), value))
    result.SetStringW(String(value));
  else if (named.HasElement(u"default"))
    result = named[u"default"];
}
void SaveResponseBodyM(void* self, Var& named, Var&, Var&) {
  Self(self)->SaveResponseBody(named[u"pathFile"].GetStringW());
}

}  // namespace

// Binds the script's member names to the functions above. A property has a "-~get" entry and, if
// it can be set, a "-~put" entry; those with only the first, such as responseCode, have no setter
// here.
DT_NATIVE_BEGIN(CommHTTPSocketClient)
  DT_NATIVE(u"comm-HTTPSocketClient", u"~ctor", HttpCtor);
  DT_NATIVE(u"comm-HTTPSocketClient", u"~init", HttpInit);
  DT_NATIVE(u"comm-HTTPSocketClient", u"url-~get", GetUrlM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"url-~put", PutUrlM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"userAgent-~get", GetUserAgentM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"userAgent-~put", PutUserAgentM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"authority-~get", GetAuthorityM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"authority-~put", PutAuthorityM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"noRedirect-~get", GetNoRedirectM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"noRedirect-~put", PutNoRedirectM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"urlRedirect-~get", GetUrlRedirectM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseCodeRedirect-~get", GetCodeRedirectM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseBody-~get", GetResponseBodyM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseVersion-~get", GetResponseVersionM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseCode-~get", GetResponseCodeM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseStatus-~get", GetResponseStatusM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseReceived-~get", GetResponseReceivedM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"headersReceived-~get", GetHeadersReceivedM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseFileName-~get", GetResponseFileNameM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"responseFileName-~put", PutResponseFileNameM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"requestBody-~get", GetRequestBodyM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"requestBody-~put", PutRequestBodyM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"requestBodyUC-~get", GetRequestBodyUCM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"requestBodyUC-~put", PutRequestBodyUCM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"get", GetM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"post", PostM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"setRequestHeader", SetRequestHeaderM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"getRequestHeader", GetRequestHeaderM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"getResponseHeader", GetResponseHeaderM);
  DT_NATIVE(u"comm-HTTPSocketClient", u"saveResponseBody", SaveResponseBodyM);
DT_NATIVE_END(CommHTTPSocketClient)
