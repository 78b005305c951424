// The handler of a web-service client and its wizard (see the header).
#include "studio/library/AP_SOAPNode.h"
#include "studio/tree/AP_NewObjectWizard.h"
#include "studio/tree/AP_NodeFactory.h"
#include "core/DT_KeepAlive.h"

#include "comm/DT_Sock_HTTPClient.h"
#include "comm/DT_Sock_SOAPClient.h"
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

#include "platform/kernel/ReplaceFile.h"

#include <cstring>
#include <unistd.h>

namespace {

// A description's copy is named after its URL, cut to this length.
constexpr int kMaxWsdlBaseName = 200;
// Stored attachment paths are this text followed directly by a file name, with no slash between,
// as in "{appdir}service.wsdl".
const char16_t kAppDirMacro[] = u"{appdir}";

// "/apps/shop.x" gives "/apps", "/shop.x" gives "/" because cutting at position 0 would leave an
// empty string, and a path without a slash gives ".".
String FolderOf(const String& path) {
  int slash = -1;
  if (!path.ReverseFind(u"/", path.Length() - 1, &slash))
    return String(u".");
  return slash == 0 ? String(u"/") : path.Left(slash);
}

// A folder that already ends in a slash gets no second one: "/" and "a.wsdl" give "/a.wsdl".
String Join(const String& folder, const String& name) {
  return folder.Length() && folder.GetAt(folder.Length() - 1) == u'/' ? folder + name : folder + u"/" + name;
}

// Whether another rsc-Attachment of the application than `except` names the path.
bool OtherAttachmentNames(NodeId* application, const String& path, NodeId* except) {
  // The attachment to leave out is recognised by its GUID, and `except` is dereferenced, so it
  // must not be null. Paths are compared as stored, macro included, without expanding them.
  Ref<NodeIdIterator> attachments = application->GetChildren(u"rsc-Attachment", -1);
  for (; Ref<NodeId> a = attachments->GetCurrent(); attachments->MoveNext())
    if (!(a->GetGuid() == except->GetGuid()) && a->GetAttribute(u"path", String()) == path)
      return true;
  return false;
}

}  // namespace

String SoapWsdlFileName(const String& url) {
  // The cut comes before the extension is added, so the result is at most 205 characters long and
  // always ends in ".wsdl". The same URL gives the same name, which is how StoreWsdlAttachment
  // recognises that a new run has overwritten its earlier file.
  String base = MakeSafeIdentifier(url);
  // No name may climb out of or hide in the folder.
  base.ReplaceAll(u"..", u"__");
  if (base.Length() > kMaxWsdlBaseName)
    base = base.Left(kMaxWsdlBaseName);
  if (base.IsEmpty())
    base = u"service";
  return base + u".wsdl";
}

// --- SOAPNode ------------------------------------------------------------------------

String SOAPNode::GetLabel() { return GetAttr(u"Name"); }

void SOAPNode::ShowOptions() {
  NodeId* node = GetNode();
  if (!node)
    return;
  // The wizard writes into a duplicate, so cancelling leaves the node in the tree untouched and a
  // confirmed run reaches it through undoable actions.
  Ref<Node> copy = node->Duplicate(false);
  if (copy && RunSoapClientWizard(copy.Get(), ApplicationOf(node).Get()))
    ApplySoapWizardResult(node, copy.Get());
}

void ApplySoapWizardResult(NodeId* node, Node* copy) {
  // All actions up to EndActionGroup form one undo step. There must be no early return between the
  // two calls, or the group would stay open.
  BeginActionGroup();
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  // The three attributes are written whether or not they changed, and one that the copy lacks
  // becomes an empty string on the node.
  for (const char16_t* name : {u"Name", u"WSDLURL", u"WSDLGUID"}) {
    PropertyValue change;
    change.target = node;
    change.name = name;
    change.value = copy->GetString(name, String());
    changes->AddTail(change);
  }
  PerformAction(DT_NEW Action_ChangeValues(changes));
  // The identities of the present children are collected before the new ones are added, so the
  // delete covers just the old children.
  Ref<IdList> children(DT_NEW IdList());
  for (Ref<NodeId> c = node->GetFirstChild(); c; c = c->GetNextSibling())
    children->AddTail(GuidTextOf(c.Get()));
  if (children->GetCount() > 0)
    PerformAction(DT_NEW Action_DeleteNode(children, false));
  // With no children in the copy there is nothing to add, and the node ends up without children.
  if (copy->FirstChild()) {
    InsertionPoint where;
    where.parent = GuidTextOf(node);
    PerformAction(DT_NEW Action_AddNodes(copy, where, false, false));
  }
  EndActionGroup(u"change soapnode");
}

// --- SOAPWizard ----------------------------------------------------------------------

SOAPWizard::SOAPWizard(Node* target, NodeId* application) : m_target(target), m_application(application) {}

// The listener is removed before disconnecting, so that an event raised by the disconnect cannot
// reach a wizard that is being destroyed. The form's listener is not removed here;
// RunSoapClientWizard does that once the form has closed.
SOAPWizard::~SOAPWizard() {
  if (m_downloader) {
    m_downloader->RemoveListener(this, String());
    m_downloader->Disconnect();
  }
}

void SOAPWizard::AttachForm(Element* form) {
  m_form = form;
  if (!form)
    return;
  form->AddListener(this, String(), false);
  // The button's own clicks (a click reaches the button's listeners).
  if (Ref<Element> go = Find(u"pbGo"))
    go->AddListener(this, u"Clicked", false);
}

// Returns null without a form or when the form has no such element. Callers test for that or hand
// the result to SetProp, which ignores a null element.
Ref<Element> SOAPWizard::Find(const char16_t* name) { return m_form ? m_form->FindElement(name) : nullptr; }

// Values travel as text even for switches and numbers, hence "true", "false" and "-1" at the
// callers. Accepting null lets the same code run with no form attached.
void SOAPWizard::SetProp(Element* element, const char16_t* name, const String& value) {
  if (!element)
    return;
  Var text;
  text.SetStringW(value);
  element->SetProperty(name, text);
}

// A text field of the form, or the wizard's own text without a form.
String SOAPWizard::FieldText(const char16_t* field, const String& own) {
  Ref<Element> element = Find(field);
  return element ? element->GetValueString() : own;
}

// The wizard's own text is stored as well as shown, but what the user types afterwards changes the
// element alone. Read the texts through GetURLText and GetNameText, not from m_url and m_name.
void SOAPWizard::SetFieldText(const char16_t* field, String& own, const String& text) {
  own = text;
  SetProp(Find(field).Get(), u"value", text);
}

String SOAPWizard::GetURLText() { return FieldText(u"efWSDL", m_url); }
void SOAPWizard::SetURLText(const String& text) { SetFieldText(u"efWSDL", m_url, text); }
String SOAPWizard::GetNameText() { return FieldText(u"efPrefix", m_name); }
void SOAPWizard::SetNameText(const String& text) { SetFieldText(u"efPrefix", m_name, text); }

void SOAPWizard::ShowError(const String& text) {
  studio::ShowError(text);
}

// Can run more than once before the user acts: RunSoapClientWizard calls it directly and the
// form's Open event calls it again. Each run reloads the same values from the target.
void SOAPWizard::Open() {
  m_finishEnabled = false;
  SetProp(Find(u"pbFinish").Get(), u"enabled", u"false");
  SetProp(Find(u"pbGo").Get(), u"enabled", u"true");
  SetURLText(m_target->GetString(u"WSDLURL", String()));
  SetNameText(m_target->GetString(u"Name", String()));
  if (Ref<Element> list = Find(u"grpService")) {
    list->GetChildContainer()->RemoveAllChildren(true);
    list->RequestLayout();
  }
}

// Returns once the request is started; the outcome arrives later in OnEvent. The button stays
// disabled until ResetDownload, which both the error and the response branch call.
void SOAPWizard::Go() {
  m_downloading = true;
  SetProp(Find(u"pbGo").Get(), u"enabled", u"false");
  if (Ref<Element> bar = Find(u"pbar")) {
    SetProp(bar.Get(), u"visible", u"true");
    SetProp(bar.Get(), u"value", u"-1");
  }
  // An earlier client is silenced before it is replaced, so its late events cannot be taken for
  // those of the new download.
  if (m_downloader) {
    m_downloader->RemoveListener(this, String());
    m_downloader->Disconnect();
  }
  m_downloader = DT_NEW HTTPSocketClient();
  // Listening starts before the request, so that no event of the download is missed.
  m_downloader->AddListener(this, String(), false);
  m_downloader->SetURL(GetURLText());
  m_downloader->Get();
}

// The client is disconnected but kept in m_downloader; the next Go or the destructor removes the
// listener.
void SOAPWizard::ResetDownload() {
  m_downloading = false;
  SetProp(Find(u"pbGo").Get(), u"enabled", u"true");
  SetProp(Find(u"pbar").Get(), u"visible", u"false");
  if (m_downloader)
    m_downloader->Disconnect();
}

bool SOAPWizard::BuildServiceList(const std::string& body) {
  // A description that does not parse leaves the list, the model and the
  // body as they were, so Finish still writes what the list shows.
  Ref<SOAPClient> model = DT_NEW SOAPClient();
  // Success is judged partly by the global status below, so an error left over from earlier work
  // has to be cleared first.
  Status::ClearError(true);
  // A load counts as failed if it returns false or if it leaves an error status behind. The next
  // test supplies a general message for a failure that set no status, so that the user does not
  // get an empty one.
  if (!model->LoadWSDLText(body.data(), body.size()) || !Status::IsOK()) {
    if (Status::IsOK())
      Status::SetError(u"DT_ERR_XML_SYNTAX", u"The description could not be read.", 1);
    // The text is copied out before the status is cleared, since clearing would lose it.
    const String text = Status::GetErrorText();
    Status::ClearError(true);
    ShowError(text);
    return false;
  }
  // From here on the description is accepted. Model and body are replaced together, because Finish
  // generates from the one and stores the other as the attachment.
  m_model = model;
  m_body = std::make_shared<const std::string>(body);
  std::vector<String> services;
  m_model->GetServiceNames(services);
  Ref<Element> list = Find(u"grpService");
  if (list) {
    list->GetChildContainer()->RemoveAllChildren(true);
    list->RequestLayout();
  }
  // No service at all also gets the singular caption; the counted one starts at two.
  if (services.size() < 2)
    m_listCaption = u"The following service was found (select the methods you wish to use):";
  else
    m_listCaption.Format(u"The following %d services where found (select the methods you wish to use):",
                         int(services.size()));
  // Creates an element by type name, sets its properties and appends it to the parent's container.
  // A null parent gives null, so without a form the whole chain of calls below yields null
  // elements while m_methods is still filled.
  auto add = [](Element* parent, const char16_t* type,
                std::initializer_list<std::pair<const char16_t*, String>> props) -> Ref<Element> {
    if (!parent)
      return nullptr;
    Ref<Object> made = CreateInstanceByType(nullptr, type, Var(), nullptr);
    if (!made || !made->IsKindOf(u"Element"))
      return nullptr;
    Ref<Element> element(static_cast<Element*>(made.Get()));
    for (const auto& [name, value] : props) {
      Var text;
      text.SetStringW(value);
      element->SetProperty(name, text);
    }
    Element* container = parent->GetChildContainer();
    container->ChildInsert(element.Get(), nullptr, true);
    // A container that has already been created gets its new child created at once; otherwise that
    // is left to the container's own creation.
    if (container->GetElementFlags() & ElementCreated)
      element->EnsureCreated();
    return element;
  };
  add(list.Get(), u"ui-StaticText",
      {{u"width", u"100%"}, {u"multiline", u"true"}, {u"font", u"verdana;8pt"}, {u"caption", m_listCaption}});
  // These two lists run in parallel: m_boxes[i] is the tick box of m_methods[i]. They must be
  // cleared and filled together.
  m_methods.clear();
  m_boxes.clear();
  for (const String& service : services) {
    Ref<Element> group = add(list.Get(), u"ui-Group",
                             {{u"edgeType", u"rounded"},
                              {u"edgeSides", u"top"},
                              {u"childMargin", u"5"},
                              {u"childPadding", u"7"},
                              {u"font", u"Verdana;9pt"},
                              {u"caption", service},
                              {u"width", u"100%"}});
    const String documentation = m_model->GetServiceDocumentation(service);
    if (!documentation.IsEmpty())
      add(group.Get(), u"ui-StaticText",
          {{u"width", u"100%"}, {u"multiline", u"true"}, {u"font", u"verdana;8pt"}, {u"Caption", documentation}});
    std::vector<String> operations;
    m_model->GetMethodNames(service, operations);
    for (const String& operation : operations) {
      // Every operation starts ticked, matching the "true" given to its box below.
      m_methods.push_back({service, operation, true});
      Ref<Element> row = add(group.Get(), u"ui-Group",
                             {{u"childAlign", u"top"}, {u"width", u"100%"}, {u"childPadding", u"5"}});
      // A box that could not be made is stored as null, which keeps the indexes of both lists in
      // step.
      m_boxes.push_back(add(row.Get(), u"ui-CheckBox", {{u"value", u"true"}}));
      Ref<Element> text = add(row.Get(), u"ui-Group", {{u"width", u"100%"}});
      Ref<Element> line = add(text.Get(), u"ui-Group",
                              {{u"wrap", u"true"}, {u"childAlign", u"top"}, {u"width", u"100%"}, {u"childPadding", u"2"}});
      // The signature is put together from separate texts so that the name can be bold and the
      // parameters italic: "Add(", "a,", "b" and ")" read as Add(a,b).
      add(line.Get(), u"ui-StaticText", {{u"caption", operation + u"("}, {u"font", u"verdana;8pt;bold"}});
      std::vector<SOAPParam> params;
      SOAPParam result;
      m_model->GetMethodInfo(service, operation, params, result);
      for (size_t i = 0; i < params.size(); ++i)
        add(line.Get(), u"ui-StaticText",
            {{u"caption", params[i].name + (i + 1 < params.size() ? u"," : u"")}, {u"font", u"verdana;8pt;;italic"}});
      add(line.Get(), u"ui-StaticText", {{u"caption", u")"}, {u"font", u"verdana;8pt;bold"}});
      const String about = m_model->GetMethodDocumentation(service, operation);
      if (!about.IsEmpty())
        add(text.Get(), u"ui-StaticText",
            {{u"width", u"100%"}, {u"multiline", u"true"}, {u"caption", about}, {u"font", u"verdana;7pt"}});
    }
  }
  // This is the one place that enables Finish. It stays enabled if a later description fails to
  // parse, since the earlier model is then still in use.
  m_finishEnabled = true;
  SetProp(Find(u"pbFinish").Get(), u"enabled", u"true");
  return true;
}

void SOAPWizard::Finish() {
  // Without an accepted description nothing is written and the target keeps its content.
  if (!m_model)
    return;
  // The boxes are read back here rather than followed click by click. Where a box is null the tick
  // in m_methods stands, so a caller without a form can set it through Methods().
  for (size_t i = 0; i < m_methods.size() && i < m_boxes.size(); ++i)
    if (m_boxes[i])
      m_methods[i].ticked = m_boxes[i]->GetValueBool();
  const String url = GetURLText();
  const String name = GetNameText();
  // The modules must come before the attachment: GenerateSoapModules removes all children of the
  // target and would take a freshly inserted attachment with them.
  GenerateSoapModules(*m_model, m_methods, url, name, m_target.Get());
  StoreWsdlAttachment();
  m_target->SetString(u"WSDLURL", url);
  m_target->SetString(u"Name", name);
}

void SOAPWizard::StoreWsdlAttachment() {
  // Reset first, so that each early return below leaves GetWrittenFile empty instead of reporting
  // the file of an earlier run.
  m_writtenFile = String();
  StudioApp* studio = studio::Controller();
  // The copy goes next to the application's document, so the application is saved before its path
  // is read. If saving fails, no attachment is stored, but the generated modules remain in the
  // target. Without a studio the step is skipped.
  if (studio && !studio::SaveApplication(false, false, studio))
    return;
  // The application given to the constructor takes precedence; the studio's current one is a
  // fallback, used when its index is not negative.
  Ref<NodeId> application = m_application;
  if (!application && studio && studio::CurrentAppIndex(studio) >= 0)
    application = studio::OpenAppRoots(studio)[size_t(studio::CurrentAppIndex(studio))];
  if (!application || !m_body)
    return;
  const String appPath = application->GetDocumentPath();
  if (appPath.IsEmpty())
    return;
  const String folder = FolderOf(appPath);
  const String fileName = SoapWsdlFileName(GetURLText());
  const String path = Join(folder, fileName);
  const std::string native = path.ToUtf8().GetChars();
  // A nonzero result is an error number for strerror. Leaving here keeps the previous file on disk
  // and the old WSDLGUID in the target.
  if (int err = plat::WriteFileReplacing(native, m_body->data(), m_body->size())) {
    String text;
    text.Format(u"The file %s could not be written: %hs.", path.GetWChars(), strerror(err));
    ShowError(text);
    return;
  }
  m_writtenFile = path;
  // The copy the previous run wrote goes once the new one is in place; only
  // a description's copy in the application's folder that no other
  // attachment names, and never the file just written.
  const String oldGuid = m_target->GetString(u"WSDLGUID", String());
  if (!oldGuid.IsEmpty()) {
    Ref<NodeId> old = Repository::FindById(ParseNodeGuid(oldGuid));
    const String oldPath = old ? old->GetAttribute(u"path", String()) : String();
    const int macro = int(std::char_traits<char16_t>::length(kAppDirMacro));
    // A path that passes is longer than the macro, hence not empty, which also proves that `old`
    // is not null for the use below. "{appdir}a.wsdl" leaves "a.wsdl".
    if (oldPath.Length() > macro && oldPath.Left(macro) == kAppDirMacro) {
      const String oldName = oldPath.Mid(macro);
      // The name must lie directly in the folder and have something before the extension: ".wsdl"
      // itself is 5 characters long and is refused, "a.wsdl" with 6 passes.
      const bool plainName = !oldName.FindChar(u'/') && !oldName.Find(u"..") && oldName.Length() > 5 &&
                             oldName.Right(5).EqualsNoCase(u".wsdl");
      if (plainName && oldName != fileName && !OtherAttachmentNames(application.Get(), oldPath, old.Get()))
        unlink(Join(folder, oldName).ToUtf8().GetChars());
    }
  }
  // Each stored attachment gets a new GUID, and WSDLGUID records it below. The next run follows
  // that link to find the file to replace.
  const String guid = NodeGuid::Create().ToString();
  Ref<Node> attachment = Node::Create(u"rsc-Attachment");
  attachment->SetString(u"GUID", guid);
  // The path is kept relative to the application's folder through the macro, not as the absolute
  // path just written.
  attachment->SetString(u"path", kAppDirMacro + fileName);
  (void)m_target->InsertChild(attachment.Get(), nullptr, true);
  m_target->SetString(u"WSDLGUID", guid);
}

void SOAPWizard::OnEvent(EventRecord& event) {
  // Keeps the wizard alive until the handler returns, even if something called from here drops
  // another reference to it.
  KeepAlive<SOAPWizard> keep(this);
  const String& name = event.GetName();
  const Var& args = event.GetArgs();
  // Comparing with the current client sorts download events from form events. The casts bring both
  // sides to the same base class pointer.
  if (m_downloader && event.GetSource() == static_cast<EventSource*>(m_downloader.Get())) {
    if (name.EqualsNoCase(u"Progress")) {
      SetProp(Find(u"pbar").Get(), u"value", args.GetElementString(u"Percent", u"0"));
    } else if (name.EqualsNoCase(u"Error")) {
      ResetDownload();
      ShowError(args.GetElementString(u"ErrorText", u""));
    } else if (name.EqualsNoCase(u"ResponseReceived")) {
      // A reference of its own keeps the client alive while its status and body are read after the
      // disconnect.
      Ref<HTTPSocketClient> http = m_downloader;
      ResetDownload();
      const int32_t code = http->GetResponseCode();
      if (code != 200) {
        String text;
        text.Format(u"Could not complete the download of WSDL.\n\nStatus: %s (%d)\n\nPlease check your WSDL URL and try "
                    u"again.",
                    http->GetResponseStatus().GetWChars(), int(code));
        ShowError(text);
      }
      const std::shared_ptr<const std::string> body = http->GetResponseBody();
      BuildServiceList(*body);
    }
    return;
  }
  if (name.EqualsNoCase(u"Open")) {
    Open();
    return;
  }
  if (!name.EqualsNoCase(u"Clicked"))
    return;
  // Clicks can also come from other sources, so the source must be the Go button itself before a
  // download starts.
  Ref<Element> go = Find(u"pbGo");
  if (go && event.GetSource() == static_cast<EventSource*>(go.Get()))
    Go();
}

bool RunSoapClientWizard(Node* target, NodeId* application) {
  // Without a running studio no form is made, and the function reports false just as for a
  // cancelled one.
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmSOAPWiz", nullptr) : Ref<Object>();
  if (!made || !made->IsKindOf(u"Form"))
    return false;
  Ref<SOAPWizard> wizard(DT_NEW SOAPWizard(target, application));
  Form* form = static_cast<Form*>(made.Get());
  wizard->AttachForm(form);
  // Fills the fields before the form is shown. The modal call below returns when the form closes;
  // the wizard's Ref keeps it alive for the download events that arrive meanwhile.
  wizard->Open();
  Var result;
  form->Open(result, true, nullptr, String());
  Var chosen;
  form->GetResult(chosen);
  // The form is still referenced here, so the wizard takes itself off its listeners before going
  // away.
  form->RemoveListener(wizard.Get(), String());
  // Finish closes the form; what it confirms is written once the form is
  // closed.
  if (chosen.GetStringW().EqualsNoCase(u"Cancel"))
    return false;
  // Finish reads the boxes and texts from the closed form's elements, which `made` keeps alive.
  // Closing by another way than Cancel gives true whether or not Finish ran.
  if (wizard->IsFinishEnabled())
    wizard->Finish();
  return true;
}

MRV_NODE_HANDLER(u"comm-SOAPClient", SOAPNode);

// No application is passed for a new client, so StoreWsdlAttachment falls back on the studio's
// current one.
MRV_NEW_OBJECT_WIZARD(u"comm-SOAPClient", [](Ref<Node>& node) { return RunSoapClientWizard(node.Get()); });
