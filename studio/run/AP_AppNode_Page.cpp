// The application node's page and options: its details, the options dialog,
// the target advice, and the refresh that redraws the session's panels.
#include "studio/tree/AP_AppNode.h"
#include "studio/app/AP_App.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/run/AP_AppOptions.h"
#include "studio/dialogs/AP_Device.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "studio/tree/AP_Templates.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

// Does nothing while the node is exiting. The tree item is redrawn in any case, the debug panels
// only once a session object exists; m_session is tested directly because calling Session() would
// create one.
void AppNode::Refresh() {
  if (IsExiting())
    return;
  RefreshTreeItem();
  if (!m_session)
    return;
  // Sampled before the redraw: tested afterwards, the bit would already be gone and the studio
  // would stay behind the application's window.
  bool breakArrived = (m_session->m_refreshBits & RefreshAfterBreak) != 0;
  // The panels' redraw takes the bits it handles, 0x80 and 0x40 among them.
  UpdateDebugPanels();
  if (breakArrived)
    m_session->BringStudioToFront();
}

// --- The application's page ---------------------------------------------------------

namespace {

// A null image leaves the value unset, which empties the element's picture, and hides the element,
// so no earlier picture stays in view.
void ShowPicture(Element* details, const char16_t* name, Object* image) {
  Var value;
  if (image)
    value.SetObject(image);
  fields::SetProperty(details, name, u"image", value);
  fields::Show(details, name, image != nullptr);
}

}  // namespace

// The list argument is ignored. The container is emptied first, so opening the page again replaces
// it; if the page cannot be created or inserted, the container stays empty.
void AppNode::OpenDesign(List<String>*, Element* container) {
  if (!container)
    return;
  container->RemoveAllChildren(true);
  container->SetProperty(u"childMargin", Var::VarFromString(u"5"));
  Ref<Element> page = StudioApp::CreateStudioElement(u"grpAppDesign", u"ui-Group");
  if (!page || !page->IsKindOf(u"Group") || !container->ChildInsert(page.Get(), nullptr, true))
    return;
  Ref<Element> details = page->FindElement(u"grpAppDetails");
  if (!details)
    return;
  FillDetails(details.Get());
  // Only its clicks: the button's other events ("Changed" among them) are no
  // changes of the application.
  if (Ref<Element> settings = details->FindElement(u"pbSettings"))
    static_cast<EventSource*>(settings.Get())->AddListener(this, u"Clicked", false);
}

// Null stands for the page now shown in the main form, which is how the options dialog's changes
// reach it. If that page is not open, nothing is filled.
void AppNode::FillDetails(Element* details) {
  Ref<Element> found;
  if (!details) {
    Ref<Element> form = StudioApp::GetMainForm();
    // Held in a Ref for the whole method, since details is only a raw pointer to the element found
    // here.
    found = form ? form->FindElement(u"grpAppDetails") : nullptr;
    details = found.Get();
  }
  if (!details || !GetNode())
    return;
  fields::SetCaption(details, u"txtAppTitle", GetAttr(u"Name"));
  String description = ReadTemplateDescription(m_path);
  fields::SetCaption(details, u"txtAppDescription", description);
  fields::Show(details, u"txtAppDescription", !description.IsEmpty());

  String iconName = GetAttr(u"Icon");
  Ref<Object> icon;
  // The template's illustration stands in only when no icon is named. A named icon that is not
  // found, or is no Image, hides the picture instead.
  if (iconName.IsEmpty()) {
    icon = Ref<Object>(FindTemplateIllustration(m_path).Get());
  } else if (Ref<NodeId> node = GetNode()->FindByName(iconName, u"rsc-Image")) {
    icon = CreateInstanceFromNode(node.Get(), Var(), true);
    // A failed icon costs only the picture, so its error must not linger in the status record for
    // a later check.
    Status::ClearError();
    if (icon && !icon->IsKindOf(u"Image"))
      icon = nullptr;
  }
  ShowPicture(details, u"pctAppIcon", icon.Get());

  const DeviceInfo* device = FindDevice(GetAttr(u"Manufacturer"), GetAttr(u"Model"));
  ShowPicture(details, u"pctAppDevice", device ? device->thumbnail.Get() : nullptr);
}

void AppNode::OpenOptionsDialog() {
  // The dialog can run for long and change much; this reference keeps the node alive until
  // FillDetails has finished.
  Ref<AppNode> keep(this);
  ShowAppOptionsDialog(this);
  FillDetails();
}

// Takes the settings button's click and drops the two selection and mode events; whatever is left
// goes to the base class.
void AppNode::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Clicked") && record.GetArgs().GetElementStringW(u"Source", u"").EqualsNoCase(u"pbSettings")) {
    OpenOptionsDialog();
    return;
  }
  // The page's button fires nothing else the node acts on.
  if (name.EqualsNoCase(u"SelectionChange") || name.EqualsNoCase(u"ModeChange"))
    return;
  DefaultNode::OnEvent(record);
}

// The base class handles the change first. Only a new Model goes further: if there is advice, the
// user is asked, and anything but Yes leaves the forms alone.
void AppNode::OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) {
  DefaultNode::OnAttributeChanged(attribute, newValue, oldValue);
  if (!attribute.EqualsNoCase(u"Model"))
    return;
  appoptions::TargetAdvice advice = appoptions::AdviceForModelChange(newValue, oldValue);
  StudioApp* studio = GetStudio() ? GetStudio() : GetStudioApp();
  if (advice.question.IsEmpty() || !studio || studio->AskQuestion(advice.question, MbkYesNo) != MbaYes)
    return;
  // The forms of the application that owns the tree's selection.
  AppNode* selected = studio->GetSelectionAppNode();
  // Falls back to this node's own tree when nothing is selected or the selected application has no
  // node.
  NodeId* root = selected && selected->GetNode() ? selected->GetNode() : GetNode();
  // The form changes are gathered into one list and performed as a single action; an empty list
  // performs none.
  Ref<PropertyValueList> changes(DT_NEW PropertyValueList());
  for (const appoptions::FormChange& c : appoptions::FormChangesOf(root, advice)) {
    PropertyValue change;
    change.target = c.form;
    change.name = c.name;
    change.value = c.value;
    changes->AddTail(change);
  }
  if (changes->GetCount() > 0)
    PerformAction(Ref<Action>(DT_NEW Action_ChangeValues(changes)));
}

