// The handlers of the main form's menus, toolbox, project-tree edits and
// property-page buttons: rows of the studio's handler table. Each is thin:
// it finds what the event names and calls the operation that does the work.
// A handler whose element or node is missing does nothing.
#include "studio/commands/AP_Command.h"

#include "core/DT_Status.h"
#include "core/DT_OptionWords.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptObject.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_Clipboard.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/commands/AP_Menu.h"
#include "studio/commands/AP_Menu_Items.h"
#include "studio/tree/AP_NodeEdit.h"
#include "studio/tree/AP_NodeHandler.h"
#include "ui/DT_UI_Form.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

namespace {

// The event names its source as a general object, so its kind is tested before the cast. A missing
// argument and a source that is no Element both give null, which callers have to expect.
Ref<Element> SourceElement(EventRecord& event) {
  Ref<Object> source = event.GetArgs().GetElementObject(u"SourceElement");
  if (!source || !source->IsKindOf(u"Element"))
    return nullptr;
  return Ref<Element>(static_cast<Element*>(source.Get()));
}

// The type a toolbox button inserts: its node's "_TypeInsert"; empty for
// other elements and for the ActiveX button, which has a dialog of its own.
String ToolboxType(Element* element) {
  Ref<NodeId> node = element ? element->GetNode() : nullptr;
  String type = node ? node->GetAttribute(u"_TypeInsert", String()) : String();
  return type.EqualsNoCase(u"ui-COMControl") ? String() : type;
}

// An event without the "ByUser" argument counts as not made by the user.
bool ByUser(EventRecord& event) { return event.GetArgs().GetElementBool(u"ByUser", false); }

}  // namespace

void OnScriptFunctionsChanged(EventRecord& event) {
  // Without an event source the event is dropped.
  if (EventSource* events = studio::Events())
    events->ForwardEvent(event);
}

// The override must be in place when this returns: ShowContextPopup fires "MenuSelect" for a
// top-level menu and reads that menu's definition right afterwards. Selections of other menus
// leave the override as it is.
void OnMenuSelect(EventRecord& event) {
  String name = event.GetArgs().GetStringW();
  if (!name.EqualsNoCase(u"InsertMenu"))
    return;
  NodeHandler* selected = studio::SelectedNodeHandler();
  // With no selected handler the node passed is null, and BuildInsertMenu answers the definition
  // with the fixed text.
  Ref<NodeId> definition = BuildInsertMenu(selected ? selected->GetNode() : nullptr, GetInsertableTypes());
  if (MenuBar* bar = GetMainMenuBar())
    bar->SetSubMenuOverride(u"InsertMenu", definition.Get());
}

void OnTreeDoubleClicked(EventRecord&) {
  studio::ShowSelectedNodeOptions();
}

void OnTreeContextMenu(EventRecord&) {
  // "TreeNode", then the context names of the selected node and of each
  // node above it.
  String contexts(u"TreeNode");
  // The walk goes from the selected node up to the root, and nodes without a context name add
  // nothing. With "A" on the selected node and "B" on its parent the popup is asked for
  // "TreeNode|A|B"; with nothing selected only "TreeNode" is asked for.
  for (NodeHandler* h = studio::SelectedNodeHandler(); h; h = h->GetParent()) {
    String key = h->GetContextName();
    if (!key.IsEmpty())
      AppendOptionWord(contexts, key);
  }
  ShowPopupMenu(contexts);
}

void OnTreeDeleteRequested(EventRecord&) {
  if (StudioApp* studio = studio::Controller())
    DeleteSelectedNodes(*studio);
}

void OnCopyClicked(EventRecord& event) {
  NodeHandler* selected = studio::SelectedNodeHandler();
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (!selected || !selected->GetNode() || !form || !form->IsKindOf(u"Form"))
    return;
  // MakeFragmentText takes a list of ids, so the single node travels as a list of one.
  Ref<IdList> one = DT_NEW IdList();
  one->AddTail(GuidTextOf(selected->GetNode()));
  Var text;
  text.SetStringW(MakeFragmentText(*one));
  static_cast<Form*>(form.Get())->SetClipboardText(text);
}

void OnTreeDropRequest(EventRecord& event) {
  const Var& args = event.GetArgs();
  InsertionPoint where;
  where.parent = args.GetElementStringW(u"parent", u"");
  where.before = args.GetElementStringW(u"before", u"");
  Ref<Object> data = args.GetElementObject(u"data");
  // Data of another kind becomes a null transfer, and DropData is still called with the effect and
  // the insertion point.
  DataTransfer* transfer = data && data->IsKindOf(u"DataTransfer") ? static_cast<DataTransfer*>(data.Get()) : nullptr;
  DropData(args.GetElementStringW(u"effect", u""), transfer, where);
}

void OnTreeDragRequest(EventRecord& event) {
  // Pending edits are committed before the fragment is made from the nodes, so it is not built
  // ahead of them.
  studio::CommitPendingEdits();
  Ref<Element> tree = SourceElement(event);
  if (!tree || !tree->IsKindOf(u"TreeView"))
    return;
  Var args(event.GetArgs());
  Ref<VarArray> list = args[u"Items"].AsArray();
  Ref<IdList> ids = DT_NEW IdList();
  // When "Items" is no array the list is null, the loop does not run and the empty id list ends
  // the drag below.
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i)
    ids->AddTail(list->GetValue(i).GetStringW());
  if (ids->IsEmpty())
    return;
  Ref<DataTransfer> transfer = CreateNodeDataTransfer(*ids);
  static_cast<Window*>(tree.Get())->StartDrag(transfer.Get(), u"mc");
}

void OnNewFolderClicked(EventRecord&) {
  // Static, so the numbering carries on from one click to the next, whichever application is open.
  static int32_t counter = 1;
  StudioApp* studio = studio::Controller();
  if (!studio)
    return;
  Ref<Node> folder = Node::Create(u"Folder");
  folder->SetString(u"Name", MakeUniqueRepositoryName(u"Folder", counter));
  InsertFragmentAtSelection(*studio, folder.Get());
}

void OnToolboxClicked(EventRecord& event) {
  Ref<Element> button = SourceElement(event);
  String type = ToolboxType(button.Get());
  StudioApp* studio = studio::Controller();
  if (!type.IsEmpty() && studio)
    InsertNewNodeOfType(*studio, type);
}

void OnToolboxDragRequest(EventRecord& event) {
  Ref<Element> button = SourceElement(event);
  String type = ToolboxType(button.Get());
  // The order of the two tests matters: ToolboxType answers an empty type for a null button, so
  // the first test keeps IsWindow from being called through null.
  if (type.IsEmpty() || !button->IsWindow())
    return;
  // The new node is not inserted here; it only supplies the text that the drag carries.
  Ref<Node> node = CreateNewNode(type);
  if (!node)
    return;
  // The transfer is made by type name and comes back as a general object, hence the kind test
  // before the cast.
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-DataTransfer", Var(), nullptr);
  if (!made || !made->IsKindOf(u"DataTransfer"))
    return;
  Var text;
  text.SetStringW(MakeFragmentTextOf(node.Get()));
  DataTransfer* transfer = static_cast<DataTransfer*>(made.Get());
  transfer->SetData(u"text", text);
  static_cast<Window*>(button.Get())->StartDrag(transfer, u"c");
}

void UpdateFormLayoutPicture(Element* form) {
  if (!form)
    return;
  static const struct {
    const char16_t* button;
    const char16_t* word;
  } kDirections[] = {{u"btnFormLayoutDirForward", u"Forward"}, {u"btnFormLayoutDirBackward", u"Backward"}},
    kAlignments[] = {{u"btnFormLayoutAlignLeft", u"Left"},     {u"btnFormLayoutAlignCenter", u"Center"},
                     {u"btnFormLayoutAlignRight", u"Right"},   {u"btnFormLayoutAlignTop", u"Top"},
                     {u"btnFormLayoutAlignMiddle", u"Middle"}, {u"btnFormLayoutAlignBottom", u"Bottom"}};
  // The first pressed button in table order decides, so two pressed at once give the earlier row's
  // word. A button the form lacks is passed over like one that is not pressed, and the fallback
  // answers when none is pressed.
  auto first = [form](const auto& table, const char16_t* fallback) {
    for (const auto& row : table) {
      Ref<Element> button = form->FindPushButton(row.button);
      if (button && button->GetValueBool())
        return String(row.word);
    }
    return String(fallback);
  };
  String direction = first(kDirections, u"Forward");
  String alignment = first(kAlignments, u"Left");
  Ref<Element> picture = form->FindPicture(u"pctLayout");
  Ref<NodeId> studio = FindStudioDocument();
  if (!picture || !studio)
    return;
  String name;
  // Center and Backward pressed give "FormLayoutCenterBackward"; with no button pressed the
  // fallbacks give "FormLayoutLeftForward".
  name.Format(u"FormLayout%s%s", alignment.GetWChars(), direction.GetWChars());
  Ref<Image> image = CreateImageFromResource(studio.Get(), name, Unit(), Unit());
  // The error state is cleared whether or not an image was found, so a combination without a
  // picture leaves no error behind and the picture shown before stays.
  Status::ClearError();
  if (!image)
    return;
  Var value;
  value.SetObject(image.Get());
  picture->SetValue(value);
}

void OnFormLayoutButton(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  if (form && form->IsKindOf(u"Element"))
    UpdateFormLayoutPicture(static_cast<Element*>(form.Get()));
}

void OnPropertyGridTabular(EventRecord& event) {
  // Only a click is stored; a toggle set by the program must not overwrite the user's choice.
  if (!ByUser(event))
    return;
  Var on;
  on.SetBool(true);
  Settings::Save(nullptr, u"PropertyGrid", on);
}

void OnPropertyGridNormal(EventRecord& event) {
  if (!ByUser(event))
    return;
  // Both views share one setting: true means tabular, false means normal.
  Var off;
  off.SetBool(false);
  Settings::Save(nullptr, u"PropertyGrid", off);
}

void OnNothing(EventRecord&) {}
