// New applications from the built-in templates: the text is parsed, added to
// the repository as a new document (identities made for its elements), given
// the running build's runtimeVersion and opened in the studio marked as
// modified, so that it is offered for saving; it has no file until then.
#include "studio/AP_Templates.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "system/DT_SysFile.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"
#include "studio/AP_Action.h"
#include "studio/AP_App.h"
#include "studio/AP_Common.h"
#include "studio/AP_NodeEdit.h"

namespace {

// Identities made for the elements that have none; an already registered
// root of the same identity is not added twice.
constexpr uint32_t kTemplateFlags = 7;

String ReplaceAll(const String& text, const char16_t* what, const String& with) {
  String pattern(what), out;
  int32_t i = 0;
  while (i < text.Length()) {
    if (text.Length() - i >= pattern.Length() && text.Mid(i, pattern.Length()) == pattern) {
      out += with;
      i += pattern.Length();
    } else {
      out += text.GetAt(i++);
    }
  }
  return out;
}

}  // namespace

String FillDeviceTemplate(const String& manufacturer, const String& model, const String& target,
                          const String& guid) {
  String text = GetTemplateText(AppTemplate::Device);
  text = ReplaceAll(text, u"{mfr}", manufacturer);
  text = ReplaceAll(text, u"{model}", model);
  text = ReplaceAll(text, u"{targ}", target);
  return ReplaceAll(text, u"{guid}", guid);
}

Ref<NodeId> AddTemplateApplication(const String& text) {
  Status::ClearError(true);
  Ref<Document> document = Document::Create();
  if (!document->ParseString(text) || !document->GetRoot())
    return nullptr;
  document->GetRoot()->SetString(u"runtimeVersion", String(GetRuntimeVersionText()));
  Ref<NodeId> root = Repository::TakeXmlDocument(document, kTemplateFlags, nullptr, nullptr);
  if (!root || !Status::IsOK())
    return nullptr;
  return root;
}

void NewApplicationFromTemplate(const String& text) {
  StudioApp* studio = GetStudioApp();
  if (!studio)
    return;
  Ref<NodeId> root = AddTemplateApplication(text);
  if (studio->TakeStatusError(true) || !root)
    return;
  studio->OpenApplication(root.Get(), true);
  if (studio->AskQuestion(u"Will your new application use a database?", MbkYesNo) != MbaYes)
    return;
  // The database wizard makes the node once it is there; until then the
  // application gets a database node with its defaults.
  Ref<Node> database = CreateNewNode(u"db-Database");
  InsertionPoint where;
  FindInsertionPoint(*studio, u"db-Database", where);
  Ref<Node> wrapper = Node::Create();
  if (database && !where.parent.IsEmpty() && wrapper->InsertChild(database.Get(), nullptr, true))
    PerformAction(DT_NEW Action_AddNodes(wrapper.Get(), where, true, true));
}

void NewDesktopApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Desktop)); }
void NewConsoleApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Console)); }
void NewServiceApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Service)); }

namespace {

// The device definition of that manufacturer (full or short) and model
// (Name or LongName) among the definitions in the repository, which holds
// the studio's own device and every definition file loaded from the
// installation's devices folder.
Ref<NodeId> FindDeviceDefinition(const String& manufacturer, const String& model) {
  Ref<NodeId> device = Repository::FindByName(model, String(u"Device"));
  if (!device)
    return nullptr;
  String full = device->GetAttribute(u"Manufacturer", String());
  String brief = device->GetAttribute(u"ManufacturerShort", String());
  return full.EqualsNoCase(manufacturer) || brief.EqualsNoCase(manufacturer) ? device : nullptr;
}

String SettingOr(const char16_t* name, const char16_t* fallback) {
  String value = Settings::Load(nullptr, name, Var()).GetStringW();
  return value.IsEmpty() ? String(fallback) : value;
}

// The device of the dialog's settings shown in the dialog.
void ShowSelectedDevice(Element* form) {
  Ref<NodeId> device = FindDeviceDefinition(SettingOr(u"NewDeviceAppMfr", u"HP"),
                                             SettingOr(u"NewDeviceAppModel", u"IPAQ5150"));
  String caption;
  if (device) {
    caption = device->GetAttribute(u"ManufacturerShort", String()) + u" " +
              device->GetAttribute(u"LongName", String());
  }
  if (Ref<Element> text = form->FindElement(String(u"txtDevice"))) {
    Var value;
    value.SetStringW(caption);
    text->SetProperty(String(u"caption"), value);
  }
  // The device's picture: "thumbnail.bmp" beside its definition file.
  Var image;
  String definition = device ? device->GetDocumentPath() : String();
  int32_t slash = definition.Length() - 1;
  while (slash >= 0 && definition.GetAt(slash) != u'/')
    --slash;
  if (slash >= 0) {
    String thumbnail = definition.Left(slash + 1) + u"thumbnail.bmp";
    if (SysFile::Exists(thumbnail)) {
      Ref<Image> picture(DT_NEW Image());
      picture->Load(thumbnail, -1, -1);
      image.SetObject(picture.Get());
    }
  }
  if (Ref<Element> picture = form->FindElement(String(u"pctDevice")))
    picture->SetProperty(String(u"image"), image);
}

}  // namespace

void NewDeviceApplication() {
  StudioApp* studio = GetStudioApp();
  if (!studio)
    return;
  Ref<Object> made = studio->ShowStudioForm(u"frmDevice", nullptr);
  if (!made || !made->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(made.Get());
  Var result;
  form->Open(result, true, nullptr, String());
  bool cancelled = form->WasCancelled();
  form->Destroy();
  if (cancelled)
    return;
  String text = DeviceTemplateForChosenDevice();
  if (!text.IsEmpty())
    NewApplicationFromTemplate(text);
}

String DeviceTemplateForChosenDevice() {
  String manufacturer = SettingOr(u"NewDeviceAppMfr", u"HP");
  String model = SettingOr(u"NewDeviceAppModel", u"IPAQ5150");
  Ref<NodeId> device = FindDeviceDefinition(manufacturer, model);
  if (!device)
    return String();
  return FillDeviceTemplate(manufacturer, model, device->GetAttribute(u"Target", String()),
                            device->GetGuid().ToString());
}

void OnDeviceDialogEvent(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (!form || !form->IsKindOf(u"Element"))
    return;
  String source = event.GetArgs().GetElementStringW(u"Source", u"");
  if (event.GetName().EqualsNoCase(u"Open"))
    ShowSelectedDevice(static_cast<Element*>(form.Get()));
  else if (event.GetName().EqualsNoCase(u"Clicked") && source.EqualsNoCase(u"txtMore"))
    OpenDevicesPage();
}
