// comm-HTTPSocketClient: one HTTP/1.0 request at a time, GET or POST, over
// the raw TCP connection of the simple socket client. It follows redirects
// (301, 302, 303; at most four), keeps the connection open when the response
// asks for keep-alive, and keeps the body in memory or writes it to a file.
// Only plain http is spoken: a URL of another scheme is refused before
// anything is sent.
//
// Threads and state:
//  - The main thread runs the script members and the native operations, and
//    hears the client's private AsyncCommand: redirects, the close after a
//    response that did not ask for keep-alive, and the close after a failed
//    response all stop the very threads that detected them, so they run here.
//  - The connect thread writes a request started while the client was idle
//    (OnConnected); the read thread feeds the response reader (OnReceive) and
//    completes the response (OnReceiveComplete).
//  - The response state (the reader, the flags) is guarded by m_mutex; the
//    request settings are written on the main thread and read under m_mutex
//    by whichever thread writes the request.
//
// A response is complete when its body has ended by its framing (announced
// length, last chunk) or, without framing, when the server closes; a pause
// ends nothing. A server that closes before that, without answering or
// inside the header block, fails the response with "Error", as does one past
// the reader's bounds (DT_Sock_HTTPClient_Parse.h), and a connect or a
// request that stays silent (no byte either way) for the silence bound: 60 s,
// or MORVANE_HTTP_SILENCE_MS milliseconds when that is set.
#pragma once

#include "comm/DT_Sock_HTTPClient_Parse.h"
#include "comm/DT_Sock_SimpleClient.h"

#include <memory>
#include <mutex>
#include <string>

class HTTPSocketClient : public SimpleSocketClient {
  DT_OBJECT(HTTPSocketClient, SimpleSocketClient)
  DT_SCRIPT_TYPE("comm-HTTPSocketClient", SimpleSocketClient)

public:
  enum Flags : uint32_t {
    FlagComplete = 0x01,
    FlagHeaders = 0x02,
    FlagRedirecting = 0x04,
    FlagGet = 0x08,
    FlagPost = 0x10,
    FlagKeepAlive = 0x20,
    FlagNoRedirect = 0x40,
  };
  static constexpr int32_t kMaxRedirects = 5;

  HTTPSocketClient();
  ~HTTPSocketClient() override;

  // The native operations (the SOAP client and the studio use them too).
  void SetURL(const String& url);
  const String& GetURL() const { return m_url; }
  void Get();
  void Post();
  void SetRequestHeader(const StringA& name, const StringA& value);
  void SetRequestBody(const StringA& text);
  void SetRequestBodyUC(const String& text);
  // A script's text body: its bytes follow the charset of the request's
  // Content-Type as it stands when the request is written (each unit's low
  // byte without one).
  void SetRequestBodyText(const String& text);
  // The request body read back as text (a text body as it would be sent).
  String GetRequestBodyText();
  void SetResponseFileName(const String& path) { m_responseFileName = path; }
  const String& GetResponseFileName() const { return m_responseFileName; }
  // The body bytes once the response is complete, else empty (never null).
  // Shared, not copied: a later request leaves it as it is.
  std::shared_ptr<const std::string> GetResponseBody();
  // The status code once the header block is parsed, else 0.
  int32_t GetResponseCode();
  String GetResponseCodeText();
  String GetResponseStatus();
  bool IsRequestDone();

  // Script members' parts.
  // Clears the redirect fields, then starts the request (url set first when given).
  void StartFromScript(bool post, const String* url);
  void SetUserAgent(const StringA& agent) { m_userAgent = agent; }
  const StringA& GetUserAgent() const { return m_userAgent; }
  void SetNoRedirect(bool on);
  uint32_t GetFlags();
  const String& GetURLRedirect() const { return m_urlRedirect; }
  int32_t GetCodeRedirect() const { return m_codeRedirect; }
  // The body as text: by the Content-Type's charset, else each byte widened.
  String GetResponseText();
  String GetResponseVersion();
  // The header lookup: response, then request, then default headers.
  bool FindHeader(const StringA& name, StringA& value);
  // The response header's value; false before the header block is parsed or
  // when it has none.
  bool FindResponseHeader(const StringA& name, StringA& value);
  const std::string& GetRequestBody() const { return m_requestBody; }
  // Writes the complete body to the file (missing folders made); nothing
  // before completion. False with the status set on failure.
  bool SaveResponseBody(const String& path);

protected:
  bool OnReceive(const uint8_t* bytes, int32_t count) override;
  void OnReceiveComplete() override;
  void OnConnected() override;
  void OnDisconnect() override;
  void OnQuiet() override;
  // Fails the response (under the mutex) when it has taken longer than the
  // total bound; the reason tells it.
  bool OverTotalLocked(String& reason);

private:
  class AsyncCommand;
  class Listener;
  friend class Listener;

  void Start(uint32_t verb);
  bool WriteRequest(uint32_t verb);
  bool CheckRequestHeaders(String& why);
  void Complete();
  void Fail(const String& reason, int32_t code);
  void OnAsyncEvent(const EventRecord& record);
  void FollowRedirect(const EventRecord& record);

  std::recursive_mutex m_mutex;
  Ref<AsyncCommand> m_async;
  std::unique_ptr<Listener> m_listener;
  HTTPHeaderList m_defaultHeaders;
  HTTPHeaderList m_requestHeaders;
  String m_url;
  String m_urlRedirect;
  String m_scheme;
  StringA m_path;
  StringA m_userAgent = "Morvane/1.0";
  uint32_t m_flags = 0;
  std::string m_requestBody;
  // The text of a body set by SetRequestBodyText, encoded again as each
  // request is written.
  String m_requestText;
  bool m_requestIsText = false;
  HTTPResponseReader m_response;
  // When the request was written or response bytes last arrived.
  uint32_t m_lastActivity = 0;
  uint32_t m_silenceMs;
  // When the request was written, and how long its whole response may take.
  uint32_t m_requestTick = 0;
  uint32_t m_totalMs;
  bool m_started = false;
  // Counts the requests started; the client's own deferred events carry the
  // count of the request they belong to, and those of an earlier one are
  // dropped (a script may start a new request before they arrive).
  int32_t m_requestSerial = 0;
  void FireForRequest(const char16_t* name, Var& args);
  int32_t m_codeRedirect = 0;
  int32_t m_redirectCount = 0;
  String m_responseFileName;
  uint32_t m_lastProgress = 0;
  bool m_progressSent = false;
};
