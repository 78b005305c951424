// comm-SOAPClient (see the header).
#include "comm/DT_Sock_SOAPClient.h"

#include "comm/DT_Sock_Utility.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_Attachment.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Var.h"

// An asynchronous call: hears the events of its HTTP client on the main
// thread and reports the call once on its owner.
class SOAPClientResponseHandler : public Object, public EventListener {
  DT_OBJECT(SOAPClientResponseHandler, Object)

public:
  SOAPClientResponseHandler(SOAPClient* owner, HTTPSocketClient* http, const String& service, const String& method,
                            const Var& data)
      : m_data(data), m_service(service), m_method(method), m_owner(owner), m_http(http) {}

  // A null owner marks the call as over. Cleanup goes by this to tell handlers it may release from
  // those still waiting for an answer.
  SOAPClient* Owner() const { return m_owner; }
  // The call is over: the owner goes, and so does the user data (the very
  // script value, which it kept alive until now).
  void Forget() {
    // From here on OnEvent returns at its first check, so an event of the HTTP client that still
    // arrives reports nothing.
    m_owner = nullptr;
    m_data.Clear();
  }

  void OnEvent(EventRecord& record) override {
    if (!m_owner)
      return;
    // The method's result event runs scripts that may release the handler.
    KeepAlive<SOAPClientResponseHandler> keep(this);
    const String& name = record.GetName();
    Var args;
    args[u"service"].SetStringW(m_service);
    args[u"method"].SetStringW(m_method);
    // The report is a failure unless the decoding below succeeds; a transport error and an answer
    // that can't be decoded both end as this event.
    const char16_t* event = u"MethodError";
    // The fields in the order the handlers take them: (service, method,
    // result, data) and (service, method, errorText, data).
    if (name == u"Error") {
      args[u"errorText"].SetStringW(SOAPClient::ErrorReason(record.GetArgs()));
      args[u"data"] = m_data;
    } else if (name == u"ResponseReceived") {
      Var result;
      // The shared pointer keeps the body alive for as long as the reference below is used.
      const std::shared_ptr<const std::string> shared = m_http->GetResponseBody();
      const std::string& body = *shared;
      if (m_owner->m_model.DecodeResponse(m_service, m_method, m_http->GetResponseCode(),
                                          m_http->GetResponseCodeText(), body, result)) {
        event = u"MethodComplete";
        args[u"result"] = result;
        args[u"data"] = m_data;
      } else {
        // The text is taken before the status is cleared. The failure then travels in the event
        // alone and does not stay behind as an error of the code that runs next.
        const String error = Status::GetErrorText();
        Status::ClearError(true);
        args[u"errorText"].SetStringW(u"Error: " + error + u"\n\nWhile parsing respone:\n" +
                                      WireBytesToText(body.data(), body.size()));
        args[u"data"] = m_data;
      }
    } else {
      // Other events of the HTTP client leave the owner in place, so the call stays pending.
      return;
    }
    // The owner is cleared before the event fires. A Cleanup run by a script during the event then
    // sees the call as reported and does not let go of its hold a second time; the Cleanup that
    // follows can drop this handler from the list.
    SOAPClient* owner = m_owner;
    m_owner = nullptr;
    owner->FireEvent(event, args);
    owner->Cleanup(false);
  }

private:
  Var m_data;
  String m_service;
  String m_method;
  // Not counted: the client's destructor runs Cleanup(true), which clears this pointer in the
  // handlers still listed.
  SOAPClient* m_owner;
  // Counted, so the response can still be read after Cleanup has taken the HTTP client off the
  // owner's own list.
  Ref<HTTPSocketClient> m_http;
};

// Hears the application's "Term".
class SOAPClient::TermListener : public EventListener {
public:
  explicit TermListener(SOAPClient* client) : m_client(client) {}
  void OnEvent(EventRecord& record) override {
    if (record.GetName() == u"Term")
      m_client->Cleanup(true);
  }

private:
  SOAPClient* m_client;
};

// Hears the client's reports of its asynchronous calls on the main thread:
// each delivered report lets go of its call's hold.
class SOAPClient::CallHold : public EventListener {
public:
  explicit CallHold(SOAPClient* client) : m_client(client) {
    client->AddListener(this, u"MethodComplete", false);
    client->AddListener(this, u"MethodError", false);
  }
  void OnEvent(EventRecord&) override { m_client->LetGoOfCall(); }

private:
  SOAPClient* m_client;
};

void SOAPClient::LetGoOfCall() {
  // Scripts may fire events of these names too, so a report without a hold must release nothing.
  // The count falls before the release, so whatever the release sets off finds it already correct.
  if (m_heldCalls > 0) {
    --m_heldCalls;
    ReleaseEngineObject();
  }
}

SOAPClient::SOAPClient() : m_termListener(new TermListener(this)), m_callHold(new CallHold(this)) {
  // Without a script engine or a root object nobody announces the end of the application, and
  // pending calls are dropped by the destructor alone.
  if (ScriptEngine* engine = GetScriptEngine()) {
    if (Ref<ScriptObject> app = engine->GetRootObject())
      app->AddListener(m_termListener.get(), u"Term", true);
  }
}

SOAPClient::~SOAPClient() {
  // Pending calls go first, while the members they use still exist; the two listeners, which point
  // back at this object, follow.
  Cleanup(true);
  m_termListener.reset();
  m_callHold.reset();
}

bool SOAPClient::InitFromAttributes(AttributeSet* attributes) {
  // Only the sources are noted here. The description is read by the first call that needs it, so a
  // bad GUID or URL shows up there and not at creation.
  if (attributes) {
    m_wsdlGuid = attributes->GetString(u"WSDLGUID", String());
    m_wsdlUrl = attributes->GetString(u"WSDLURL", String());
  }
  return true;
}

// --- The description ---------------------------------------------------------------------------

bool SOAPClient::LoadWSDLText(const void* bytes, size_t count) {
  // A failed load leaves m_loaded as it was, so after a failure in EnsureWSDLLoaded the next call
  // tries its sources again.
  if (!m_model.Load(bytes, count))
    return false;
  m_loaded = true;
  return true;
}

// Builds one line from an error event's arguments: ErrorText "refused" with ErrorNumberWSA 10061
// gives "refused (WSA Error #10061)". A missing number reads as 0.
String SOAPClient::ErrorReason(const Var& args) {
  String reason = args.GetElementString(u"ErrorText", u"");
  String number;
  number.Format(u" (WSA Error #%d)", args.GetElementInt32(u"ErrorNumberWSA", 0));
  return reason + number;
}

bool SOAPClient::Fetch(const String& url, std::string& body) {
  // This client is held by the local reference alone and is not in m_clients, so a Cleanup during
  // the wait does not disconnect it.
  Ref<HTTPSocketClient> http = DT_NEW HTTPSocketClient();
  http->SetURL(url);
  http->Get();
  Var waited;
  http->WaitUntil(u"onResponseReceived|onError", waited);
  const String event = waited.GetElementString(u"event", u"");
  if (event == u"onError") {
    Var data = waited[u"data"];
    SetSOAPError(ErrorReason(data));
    return false;
  }
  body = *http->GetResponseBody();
  return true;
}

bool SOAPClient::EnsureWSDLLoaded() {
  if (m_loaded)
    return true;
  // The attachment goes before the URL. The URL is tried only if the GUID leads to no readable
  // attachment; once a stream is found, the result of parsing it is final.
  if (!m_wsdlGuid.IsEmpty()) {
    NodeGuid guid;
    guid.Parse(m_wsdlGuid);
    Ref<NodeId> node = guid.IsNull() ? Ref<NodeId>() : Repository::FindById(guid);
    Ref<Object> object = node ? CreateInstanceFromNode(node.Get(), Var(), true) : Ref<Object>();
    if (object && object->IsKindOf(u"Attachment")) {
      Ref<AttachmentStream> stream = static_cast<Attachment*>(object.Get())->GetStream();
      InputStream* in = stream ? stream->GetInput() : nullptr;
      if (in) {
        // The stream may stand anywhere after earlier use, so it is rewound if it can seek.
        if (SeekStream* seek = stream->GetSeek())
          seek->Seek(0, 0);
        std::string bytes;
        char chunk[8192];
        for (int n; (n = in->Read(chunk, sizeof chunk)) > 0;)
          bytes.append(chunk, size_t(n));
        return LoadWSDLText(bytes.data(), bytes.size());
      }
    }
    // The failed lookup may have left an error, which must not outlive the step to the URL.
    Status::ClearError(true);
  }
  // Having no source is not an error here: with an empty model, Invoke then answers "Service does
  // not exist".
  if (m_wsdlUrl.IsEmpty())
    return true;
  std::string body;
  if (!Fetch(m_wsdlUrl, body))
    return false;
  return LoadWSDLText(body.data(), body.size());
}

// Appends to the list without emptying it. Like the accessors below it reads the model as it
// stands, so EnsureWSDLLoaded has to come first.
void SOAPClient::GetServiceNames(std::vector<String>& out) {
  for (const auto& entry : m_model.Services())
    out.push_back(entry.first);
}

void SOAPClient::GetMethodNames(const String& service, std::vector<String>& out) {
  for (const auto& entry : m_model.Service(service).methods)
    out.push_back(entry.first);
}

String SOAPClient::GetMethodDocumentation(const String& service, const String& method) {
  return m_model.Method(service, method).documentation;
}

String SOAPClient::GetMethodSOAPAction(const String& service, const String& method) {
  return m_model.Method(service, method).soapAction;
}

void SOAPClient::GetMethodInfo(const String& service, const String& method, std::vector<SOAPParam>& params,
                               SOAPParam& result) {
  const SOAPMethod& record = m_model.Method(service, method);
  params = record.params;
  result = record.result;
}

// --- Calls -----------------------------------------------------------------------------------

bool SOAPClient::Invoke(const String& service, const String& methodName, const Var& args, Var& result,
                        const Var& data, bool async) {
  // An asynchronous call leaves the result empty; its value comes with the event.
  result.Clear();
  if (!EnsureWSDLLoaded())
    return false;
  if (!m_model.HasService(service)) {
    SetSOAPError(u"Service does not exist");
    return false;
  }
  SOAPService& record = m_model.Service(service);
  // Asked before the lookup by [] below, which would add an empty method under an unknown name.
  if (!record.methods.count(methodName)) {
    SetSOAPError(u"Method does not exist");
    return false;
  }
  const SOAPMethod method = record.methods[methodName];
  Ref<HTTPSocketClient> http = DT_NEW HTTPSocketClient();
  // Listed before the call starts, so that Cleanup(true) can disconnect it even while a
  // synchronous call is still waiting.
  m_clients.push_back(http);
  // Anything but ASCII or UTF-16 becomes us-ascii, a request for UTF-8 included. Text values then
  // carry characters from 0x80 up as references, é as &#233; for example.
  const String encoding = SOAPEffectiveEncoding(m_requestEncoding);
  String envelope;
  if (!m_model.WriteEnvelope(service, methodName, args, encoding, envelope))
    return false;
  if (encoding.EqualsNoCase(u"UTF-16"))
    http->SetRequestBodyUC(envelope);
  else
    http->SetRequestBody(WireText(envelope));
  http->SetRequestHeader("content-type", "text/xml");
  http->SetRequestHeader("SOAPAction", StringA(method.soapAction));
  http->SetURL(record.location);
  if (async) {
    Ref<SOAPClientResponseHandler> handler = DT_NEW SOAPClientResponseHandler(this, http.Get(), service, methodName,
                                                                              data);
    m_handlers.push_back(handler);
    // The handler listens before the request is posted, so no event of the call can be missed.
    http->AddListener(handler.Get(), u"", false);
    http->Post();
    // Paired with LetGoOfCall, which runs once the report is delivered or the call is dropped.
    // True only means that the request went out; failures before this point return false and fire
    // no event.
    HoldEngineObject();
    ++m_heldCalls;
    return true;
  }
  http->Post();
  Var waited;
  http->WaitUntil(u"onResponseReceived|onError", waited);
  bool ok;
  if (waited.GetElementString(u"event", u"") == u"onError") {
    Var eventData = waited[u"data"];
    SetSOAPError(ErrorReason(eventData));
    ok = false;
  } else {
    // Other code runs during the nested wait and may leave an error behind. Clearing it makes the
    // status after the call speak of this response only.
    Status::ClearError(true);
    ok = m_model.DecodeResponse(service, methodName, http->GetResponseCode(), http->GetResponseCodeText(),
                                *http->GetResponseBody(), result);
  }
  // Also sweeps out asynchronous calls that were reported in the meantime.
  Cleanup(false);
  return ok;
}

void SOAPClient::Cleanup(bool all) {
  // Taken out first: disconnecting and releasing may deliver events that
  // run this again.
  std::vector<Ref<HTTPSocketClient>> clients;
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    if (all || (*it)->IsRequestDone()) {
      clients.push_back(*it);
      it = m_clients.erase(it);
    } else {
      ++it;
    }
  }
  // Keeps the released handlers alive until the function returns, so none is destroyed while the
  // list is being walked.
  std::vector<Ref<SOAPClientResponseHandler>> handlers;
  for (auto it = m_handlers.begin(); it != m_handlers.end();) {
    if (all || !(*it)->Owner()) {
      // A call still owned is dropped unreported: nothing lets go of its hold.
      if ((*it)->Owner())
        LetGoOfCall();
      (*it)->Forget();
      (*it)->DetachAll();
      handlers.push_back(*it);
      it = m_handlers.erase(it);
    } else {
      ++it;
    }
  }
  // Disconnected last: the released handlers are detached by now, so events raised by the
  // disconnect do not reach them.
  for (Ref<HTTPSocketClient>& http : clients)
    http->Disconnect();
}

// --- Script members ----------------------------------------------------------------------------

namespace {

// The pointer arrives as an Object, as SoapCtor returned it, so it is cast back to Object first;
// going straight to SOAPClient would skip any base class offset.
SOAPClient* Self(void* self) { return static_cast<SOAPClient*>(static_cast<Object*>(self)); }

Object* SoapCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW SOAPClient(); }
bool SoapInit(void* self, AttributeSet* attributes, NodeId*) { return Self(self)->InitFromAttributes(attributes); }
void GetGuidM(void* self, Var& out) { out.SetStringW(Self(self)->GetWSDLGUID()); }
void PutGuidM(void* self, const Var& in) { Self(self)->SetWSDLGUID(in.GetStringW()); }
void GetUrlM(void* self, Var& out) { out.SetStringW(Self(self)->GetWSDLURL()); }
void PutUrlM(void* self, const Var& in) { Self(self)->SetWSDLURL(in.GetStringW()); }
void GetEncodingM(void* self, Var& out) { out.SetStringW(Self(self)->GetRequestEncoding()); }
void PutEncodingM(void* self, const Var& in) { Self(self)->SetRequestEncoding(in.GetStringW()); }
// The success flag is dropped, so a script learns of a failure through the error status and an
// empty result.
void InvokeM(void* self, Var& named, Var&, Var& result) {
  Self(self)->Invoke(named[u"service"].GetStringW(), named[u"method"].GetStringW(), named[u"args"], result, Var(),
                     false);
}
void InvokeAsyncM(void* self, Var& named, Var&, Var&) {
  Var ignored;
  // HasElement is asked first because [] would add the missing element to the script's arguments.
  Self(self)->Invoke(named[u"service"].GetStringW(), named[u"method"].GetStringW(), named[u"args"], ignored,
                     named.HasElement(u"data") ? named[u"data"] : Var(), true);
}

}  // namespace

DT_NATIVE_BEGIN(CommSOAPClient)
  DT_NATIVE(u"comm-SOAPClient", u"~ctor", SoapCtor);
  DT_NATIVE(u"comm-SOAPClient", u"~init", SoapInit);
  DT_NATIVE(u"comm-SOAPClient", u"WSDLGUID-~get", GetGuidM);
  DT_NATIVE(u"comm-SOAPClient", u"WSDLGUID-~put", PutGuidM);
  DT_NATIVE(u"comm-SOAPClient", u"WSDLURL-~get", GetUrlM);
  DT_NATIVE(u"comm-SOAPClient", u"WSDLURL-~put", PutUrlM);
  DT_NATIVE(u"comm-SOAPClient", u"requestEncoding-~get", GetEncodingM);
  DT_NATIVE(u"comm-SOAPClient", u"requestEncoding-~put", PutEncodingM);
  DT_NATIVE(u"comm-SOAPClient", u"invokeMethod", InvokeM);
  DT_NATIVE(u"comm-SOAPClient", u"invokeMethodAsync", InvokeAsyncM);
DT_NATIVE_END(CommSOAPClient)
