// The application options dialog and the target advice.
#include "studio/run/AP_AppOptions.h"

#include <algorithm>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_Device.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "studio/tree/AP_Templates.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_ComboBox_Win32.h"

// --- Rules ---------------------------------------------------------------------------

namespace appoptions {

// Edits an application's options in a dialog and turns the changed attributes into one action. The
// functions in appoptions hold the rules: the wording of the runtime policy, the instance policy
// words, the comparison of stored and new values, and the form sizes to suggest when the target
// device changes. AppOptionsHandler drives the dialog: opening fills the controls, clicks change
// its working copies, and closing without cancel gathers both into OptionValues. ChangesOf turns
// that into name and value pairs, and those that SameOptionValue finds equal are dropped.
String CurrentRuntimeVersion() { return String(GetRuntimeVersionText()); }

// The demand for the current version outranks the version text, and an empty version means the
// latest whichever policy button is on. For example, false, true and "2.1" end the sentence with
// "ONLY use runtime version 2.1 when run."
String PolicyDescription(bool requireCurrent, bool specificSelected, const String& version) {
  String text = u"Using the settings specified above, your application will ";
  if (requireCurrent) {
    text += specificSelected ? u"ONLY use the current runtime version (" : u"use the current runtime version (";
    text += CurrentRuntimeVersion();
    text += specificSelected ? u") when run." : u") or HIGHER when run.";
  } else if (version.IsEmpty()) {
    text += u"use the latest version of the runtime when run.";
  } else if (specificSelected) {
    text += u"ONLY use runtime version " + version + u" when run.";
  } else {
    text += u"use runtime version " + version + u" or HIGHER when run.";
  }
  return text;
}

// Text other than latest counts as specific, an empty one included, so an application with no
// stored policy opens with the specific button on.
bool PolicySelectsSpecific(const String& policy) { return !policy.EqualsNoCase(u"latest"); }

namespace {
// The stored words (compared without case) and the words OK writes.
constexpr const char16_t* kInstanceRead[] = {u"disallow", u"allowversion", u"ignore"};
// Same order as kInstanceRead and as the instanceButtons arrays of the dialog, because the index
// is the choice number in all of them. Position 1, for instance, is allowVersion and
// rbInstanceDiff.
constexpr const char16_t* kInstanceWrite[] = {u"disallow", u"allowVersion", u"ignore"};
}  // namespace

// An empty or unknown word gives -1, for which OnOpen turns on no button.
int32_t InstanceChoice(const String& stored) {
  for (int32_t i = 0; i < 3; ++i)
    if (stored.EqualsNoCase(kInstanceRead[i]))
      return i;
  return -1;
}

String InstancePolicyText(int32_t choice) { return choice >= 0 && choice < 3 ? String(kInstanceWrite[choice]) : String(); }

// Lists the attributes whether changed or not; Apply does the filtering. An attribute added to the
// dialog needs an entry here and, if its text can vary without a change of meaning, a rule in
// SameOptionValue. A negative instance policy is left out, so the stored word is not overwritten.
std::vector<AttributeChange> ChangesOf(const OptionValues& v) {
  auto flag = [](bool on) { return String(on ? u"true" : u"false"); };
  std::vector<AttributeChange> out = {
      {u"Name", v.name},
      {u"Version", v.version},
      {u"RunMode", v.runMode},
      {u"RuntimeVersion", v.runtimeVersion},
      {u"uiShading", flag(v.shadedUi)},
      {u"RuntimePolicy", v.runtimePolicy},
      {u"Icon", v.icon},
      {u"SplashImage", v.splashImage},
      {u"Manufacturer", v.manufacturer},
      {u"Model", v.model},
      {u"deviceGUID", v.deviceGuid},
      {u"Target", v.target},
      {u"LogDir", v.logDir},
      {u"SettingDir", v.settingDir},
      {u"defaultForm", v.defaultForm},
      {u"defaultDatabase", v.defaultDatabase},
      {u"requireCurrent", flag(v.requireCurrent)},
  };
  if (v.instancePolicy >= 0)
    out.push_back({u"MultipleInstancePolicy", InstancePolicyText(v.instancePolicy)});
  return out;
}

// Keeps an untouched dialog from producing changes. A stored allowversion comes back from the
// dialog as allowVersion, and a missing flag as false; both count as the same here.
bool SameOptionValue(const String& name, const String& stored, const String& value) {
  if (stored == value)
    return true;
  // Flags compare by what they mean (absent reads as off), the run mode
  // and the instance policy by their words without case, as they are read.
  if (name.EqualsNoCase(u"uiShading") || name.EqualsNoCase(u"requireCurrent"))
    return ParseBool(stored.GetWChars()) == ParseBool(value.GetWChars());
  if (name.EqualsNoCase(u"MultipleInstancePolicy") || name.EqualsNoCase(u"RunMode"))
    return stored.EqualsNoCase(value);
  return false;
}

// Advice stays empty when neither model is WINDESKTOP, and FormChangesOf then returns nothing. The
// size words are the very values written to the forms, and only the move away from the desktop
// also asks for the fixed sizes to be cleared.
TargetAdvice AdviceForModelChange(const String& newModel, const String& oldModel) {
  TargetAdvice advice;
  if (newModel.EqualsNoCase(u"WINDESKTOP")) {
    advice.question =
        u"You are changing your application's target device to the desktop device\n"
        u"and you may wish to change your form sizes.  Typically, when creating\n"
        u"applications for the desktop you set your non-popup form sizes to Desktop\n"
        u"in order to overlap other desktop applications.  Morvane can make this change\n"
        u"automatically to your existing forms.\n\n"
        u"Change your non-popup form sizes to Desktop?";
    advice.size = u"Desktop";
  } else if (oldModel.EqualsNoCase(u"WINDESKTOP")) {
    advice.question =
        u"You are changing your application's target device to a non-desktop device\n"
        u"and you may wish to change your form sizes.  Typically, when creating\n"
        u"applications for non-desktop devices you set your non-popup form sizes\n"
        u"to FullWorkspace in order to take advantage of the limited screen size.\n"
        u"Morvane can make this change automatically to your existing forms.\n\n"
        u"Change your non-popup form sizes to FullWorkspace?";
    advice.size = u"FullWorkspace";
    advice.clearFixedSizes = true;
  }
  return advice;
}

// Only collects the changes; the forms are not touched here. Popup forms are passed over. On
// leaving the desktop, a form of size Desktop gives five entries, the new size and four blanked
// attributes, while one already at FullWorkspace gives only the four.
std::vector<FormChange> FormChangesOf(NodeId* root, const TargetAdvice& advice) {
  std::vector<FormChange> out;
  if (!root || advice.size.IsEmpty())
    return out;
  Ref<NodeIdIterator> forms = root->GetChildren(u"ui-Form", -1);
  for (Ref<NodeId> form = forms ? forms->GetCurrent() : nullptr; form; forms->MoveNext(), form = forms->GetCurrent()) {
    if (form->GetAttribute(u"style", String()).EqualsNoCase(u"popup"))
      continue;
    if (form->GetAttribute(u"size", String()) != advice.size)
      out.push_back({form, u"size", advice.size});
    if (advice.clearFixedSizes)
      for (const char16_t* name : {u"width", u"height", u"isSizeable", u"persistState"})
        out.push_back({form, name, String()});
  }
  return out;
}

}  // namespace appoptions

// --- The dialog ------------------------------------------------------------------------

namespace {

using namespace appoptions;

// The entry fields whose values are plain attributes.
constexpr const char16_t* kPlainFields[] = {u"efName", u"efVersion", u"efRuntimeVersion", u"efLogDir",
                                            u"efSettingsDir"};

// Returns null for a missing application, an empty or unknown name, or a resource that does not
// turn into an Image. The error status is cleared, so a picture that cannot be loaded leaves no
// error behind for later code to report.
Ref<Object> ImageNamed(NodeId* app, const String& name) {
  Ref<NodeId> node = app && !name.IsEmpty() ? app->FindByName(name, u"rsc-Image") : nullptr;
  Ref<Object> image = node ? CreateInstanceFromNode(node.Get(), Var(), true) : nullptr;
  Status::ClearError();
  return image && image->IsKindOf(u"Image") ? image : nullptr;
}

// A null image still sets the property, to an empty value, so the previous picture is not simply
// left in place.
void SetPicture(Element* form, const char16_t* element, const char16_t* property, Object* image) {
  Var value;
  if (image)
    value.SetObject(image);
  fields::SetProperty(form, element, property, value);
}

// The names of the application's elements of the type, ordered without case.
std::vector<String> NamesOf(NodeId* root, const char16_t* type) {
  std::vector<String> names;
  Ref<NodeIdIterator> nodes = root ? root->GetChildren(type, -1) : nullptr;
  for (Ref<NodeId> n = nodes ? nodes->GetCurrent() : nullptr; n; nodes->MoveNext(), n = nodes->GetCurrent())
    names.push_back(n->GetAttribute(u"Name", String()));
  std::stable_sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.CompareNoCase(b) < 0; });
  return names;
}

// A combo box of "(none)" (empty value) and the names; the item of the
// current value chosen.
void FillNamedChoices(Element* form, const char16_t* name, const std::vector<String>& names, const String& current) {
  Ref<Element> e = form->FindElement(String(name));
  if (!e || !e->IsKindOf(u"ComboBox"))
    return;
  ComboBox* box = static_cast<ComboBox*>(e.Get());
  box->ClearItems();
  box->AppendItem(u"(none)", Var::VarFromString(u""));
  for (const String& n : names)
    box->AppendItem(n, Var::VarFromString(n));
  // Set after the items are in, so that there is an item to match. An empty current value is the
  // value of "(none)".
  box->SetValue(Var::VarFromString(current));
}

}  // namespace

// Listens to the dialog and holds what it edits. Choices without a text field of their own, such
// as device, icon and policy, are kept in members until Apply; the rest is read from the controls
// then. The application's attributes are changed only through Apply, so cancelling drops the
// edits.
class AppOptionsHandler : public Object, public EventListener {
  DT_OBJECT(AppOptionsHandler, Object)

public:
  explicit AppOptionsHandler(AppNode* app) : m_app(app) {}
  ~AppOptionsHandler() override { DetachAll(); }

  void OnEvent(EventRecord& record) override;
  // OK: false keeps the dialog open.
  bool Apply();

  // Handed to RunStudioDialog by ShowAppOptionsDialog and released there afterwards. The methods
  // use it without a null test, so it must be set before the first event arrives.
  Ref<Form> m_form;

private:
  Element* F() const { return m_form.Get(); }
  NodeId* Root() const { return m_app->GetNode(); }
  void OnOpen();
  void OnClicked(const String& source);
  void ShowDevice();
  void ShowIcon() { SetPicture(F(), u"pbIcon", u"image", ImageNamed(Root(), m_icon).Get()); }
  void ShowSplash() { SetPicture(F(), u"pctSplash", u"image", ImageNamed(Root(), m_splashImage).Get()); }
  // Reads the controls, not m_runtimePolicy, so the sentence follows what is on screen; OnOpen
  // therefore calls it after filling them.
  void ComposePolicy() {
    fields::SetCaption(F(), u"txtRuntimePolicy",
                       PolicyDescription(fields::IsOn(F(), u"chkRequireCurrent"), fields::IsOn(F(), u"rbRuntimeSpecific"),
                                         fields::Caption(F(), u"efRuntimeVersion")));
  }
  void ChooseFolder(const char16_t* field, const char16_t* title);

  Ref<AppNode> m_app;
  String m_deviceGuid, m_manufacturer, m_model, m_target, m_icon, m_splashImage, m_runtimePolicy;
};

void AppOptionsHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Open")) {
    OnOpen();
  } else if (name.EqualsNoCase(u"Close")) {
    // A cancelled dialog closes without Apply. When Apply returns false the close is called off,
    // so the user can correct the description or cancel.
    if (!m_form->WasCancelled() && !Apply())
      m_form->AbortClose();
  } else if (name.EqualsNoCase(u"Clicked")) {
    OnClicked(record.GetArgs().GetElementStringW(u"Source", u""));
    ComposePolicy();
  } else if (name.EqualsNoCase(u"Modified")) {
    ComposePolicy();
  }
}

void AppOptionsHandler::OnOpen() {
  m_form->SetPageFilter(u"pageGeneral");
  fields::SetProperty(F(), u"grpAppOptions", u"currentTab", Var::VarFromString(u"tabGeneral"));
  m_deviceGuid = m_app->GetAttr(u"deviceGUID");
  m_manufacturer = m_app->GetAttr(u"Manufacturer");
  m_model = m_app->GetAttr(u"Model");
  m_target = m_app->GetAttr(u"Target");
  m_icon = m_app->GetAttr(u"Icon");
  m_splashImage = m_app->GetAttr(u"SplashImage");
  m_runtimePolicy = m_app->GetAttr(u"RuntimePolicy");

  fields::SetCaption(F(), u"efName", m_app->GetAttr(u"Name"));
  fields::SetCaption(F(), u"efDescription", ReadTemplateDescription(m_app->GetPath()));
  fields::SetCaption(F(), u"efVersion", m_app->GetAttr(u"Version"));
  if (Ref<Element> type = F()->FindElement(u"cbType"); type && type->IsKindOf(u"ComboBox")) {
    ComboBox* box = static_cast<ComboBox*>(type.Get());
    box->ClearItems();
    box->AppendItem(u"Standard", Var());
    box->AppendItem(u"Console", Var::VarFromString(u"Console"));
    box->AppendItem(u"Service", Var::VarFromString(u"Service"));
    String mode = m_app->GetAttr(u"RunMode");
    // The index must match the order in which the items were added: Standard 0, Console 1, Service
    // 2. An absent or other mode shows as Standard.
    int32_t item = mode.EqualsNoCase(u"Console") ? 1 : mode.EqualsNoCase(u"Service") ? 2 : 0;
    box->ChangeSelection(item, false);
  }
  // The lists come from the application of the tree's selection.
  AppNode* selected = studio::SelectionApp(m_app.Get());
  NodeId* lists = selected && selected->GetNode() ? selected->GetNode() : Root();
  FillNamedChoices(F(), u"cbForm", NamesOf(lists, u"ui-Form"), m_app->GetAttr(u"defaultForm"));
  FillNamedChoices(F(), u"cbDatabase", NamesOf(lists, u"db-Database"), m_app->GetAttr(u"defaultDatabase"));
  fields::SetCaption(F(), u"efRuntimeVersion", m_app->GetAttr(u"RuntimeVersion"));
  fields::SetOn(F(), u"chkRequireCurrent", ParseBool(m_app->GetAttr(u"requireCurrent").GetWChars()));
  bool specific = PolicySelectsSpecific(m_runtimePolicy);
  fields::SetOn(F(), specific ? u"rbRuntimeSpecific" : u"rbRuntimeLatest", true);
  int32_t instance = InstanceChoice(m_app->GetAttr(u"MultipleInstancePolicy"));
  const char16_t* instanceButtons[] = {u"rbInstanceDisallow", u"rbInstanceDiff", u"rbInstanceIgnore"};
  if (instance >= 0)
    fields::SetOn(F(), instanceButtons[instance], true);
  fields::SetCaption(F(), u"efLogDir", m_app->GetAttr(u"LogDir"));
  fields::SetCaption(F(), u"efSettingsDir", m_app->GetAttr(u"SettingDir"));
  // The debug command line is not an attribute but a setting keyed by the application's GUID.
  // Apply saves under the same key, so the two must be changed together.
  fields::SetValueText(
      F(), u"efDebCmdLine",
      Settings::Load(nullptr, String(u"DebCmdLine/") + GuidTextOf(Root()), Var()).GetStringW());
  fields::SetOn(F(), u"chkShadedUI", ParseBool(m_app->GetAttr(u"uiShading").GetWChars()));
  for (const char16_t* field : kPlainFields)
    if (Ref<Element> e = F()->FindElement(String(field)))
      e->SetDirty(false);
  // Apply writes the description only when this mark is set, so the reset has to follow the
  // SetCaption that filled the field.
  if (Ref<Element> e = F()->FindElement(u"efDescription"))
    e->SetDirty(false);
  // With the current version required, the version text has no part in the policy sentence, so its
  // field is disabled; OnClicked repeats this when the box is clicked.
  fields::Enable(F(), u"efRuntimeVersion", !fields::IsOn(F(), u"chkRequireCurrent"));
  ShowDevice();
  ShowIcon();
  ShowSplash();
  ComposePolicy();
}

void AppOptionsHandler::ShowDevice() {
  const DeviceInfo* device = FindDevice(m_manufacturer, m_model);
  fields::SetCaption(F(), u"pbDevice", device ? device->Caption() : String());
  SetPicture(F(), u"pbDevice", u"image", device ? device->thumbnail.Get() : nullptr);
}

// Starts from the folder in the field and leaves the field unchanged if none is chosen. The path
// goes through ShowRelativePathDialog before it is shown, and the attribute itself changes only on
// OK.
void AppOptionsHandler::ChooseFolder(const char16_t* field, const char16_t* title) {
  String path = fields::Caption(F(), field);
  if (!AskForFolder(m_form.Get(), path, String(title)))
    return;
  ShowRelativePathDialog(path, m_form.Get(), false);
  fields::SetCaption(F(), field, path);
}

void AppOptionsHandler::OnClicked(const String& source) {
  if (source.EqualsNoCase(u"pbDevice")) {
    DeviceChoice choice;
    // Backing out returns before the members are touched, so the four device values change
    // together or not at all.
    if (!ShowDevicePicker(m_form.Get(), choice, true))
      return;
    m_manufacturer = choice.Mfr;
    m_model = choice.Model;
    m_target = choice.Targ;
    m_deviceGuid = choice.GUID;
    ShowDevice();
  } else if (source.EqualsNoCase(u"pbIcon")) {
    if (ShowImageResourcePicker(m_form.Get(), m_icon))
      ShowIcon();
  } else if (source.EqualsNoCase(u"pbSplash")) {
    if (ShowImageResourcePicker(m_form.Get(), m_splashImage))
      ShowSplash();
  } else if (source.EqualsNoCase(u"pbLogDir")) {
    ChooseFolder(u"efLogDir", u"Select Log Directory");
  } else if (source.EqualsNoCase(u"pbSettingsDir")) {
    ChooseFolder(u"efSettingsDir", u"Select Settings Directory");
  } else if (source.EqualsNoCase(u"chkRequireCurrent")) {
    fields::Enable(F(), u"efRuntimeVersion", !fields::IsOn(F(), u"chkRequireCurrent"));
  } else if (source.EqualsNoCase(u"rbRuntimeSpecific") || source.EqualsNoCase(u"rbRuntimeLatest")) {
    // Writes required for the specific button, which PolicySelectsSpecific reads back as such. As
    // only a click gets here, another stored word survives OK while the buttons are left alone.
    m_runtimePolicy = fields::IsOn(F(), u"rbRuntimeSpecific") ? String(u"required")
                      : fields::IsOn(F(), u"rbRuntimeLatest") ? String(u"latest")
                                                              : String();
  } else if (source.EqualsNoCase(u"txtMore")) {
    OpenDevicesPage();
  }
}

// The order matters: the save gives the application a path, the description is written using it
// while the dialog can still be kept open, and only then are the setting and the attributes
// changed.
bool AppOptionsHandler::Apply() {
  if (m_app->GetPath().IsEmpty() && (!studio::SaveApplication(true, false, m_app.Get()) || m_app->GetPath().IsEmpty()))
    return true;  // not saved: nothing is applied, the dialog closes
  Ref<Element> description = F()->FindElement(u"efDescription");
  if (description && description->IsDirty() &&
      !WriteTemplateDescription(m_app->GetPath(), fields::Caption(F(), u"efDescription"))) {
    // Owned by the dialog, which stays in front when the box closes.
    String text = Status::GetErrorText();
    Status::ClearError();
    PlatformMessageBox(text, u"Morvane Error", MbkError, MbkOk, m_form.Get());
    return false;
  }
  OptionValues values;
  values.name = fields::Caption(F(), u"efName");
  values.version = fields::ValueText(F(), u"efVersion");
  values.runMode = fields::ValueText(F(), u"cbType");
  values.runtimeVersion = fields::ValueText(F(), u"efRuntimeVersion");
  values.shadedUi = fields::IsOn(F(), u"chkShadedUI");
  values.runtimePolicy = m_runtimePolicy;
  values.icon = m_icon;
  values.splashImage = m_splashImage;
  values.manufacturer = m_manufacturer;
  values.model = m_model;
  values.deviceGuid = m_deviceGuid;
  values.target = m_target;
  values.logDir = fields::ValueText(F(), u"efLogDir");
  values.settingDir = fields::ValueText(F(), u"efSettingsDir");
  values.defaultForm = fields::ValueText(F(), u"cbForm");
  values.defaultDatabase = fields::ValueText(F(), u"cbDatabase");
  values.requireCurrent = fields::IsOn(F(), u"chkRequireCurrent");
  const char16_t* instanceButtons[] = {u"rbInstanceDisallow", u"rbInstanceDiff", u"rbInstanceIgnore"};
  for (int32_t i = 0; i < 3; ++i)
    if (fields::IsOn(F(), instanceButtons[i]))
      values.instancePolicy = i;

  // Saved on each OK that gets this far, changed or not, and apart from the action below.
  Settings::Save(nullptr, String(u"DebCmdLine/") + GuidTextOf(Root()),
                 Var::VarFromString(fields::ValueText(F(), u"efDebCmdLine")));
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  for (const AttributeChange& c : ChangesOf(values)) {
    // What the dialog shows as it was read is not written back.
    if (SameOptionValue(c.name, m_app->GetAttr(c.name.GetWChars()), c.value))
      continue;
    PropertyValue change;
    change.target = Root();
    change.name = c.name;
    change.value = c.value;
    changes->AddTail(change);
    // Runs only for an attribute that really changed, and gets the same list, so what it appends
    // goes into the same action.
    AppendMainFormMove(*changes, Root(), c.name, c.value);
  }
  // An OK that changed no attribute performs no action.
  if (changes->GetHead())
    PerformAction(Ref<Action>(DT_NEW Action_ChangeValues(changes)));
  return true;
}

void ShowAppOptionsDialog(AppNode* app) {
  if (!app || !app->GetNode())
    return;
  // The reference keeps the handler alive while the dialog runs. The dialog's result is not
  // needed, as Apply runs from the Close event.
  Ref<AppOptionsHandler> handler(DT_NEW AppOptionsHandler(app));
  (void)fields::RunStudioDialog(u"frmAppOptions", handler.Get(), handler->m_form);
  handler->m_form = nullptr;
}
