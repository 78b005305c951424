// The handler of a web-service client (comm-SOAPClient) and its wizard: the
// wizard downloads a WSDL description, lists its services and operations
// with a tick each, and on Finish writes the generated script modules
// (AP_SoapGen.h) and a copy of the description as an attachment into the
// node; the options of an existing client run it on a copy and apply the
// result as one undo step.
#pragma once

#include "studio/tree/AP_DefaultNode.h"
#include "studio/library/AP_SoapGen.h"

#include <memory>
#include <string>
#include <vector>

class Element;
class HTTPSocketClient;
class Node;
class SOAPClient;

class SOAPNode : public DefaultNode {
  DT_OBJECT(SOAPNode, DefaultNode)

public:
  // The node's Name.
  String GetLabel() override;
  bool HasOptions() override { return true; }
  // Runs the wizard on a copy of the node; a finished run replaces the
  // node's name, URL, attachment identity and children as one undo group.
  void ShowOptions() override;
};

// The wizard's state while its form is open. Without a form (set none), the
// URL and name texts are the wizard's own, so it can be driven directly.
class SOAPWizard : public Object, public EventListener {
  DT_OBJECT(SOAPWizard, Object)

public:
  // target: the node the wizard writes into; application: the application
  // whose folder receives the description's copy (null: the studio's
  // current application).
  SOAPWizard(Node* target, NodeId* application);
  ~SOAPWizard() override;

  // The form whose elements the wizard reads and fills.
  void AttachForm(Element* form);
  // The form opened: Finish disabled, the texts from the target, no list.
  void Open();
  // Starts the download of the URL text.
  void Go();
  // Builds the list from a description; false (list and model unchanged)
  // when it does not parse.
  bool BuildServiceList(const std::string& body);
  // Writes the modules, the attachment and the attributes into the target.
  void Finish();
  void OnEvent(EventRecord& event) override;

  String GetURLText();
  void SetURLText(const String& text);
  String GetNameText();
  void SetNameText(const String& text);
  bool IsFinishEnabled() const { return m_finishEnabled; }
  bool IsDownloading() const { return m_downloading; }
  const String& GetListCaption() const { return m_listCaption; }
  // The listed operations in list order, with their ticks.
  std::vector<SoapMethodChoice>& Methods() { return m_methods; }
  SOAPClient* GetModel() const { return m_model.Get(); }
  // The file the last Finish wrote, empty when none.
  const String& GetWrittenFile() const { return m_writtenFile; }

private:
  void ResetDownload();
  void ShowError(const String& text);
  void StoreWsdlAttachment();
  Ref<Element> Find(const char16_t* name);
  String FieldText(const char16_t* field, const String& own);
  void SetFieldText(const char16_t* field, String& own, const String& text);
  void SetProp(Element* element, const char16_t* name, const String& value);

  Ref<Node> m_target;
  Ref<NodeId> m_application;
  Ref<Element> m_form;
  Ref<HTTPSocketClient> m_downloader;
  Ref<SOAPClient> m_model;
  std::shared_ptr<const std::string> m_body;  // the body the model was read from
  std::vector<SoapMethodChoice> m_methods;
  std::vector<Ref<Element>> m_boxes;
  String m_url, m_name, m_listCaption, m_writtenFile;
  bool m_finishEnabled = false;
  bool m_downloading = false;
};

// Opens the wizard's form modally on the target; false when it was closed
// by its cancel button.
bool RunSoapClientWizard(Node* target, NodeId* application = nullptr);
// Applies a finished wizard run on a copy of the node (its attributes and
// new children) to the node as one undo group "change soapnode": the name,
// URL and attachment identity, then the node's children replaced.
void ApplySoapWizardResult(NodeId* node, Node* copy);
// The name of the description's copy for a URL: the URL made a safe
// identifier (cut to 200 characters) followed by ".wsdl".
String SoapWsdlFileName(const String& url);
