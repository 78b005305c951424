// What the design surface's events do to the document: selection requests,
// drags and drops, deletion. Every change goes through the undoable actions,
// one step per gesture. Points arrive in the design form's coordinates.
#include <algorithm>
#include <map>
#include <utility>
#include "core/DT_List.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_Clipboard.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/forms/AP_FormLayout.h"
#include "studio/panels/AP_EventHandlerFunction.h"
#include "studio/forms/AP_FormNode.h"
#include "studio/forms/AP_FormSizing.h"
#include "studio/panels/AP_PropPanel.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeEdit.h"
#include "system/DT_Event.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Adjust.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

namespace {

// Handles that change the width, and those that change the height.
constexpr uint32_t kSizesWidth = 0xA4;
// The two masks share bit 0x20, so a handle that carries it sizes width and height in the same
// step. Of the other bits, 0x80 and 0x04 touch only the width, 0x10 and 0x08 only the height.
constexpr uint32_t kSizesHeight = 0x38;

// What a running gesture leaves for the events that arrive while it runs. The first four fields
// count only while StartDrag has not returned, sizeStart only while the hook's SizeDrag has not.
// Outside those calls dragging is false, nodes is null and the map is empty.
struct DragState {
  bool dragging = false;
  int32_t startX = 0, startY = 0;
  Ref<IdList> nodes;
  // The live sizes (width, height) of the selection when a handle drag
  // began, by node: every step of the drag measures from them.
  std::map<String, std::pair<int32_t, int32_t>> sizeStart;
};

// One state for all design forms, so it serves a single gesture at a time.
DragState& Drag() {
  static DragState state;
  return state;
}

// A name the event did not pass gives an empty Var, so callers convert the result straight to a
// number, text or object without testing for the field first.
Var ArgField(const Var& args, const char16_t* name) {
  Var copy = args;
  return copy.HasElement(name) ? copy[name] : Var();
}

// Null for an empty value and for any object that is not an Element, which keeps the cast valid.
// The pointer owns nothing: the local Ref ends with the call, so something else, such as the
// form's tree, has to hold the element while it is used.
Element* AsElement(const Var& value) {
  Ref<Object> object = value.GetObject();
  return object && object->IsKindOf(u"Element") ? static_cast<Element*>(object.Get()) : nullptr;
}

// The node an element stands for: the nearest element, itself first, whose
// node has a handler.
String NodeOfElement(StudioApp& studio, Element* e) {
  // An element without a node, or with a node no handler answers for, passes the question to its
  // parent window. Past the top the text is empty, and NodesOfSelection leaves such elements out.
  for (; e; e = e->GetParentWindow()) {
    Ref<NodeId> node = e->GetNode();
    if (node && studio::FindNodeHandler(node.Get(), &studio))
      return GuidTextOf(node.Get());
  }
  return String();
}

// The list is never null but may be empty, which DragRequest tests through GetHead. The order of
// the event's array is kept, and two elements that climb to the same node give its id twice.
Ref<IdList> NodesOfSelection(StudioApp& studio, const Var& args) {
  Ref<IdList> ids = DT_NEW IdList();
  Var list = ArgField(args, u"Selection");
  Ref<VarArray> items = list.GetArray();
  for (int32_t i = 0; items && i < items->GetValueCount(); ++i) {
    String id = NodeOfElement(studio, AsElement(items->GetValue(i)));
    if (!id.IsEmpty())
      ids->AddTail(id);
  }
  return ids;
}

// The live window of a node in the design form; null when it has none.
Window* LiveWindowOf(Form* design, NodeId* node) {
  Ref<Element> live = design && node ? design->FindByNodeId(node->GetGuid()) : nullptr;
  return live && live->IsWindow() ? static_cast<Window*>(live.Get()) : nullptr;
}

// One of the two attributes is enough. A drop in the relative layout uses this to leave nodes that
// hold no position out of the recorded changes.
bool HasXY(NodeId* node) {
  Ref<AttributeSet> attributes = node->GetAttributes();
  return attributes && (attributes->Has(u"x") || attributes->Has(u"y"));
}

// Only notes the change. The document stays as it is until the list is handed to
// Action_ChangeValues, so a whole selection can be gathered into one action. An empty value is
// recorded like any other; OnDrop uses that to empty x and y.
void RecordValue(PropertyValueList& list, NodeId* node, const char16_t* name, const String& value) {
  PropertyValue change;
  change.target = node;
  change.name = name;
  change.value = value;
  change.text = value;
  list.AddTail(change);
}

// The union of the nodes' live rectangles in the design form's coordinates.
plat::Rect BoundsInForm(Form& design, IdList& ids) {
  plat::Rect bounds{0, 0, 0, 0};
  // The first rectangle has to replace the zero one, not be joined with it. Rectangles
  // (10,10,50,30) and (40,20,90,60) give (10,10,90,60); joined with the initial zeros the result
  // would begin at (0,0).
  bool any = false;
  for (auto* item = ids.GetHead(); item; item = item->next) {
    Ref<NodeId> node = NodeIdFromGuidText(item->value);
    Ref<Element> live = node ? design.FindByNodeId(node->GetGuid()) : nullptr;
    if (!live || !live->IsWindow())
      continue;
    plat::Rect r;
    static_cast<Window*>(live.Get())->GetRect(r);
    Element* parent = live->GetParentWindow();
    // GetRect answers relative to the parent window. Only rectangles of elements deeper than the
    // form's direct children need mapping before they can be joined with the others.
    if (parent && parent != &design && parent->IsWindow())
      r = Window::MapRectBetween(r, static_cast<Window*>(parent), &design);
    if (!any) {
      bounds = r;
      any = true;
    } else {
      bounds = plat::Rect{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                          std::max(bounds.bottom, r.bottom)};
    }
  }
  return bounds;
}

// Handles four cases. In absolute mode a move rewrites x and y, a copy made on the surface is
// placed by the drag's offset, and a drop from elsewhere lands on the form at the drop point. In
// relative mode the parent and the following sibling under the pointer decide the place, and a
// moved node loses its x and y.
void OnDrop(FormNode& form, StudioApp& studio, const Var& args) {
  Ref<Form> design = form.GetDesignForm();
  String effect = ArgField(args, u"effect").GetStringW();
  Ref<Object> data = ArgField(args, u"data").GetObject();
  // The cast to DataTransfer near the end is unchecked, so an object of another kind has to be
  // dropped here.
  if (data && !data->IsKindOf(u"DataTransfer"))
    data = nullptr;
  Element* parentElement = AsElement(ArgField(args, u"parentElement"));
  Element* beforeElement = AsElement(ArgField(args, u"beforeElement"));
  InsertionPoint where;
  where.parent = parentElement ? GuidTextOf(parentElement->GetNode().Get()) : String();
  where.before = beforeElement ? GuidTextOf(beforeElement->GetNode().Get()) : String();
  DragState& drag = Drag();
  // Only a drag begun by DragRequest counts as a move. Data from outside finds dragging false and
  // is inserted, whatever effect it names.
  bool move = drag.dragging && !effect.EqualsNoCase(u"copy");

  // The pause and the action group are closed at the end of the method, in reverse order. Nothing
  // between may return early, or the studio would stay paused with the group still open.
  studio::PauseRefresh(&studio);
  BeginActionGroup();
  if (IsFormLayoutAbsolute()) {
    int32_t x = ArgField(args, u"x").GetInt32(), y = ArgField(args, u"y").GetInt32();
    if (move && design) {
      Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
      for (auto* item = drag.nodes ? drag.nodes->GetHead() : nullptr; item; item = item->next) {
        Ref<NodeId> node = NodeIdFromGuidText(item->value);
        Window* live = LiveWindowOf(design.Get(), node.Get());
        if (!live)
          continue;
        plat::Rect r;
        live->GetRect(r);
        // The nodes' own corner is shifted by the distance dragged, so it does not matter where
        // inside the element the button went down. With left at 40, a press at x 100 and a drop at
        // x 127, the new x is 67 before snapping. The rectangle is relative to the parent, but a
        // distance is the same in both coordinate systems.
        int32_t nx = r.left + x - drag.startX, ny = r.top + y - drag.startY;
        if (IsFormLayoutSnap())
          SnapToGrid(nx, ny, GetFormGridX(), GetFormGridY());
        // The form draws nothing left of or above its corner: the place
        // saved is the place drawn.
        nx = std::max(nx, 0);
        ny = std::max(ny, 0);
        String tx, ty;
        RecordValue(*changes, node.Get(), u"x", tx.Format(u"%d", nx));
        RecordValue(*changes, node.Get(), u"y", ty.Format(u"%d", ny));
      }
      // If no dragged node has a live window, the list is empty and no action is performed.
      if (changes->GetHead())
        PerformAction(DT_NEW Action_ChangeValues(changes));
      where.offsetPosition = true;
    } else if (drag.dragging) {
      // A copy made on the surface goes beside its original, moved by the
      // drag's offset.
      Ref<NodeId> first = drag.nodes && drag.nodes->GetHead() ? NodeIdFromGuidText(drag.nodes->GetHead()->value) : nullptr;
      // The first dragged node alone decides the parent for the whole copy; without one, the
      // parent under the pointer stands. A press at (100,50) and a drop at (130,70) pass an offset
      // of (30,20).
      Ref<NodeId> parent = first ? first->GetParent() : nullptr;
      where.parent = parent ? GuidTextOf(parent.Get()) : where.parent;
      where.before = String();
      where.offsetPosition = true;
      where.dx = x - drag.startX;
      where.dy = y - drag.startY;
    } else {
      // From the toolbox, the tree or another program: at the end of the
      // form, at the drop point.
      where.parent = GuidTextOf(form.GetNode());
      where.before = String();
      where.offsetPosition = true;
      where.dx = x;
      where.dy = y;
    }
  } else if (move && design) {
    // In the relative layout the node's place comes from its parent and order, so a position left
    // over from absolute mode is emptied. Both values are recorded even if the node had only one
    // of them.
    Ref<PropertyValueList> changes = DT_NEW PropertyValueList();
    for (auto* item = drag.nodes ? drag.nodes->GetHead() : nullptr; item; item = item->next) {
      Ref<NodeId> node = NodeIdFromGuidText(item->value);
      Ref<Element> live = node ? design->FindByNodeId(node->GetGuid()) : nullptr;
      if (!live || !live->IsWindow() || (!HasXY(node.Get())))
        continue;
      RecordValue(*changes, node.Get(), u"x", String());
      RecordValue(*changes, node.Get(), u"y", String());
    }
    if (changes->GetHead())
      PerformAction(DT_NEW Action_ChangeValues(changes));
  }
  where.snapToGrid = IsFormLayoutSnap();
  where.gridX = GetFormGridX();
  where.gridY = GetFormGridY();
  // A move in absolute mode is finished once x and y have changed, and handing the data on as well
  // would place the nodes a second time. All other drops still need the data inserted or moved to
  // the place gathered in where.
  if (!move || !IsFormLayoutAbsolute())
    DropData(effect, static_cast<DataTransfer*>(data.Get()), where);
  // Closed only after DropData, so that emptied positions and the placement itself are undone
  // together.
  EndActionGroup(u"Element Placement");
  studio::ResumeRefresh(&studio);
}

// One dimension of every selected element: set live while the drag runs,
// recorded for the document when it has finished.
void SizeElement(Element* live, NodeId* node, const AdjustContext& layout, const char16_t* name, int32_t increment,
                 int32_t total, bool width, PropertyValueList* changes) {
  // The cast relies on OnSizeDrag, which passes only elements that are windows.
  plat::Rect r;
  static_cast<Window*>(live)->GetRect(r);
  SizeMeasure measure;
  measure.current = width ? r.right - r.left : r.bottom - r.top;
  // An element without a size of its own grows from its size at the start
  // of the drag: the live size has taken the earlier steps already.
  const std::map<String, std::pair<int32_t, int32_t>>& starts = Drag().sizeStart;
  // A node missing from the map keeps the live size just measured.
  if (auto at = starts.find(GuidTextOf(node)); at != starts.end())
    measure.current = width ? at->second.first : at->second.second;
  measure.layout = layout.Value(live, width ? AdjustW : AdjustH);
  if (Element* parent = live->GetParentWindow()) {
    measure.parentPerc = layout.Value(parent, width ? AdjustPercW : AdjustPercH);
    measure.parentAvail = layout.Value(parent, width ? AdjustAvailW : AdjustAvailH);
  }
  // The measure holds only a bare pointer to the font, so this Ref has to stay in scope until
  // SizeOneDimension has run.
  Ref<Font> font = live->GetFont();
  measure.font = font.Get();
  // The text comes from the document's node, not from the live element. Unfinished steps write
  // only to the live element, so each step starts from the attribute as it was before the drag.
  String text = SizeOneDimension(node->GetAttribute(name, String()), increment, total, measure, width);
  // The presence of the list tells the last step from the earlier ones: with it the text is
  // recorded and the live element is left alone here.
  if (changes)
    RecordValue(*changes, node, name, text);
  else
    SetElementText(live, name, text);
}

// Runs for each SizeDrag event of a gesture. Steps before the last only change the live elements;
// the one marked Finished records the sizes of the whole selection and performs them as a single
// action, so one undo takes back the drag.
void OnSizeDrag(FormNode& form, StudioApp& studio, const Var& args) {
  Ref<Form> design = form.GetDesignForm();
  List<String>* selection = form.GetDesignSelectionList();
  if (!design || !selection)
    return;
  const bool finished = ArgField(args, u"Finished").GetBool();
  const uint32_t options = uint32_t(ArgField(args, u"Options").GetInt32());
  const int32_t incX = ArgField(args, u"IncX").GetInt32(), incY = ArgField(args, u"IncY").GetInt32();
  const int32_t deltaX = ArgField(args, u"DeltaX").GetInt32(), deltaY = ArgField(args, u"DeltaY").GetInt32();
  AdjustContext layout;
  // One layout pass serves the whole selection, so each element is measured against the layout as
  // it was before this step changed anything.
  design->LayoutForm(&layout);
  Ref<PropertyValueList> changes = finished ? DT_NEW PropertyValueList() : nullptr;
  for (auto* item = selection->GetHead(); item; item = item->next) {
    Ref<NodeId> node = NodeIdFromGuidText(item->value);
    Ref<Element> live = node ? design->FindByNodeId(node->GetGuid()) : nullptr;
    if (!live || !live->IsWindow())
      continue;
    if (options & kSizesWidth)
      SizeElement(live.Get(), node.Get(), layout, u"width", incX, deltaX, true, changes.Get());
    if (options & kSizesHeight)
      SizeElement(live.Get(), node.Get(), layout, u"height", incY, deltaY, false, changes.Get());
  }
  if (!finished)
    return;
  // The property panel is rebuilt after the action and within the pause, so it reads the sizes
  // just stored.
  studio::PauseRefresh(&studio);
  if (changes->GetHead())
    PerformAction(DT_NEW Action_ChangeValues(changes));
  if (PropPanel* props = GetPropPanel())
    props->Rebuild(selection, true);
  studio::ResumeRefresh(&studio);
}

}  // namespace

// Reached through FormNode's sink, which listens to the emulator, the studio and the property
// panel alike, so names from all three arrive here. They are compared without regard to case, and
// an unknown name is ignored.
void OnFormDesignEvent(FormNode& form, EventRecord& record) {
  StudioApp* studio = form.GetStudio();
  if (!studio)
    return;
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  if (name.EqualsNoCase(u"SelectionRequest")) {
    Ref<IdList> ids = NodesOfSelection(*studio, args);
    NavigateToNodes(ids.Get(), false);
  } else if (name.EqualsNoCase(u"DragRequest")) {
    DeviceEmulator* emulator = form.GetEmulator();
    Ref<Form> design = form.GetDesignForm();
    Ref<IdList> ids = NodesOfSelection(*studio, args);
    // All conditions, including the data object below, are tested before the shared state is
    // touched, so giving up leaves no half-begun drag behind.
    if (!emulator || !design || !ids->GetHead())
      return;
    Ref<DataTransfer> data = CreateNodeDataTransfer(*ids);
    if (!data)
      return;
    DragState& drag = Drag();
    // The drag counts from where the button went down, not from where the
    // pointer had gone by the time the drag was recognised.
    plat::Point start = design->GetMousePosition(true);
    if (Var(args).HasElement(u"StartX")) {
      start.x = ArgField(args, u"StartX").GetInt32();
      start.y = ArgField(args, u"StartY").GetInt32();
    }
    // Set before StartDrag, because a drop on the surface arrives while that call runs and OnDrop
    // reads these fields to see that the nodes are its own.
    drag.dragging = true;
    drag.startX = start.x;
    drag.startY = start.y;
    drag.nodes = ids;
    if (DesignHook* hook = emulator->GetDesignHook())
      hook->SetDragRect(start, BoundsInForm(*design, *ids));
    emulator->StartDrag(data.Get(), u"mc");
    // Reset as soon as the drag is over; otherwise a later drop from the toolbox would be taken
    // for a move of these nodes.
    drag.nodes = nullptr;
    drag.dragging = false;
  } else if (name.EqualsNoCase(u"DropRequest")) {
    OnDrop(form, *studio, args);
  } else if (name.EqualsNoCase(u"SizeRequested")) {
    DeviceEmulator* emulator = form.GetEmulator();
    DesignHook* hook = emulator ? emulator->GetDesignHook() : nullptr;
    Ref<Form> design = form.GetDesignForm();
    List<String>* selection = form.GetDesignSelectionList();
    if (!hook)
      return;
    DragState& drag = Drag();
    // The sizes are gathered before the hook's SizeDrag, since the SizeDrag events raised during
    // that call measure from them. Afterwards they are cleared so that the next gesture cannot
    // start from old sizes.
    drag.sizeStart.clear();
    for (auto* item = selection ? selection->GetHead() : nullptr; item; item = item->next) {
      Ref<NodeId> node = NodeIdFromGuidText(item->value);
      plat::Rect r;
      if (Window* live = LiveWindowOf(design.Get(), node.Get())) {
        live->GetRect(r);
        drag.sizeStart[GuidTextOf(node.Get())] = {r.right - r.left, r.bottom - r.top};
      }
    }
    hook->SizeDrag(uint32_t(ArgField(args, u"Options").GetInt32()));
    drag.sizeStart.clear();
  } else if (name.EqualsNoCase(u"SizeDrag")) {
    OnSizeDrag(form, *studio, args);
  } else if (name.EqualsNoCase(u"ValueChanged")) {
    form.UpdateInsertionTarget();
  } else if (name.EqualsNoCase(u"WindowDblClicked")) {
    Element* window = AsElement(ArgField(args, u"Window"));
    // A client window stands for the window around it, so the node is taken from its parent.
    // Unlike NodeOfElement, this goes up one level at most.
    if (window && window->IsKindOf(u"ClientWindow"))
      window = window->GetParentWindow();
    Ref<NodeId> node = window ? window->GetNode() : nullptr;
    NodeHandler* handler = node ? studio::FindNodeHandler(node.Get(), studio) : nullptr;
    // Only a DefaultNode can name a default event. A name such as Click becomes the handler
    // onClick; an empty one creates nothing.
    if (handler && handler->IsKindOf(u"DefaultNode")) {
      String event = static_cast<DefaultNode*>(handler)->GetDefaultEventName();
      if (!event.IsEmpty())
        CreateEventHandlerFunction(*handler, u"on" + event, true);
    }
  } else if (name.EqualsNoCase(u"ContextMenu")) {
    Ref<IdList> ids = studio::SelectedNodeIds(studio);
    // A second entry is enough to know, so the list is not counted. Only then does the menu
    // include the grouping part.
    bool several = ids && ids->GetHead() && ids->GetHead()->next;
    studio::ShowPopupMenu(several ? u"TreeNode|FormDesign|FormDesignGroup" : u"TreeNode|FormDesign");
  } else if (name.EqualsNoCase(u"DeleteRequested")) {
    DeleteSelectedNodes(*studio);
  }
}
