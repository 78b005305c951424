// comm-SOAPClient: calls the operations of a SOAP 1.1 service described by a
// WSDL 1.1 document, read from an rsc-Attachment or fetched from a URL. A
// call writes the envelope from the argument array by the schema types,
// posts it with an HTTP client to the service's endpoint and decodes the
// answer back into script values: invokeMethod waits in nested wait steps
// (the application stays responsive), invokeMethodAsync reports through
// "MethodComplete" and "MethodError".
//
// Every call owns one HTTP client. A synchronous call's client goes when the
// call returns; an asynchronous call's client and its response handler stay
// until the call has been reported, and go at the next release. Everything
// goes when the application ends ("Term") or the SOAP client is destroyed, so
// calls still pending then are never reported.
//
// Each asynchronous call holds the engine object until its report has been
// delivered (or the call is dropped unreported): a script that keeps no
// variable of the client still hears its calls end.
#pragma once

#include "comm/DT_Sock_HTTPClient.h"
#include "comm/DT_Sock_SOAPClient_Model.h"
#include "script/DT_ScriptObject.h"

#include <memory>
#include <vector>

class SOAPClientResponseHandler;

class SOAPClient : public ScriptObject {
  DT_OBJECT(SOAPClient, ScriptObject)
  DT_SCRIPT_TYPE("comm-SOAPClient", ScriptObject)

public:
  SOAPClient();
  ~SOAPClient() override;

  bool InitFromAttributes(AttributeSet* attributes);

  // The description.
  bool LoadWSDLText(const void* bytes, size_t count);
  bool EnsureWSDLLoaded();
  void SetWSDLURL(const String& url) { m_wsdlUrl = url, m_loaded = false; }
  void SetWSDLGUID(const String& guid) { m_wsdlGuid = guid, m_loaded = false; }
  const String& GetWSDLURL() const { return m_wsdlUrl; }
  const String& GetWSDLGUID() const { return m_wsdlGuid; }
  void SetRequestEncoding(const String& encoding) { m_requestEncoding = encoding; }
  const String& GetRequestEncoding() const { return m_requestEncoding; }
  SOAPModel& Model() { return m_model; }

  // The accessors of the studio's wizard.
  void GetServiceNames(std::vector<String>& out);
  String GetServiceDocumentation(const String& service) { return m_model.Service(service).documentation; }
  String GetServiceLocation(const String& service) { return m_model.Service(service).location; }
  void GetMethodNames(const String& service, std::vector<String>& out);
  String GetMethodDocumentation(const String& service, const String& method);
  String GetMethodSOAPAction(const String& service, const String& method);
  void GetMethodInfo(const String& service, const String& method, std::vector<SOAPParam>& params, SOAPParam& result);
  void GetTypeInfo(const String& type, SOAPType& out) { out = m_model.Type(type); }

  // One call: synchronous (the result filled) or asynchronous (reported
  // through the events, with the user data passed back).
  bool Invoke(const String& service, const String& method, const Var& args, Var& result, const Var& data,
              bool async);
  // Releases finished calls, or all of them.
  void Cleanup(bool all);

private:
  friend class SOAPClientResponseHandler;
  class TermListener;
  class CallHold;

  bool Fetch(const String& url, std::string& body);
  void LetGoOfCall();
  static String ErrorReason(const Var& waited);

  SOAPModel m_model;
  bool m_loaded = false;
  String m_wsdlUrl;
  String m_wsdlGuid;
  String m_requestEncoding;
  std::vector<Ref<HTTPSocketClient>> m_clients;
  std::vector<Ref<SOAPClientResponseHandler>> m_handlers;
  std::unique_ptr<TermListener> m_termListener;
  std::unique_ptr<CallHold> m_callHold;
  int32_t m_heldCalls = 0;  // asynchronous calls not reported yet
};
