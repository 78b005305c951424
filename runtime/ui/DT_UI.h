// Element: the base of every user-interface element (ui-Element). A place in
// the element tree, a position and size as units, a word of element flags, a
// page name, and the virtual operations through which the layout engine, the
// window layer and the forms talk to an element.
//
// Tree invariants: an element has at most one parent; the parent's child list
// holds exactly one entry (one reference) for it; the previous and next
// pointers of the children of one parent chain them in list order; the
// parent pointer is set before the parent's insertion notices run and cleared
// before the ancestors' removal notices run. Parent and sibling pointers are
// not counted: the child list owns the children. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_String.h"
#include "platform/gfx/Geometry.h"
#include "host/DT_Behavior.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Unit.h"

class Font;
class HAL;
class NodeGuid;
struct AdjustContext;

// Element flags.
enum ElementFlags : uint32_t {
  ElementLayoutTop = 0x01,
  ElementLayoutMiddle = 0x02,
  ElementLayoutBottom = 0x04,
  ElementLayoutLeft = 0x08,
  ElementLayoutCenter = 0x10,
  ElementLayoutRight = 0x20,
  ElementLayoutForward = 0x40,
  ElementLayoutBackward = 0x80,
  ElementWrap = 0x100,
  ElementNaturalHeightByWidth = 0x200,
  ElementNaturalWidthByHeight = 0x400,
  ElementWantsAfterLayout = 0x800,
  ElementUnbound = 0x1000,
  ElementInternalClient = 0x2000,
  ElementOutOfLayout = 0x8000,
  ElementTopLevel = 0x10000,
  ElementHasPage = 0x20000,
  ElementChanged = 0x40000,
  ElementBoundary = 0x80000,
  ElementBeingCreated = 0x100000,
  ElementSplitSizable = 0x200000,
  ElementCreated = 0x800000,
  ElementCustomAdjust = 0x1000000,
  ElementNeedsLayout = 0x2000000,
  ElementLayoutRunning = 0x4000000,
  ElementSplittable = 0x8000000,
  ElementAllowGroupDrop = 0x10000000,
  ElementBeingDestroyed = 0x20000000,
  ElementIndependent = 0x40000000,
  ElementPersistState = 0x80000000,
};

constexpr uint32_t ElementInitialFlags = 0x48;
constexpr int AdjustVarTypeMax = 13;

class Element : public ScriptObject, public EventListener {
  DT_OBJECT(Element, ScriptObject)
  DT_SCRIPT_TYPE("ui-Element", ScriptObject)

public:
  Element();
  ~Element() override;

  void OnEvent(EventRecord&) override {}

  // --- virtual operations -------------------------------------------------
  virtual void GetClientRect(plat::Rect& out) { out = plat::Rect{}; }
  virtual bool ResizeFromRect(const plat::Rect&) { return false; }
  virtual void GetRect(plat::Rect& out) { out = plat::Rect{}; }
  virtual bool SetRect(const plat::Rect&) { return false; }
  virtual void Create() {}
  virtual double GetChildPadding() { return 0; }
  virtual double GetInsetTop() { return 0; }
  virtual double GetInsetBottom() { return 0; }
  virtual double GetInsetLeft() { return 0; }
  virtual double GetInsetRight() { return 0; }
  // other: the element's extent on the other axis, 0 when none is known.
  virtual bool GetNaturalWidth(double& out, double other) { return false; }
  virtual bool GetNaturalHeight(double& out, double other) { return false; }
  // A folded element (a collapsed group) is laid out at its natural height
  // whatever its Height says; the Height is kept for when it unfolds.
  virtual bool IsFolded() const { return false; }
  virtual void GetValue(Var&) {}
  virtual void SetValue(const Var&) {}
  virtual Ref<Font> GetFont();
  virtual bool IsDirty() { return (m_flags & ElementChanged) != 0; }
  virtual void SetSize(int32_t width, int32_t height) { ResizeFromRect(plat::Rect{0, 0, width, height}); }
  virtual Element* GetChildContainer() { return this; }
  virtual int32_t GetSplitterThickness() { return 0; }
  virtual void ChildInserted(Element*, Element*) {}
  virtual void ChildRemoved(Element*) {}
  virtual void DescendantAdded(Element*) {}
  virtual void DescendantRemoved(Element*) {}
  virtual void OnAddedToForm() {}
  virtual void OnLayoutComplete() {}
  virtual void OnLayoutMoved() {}
  virtual bool AfterLayout() { return false; }
  virtual void RefreshData() {}
  virtual void OnCreated() {}
  // A script set the element's page (windows are shown or hidden by it).
  virtual void OnPageChanged() {}
  virtual void OnSizeAttributeChanged() {}
  virtual void SaveState() {}
  virtual void LoadState() {}
  // The HAL the element is shown on: its own (windows), else its parent's,
  // else the UI HAL.
  virtual Ref<HAL> GetHAL();
  // Whether the element is a window (the window layer answers true).
  virtual bool IsWindow() const { return false; }
  // Invalidates the element's window (the window layer repaints).
  virtual void Invalidate() {}
  // A form with a name index answers a name search from it (true: answered).
  virtual bool LookupElementName(const String&, Ref<Element>&) { return false; }
  // A form with a name index moves the entry of an element renamed in it.
  virtual bool RenameElement(const String&, const String&) { return true; }
  int32_t GetBehaviorCount() const { return int32_t(m_behaviors.size()); }

  bool OnNameChange(const String& oldName, const String& newName) override;
  // The element's engine object is being finalised: its children forget it
  // as their parent engine object.
  void BeforeFinalize() override { ClearChildScopes(); }
  void ClearChildScopes();

  // --- tree -----------------------------------------------------------------
  bool ChildInsert(Element* child, Element* before, bool intoContainer);
  void ChildRemove(Element* child, bool fromContainer);
  bool InsertFirst(Element* child, bool intoContainer);
  void RemoveAllChildren(bool fromContainer);
  Ref<Element> GetForm(bool outermost);
  Element* GetLogicalParent();
  // The nearest ancestor that is a window (null when none).
  Element* GetParentWindow() const;
  Element* GetParent() const { return m_parent; }
  Element* GetPrevSibling() const { return m_prev; }
  Element* GetNextSibling() const { return m_next; }
  Element* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().Get(); }
  int32_t GetChildCount() const { return int32_t(m_children.size()); }
  Element* GetChild(int32_t index) const { return m_children[size_t(index)].Get(); }
  bool IsForm() const { return IsKindOf(u"Form"); }

  // --- creation and layout --------------------------------------------------
  void EnsureCreated();
  void SetCreated(bool created);
  void RequestLayout();
  void RunLayout(int32_t hint);
  // Lays out the enclosing form (with the caller's context when given) and
  // clears its needs-layout flag.
  void LayoutForm(AdjustContext* context);
  bool IsLayoutPending() const { return (m_flags & (ElementNeedsLayout | ElementLayoutRunning)) != 0; }
  void SetInLayout(bool in);
  bool IsInDesignMode();
  // Whether a splitter drag may start on this container: the first top-level
  // element above it, not inside a layout pass, is live and this is created;
  // a form boundary on the way answers no.
  bool CanTrackSplitter();
  // Runs the layout adjust engine over this element's subtree.
  void Adjust(AdjustContext* context);

  // --- values ---------------------------------------------------------------
  bool GetValueBool();
  String GetValueString();
  String GetCaption();
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) { SetRect(plat::Rect{x, y, x + width, y + height}); }
  void ClearRadioGroup(const String& group);

  // --- persisted state ------------------------------------------------------
  bool HasPersistentState();
  // Saving runs inside one batch of the settings store.
  void SaveStateTree(bool recurse);
  void LoadStateTree(bool recurse);

  // --- events and searches --------------------------------------------------
  void FireEvent(const String& name, const Var& args, bool runOwnHandler, bool immediate);
  void SetDirty(bool dirty);
  Ref<Element> FindElement(const String& name);
  bool FindAll(const String* names, const String* texts, int32_t count, std::vector<Ref<Element>>& out, int32_t limit);
  Ref<Element> FindByNodeId(const NodeGuid& id);
  Ref<Element> FindTyped(const String& name, const char16_t* className);
  Ref<Element> FindTreeView(const String& name) { return FindTyped(name, u"TreeView"); }
  Ref<Element> FindCheckBox(const String& name) { return FindTyped(name, u"CheckBox"); }
  Ref<Element> FindPushButton(const String& name) { return FindTyped(name, u"PushButton"); }
  Ref<Element> FindRadioButton(const String& name) { return FindTyped(name, u"RadioButton"); }
  Ref<Element> FindListBox(const String& name) { return FindTyped(name, u"ListBox"); }
  Ref<Element> FindEntryField(const String& name) { return FindTyped(name, u"EntryField"); }
  Ref<Element> FindStaticText(const String& name) { return FindTyped(name, u"StaticText"); }
  Ref<Element> FindGrid(const String& name) { return FindTyped(name, u"Grid"); }
  Ref<Element> FindGroup(const String& name) { return FindTyped(name, u"Group"); }
  Ref<Element> FindLineEdit(const String& name) { return FindTyped(name, u"LineEdit"); }
  Ref<Element> FindComboBox(const String& name) { return FindTyped(name, u"ComboBox"); }
  Ref<Element> FindPicture(const String& name) { return FindTyped(name, u"Picture"); }
  Ref<Element> FindProgressBar(const String& name) { return FindTyped(name, u"ProgressBar"); }

  // --- attributes -----------------------------------------------------------
  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  bool BuildFromNode();
  static bool InitScriptTree(Element* element, JSObject* parentEngineObject);

  // The element flags word (ElementFlags). Named apart from the window
  // flags (Window::SetWindowFlags) so that neither can be set for the other.
  uint32_t GetElementFlags() const { return m_flags; }
  void SetElementFlags(uint32_t set, uint32_t clear) { m_flags = (m_flags & ~clear) | set; }
  Unit& X() { return m_x; }
  Unit& Y() { return m_y; }
  Unit& Width() { return m_width; }
  Unit& Height() { return m_height; }
  const String& GetPage() const { return m_page; }
  void SetPage(const String& page);

  // Queries for the layout engine.
  uint32_t GetLayoutFlags() const { return m_flags & 0xFF; }
  uint32_t GetParentLayoutFlags() const { return m_parent ? (m_parent->m_flags & 0xFF) : ElementInitialFlags; }
  // Its own children flow forward (layout bit 0x40).
  bool IsForward() const { return (m_flags & ElementLayoutForward) != 0; }
  bool FlowsInRow() const { return (m_flags & 0x07) != 0; }
  bool IsSizedAlongFlow(Element* child) const;
  // Whether the element takes a place in its container's flow: neither X
  // nor Y given, neither adjusted by itself nor top-level, and, when asked,
  // not out of layout. The layout engine and the flow siblings below (and
  // whoever drops between them) follow this one rule.
  bool IsFlowChild(bool skipOutOfLayout = true) const {
    uint32_t away = ElementCustomAdjust | ElementTopLevel | (skipOutOfLayout ? ElementOutOfLayout : 0u);
    return !(m_flags & away) && !m_x.IsSet() && !m_y.IsSet();
  }
  Element* GetPrevFlowSibling(bool skipOutOfLayout);
  Element* GetNextFlowSibling(bool skipOutOfLayout);
  int32_t GetChildGap(Element* before, Element* after);
  plat::Rect GetSplitterRect(Element* before, Element* after, const plat::Rect& client);

  // The index of the element's first layout variable, valid for the pass
  // stamped.
  uint32_t m_adjustBase = 0;
  uint32_t m_adjustPass = 0;

  // The batch SaveStateTree runs in: the settings store's unless a caller puts
  // its own in place (null for either puts the store's back).
  static void SetStateBatchHooks(void (*begin)(), void (*end)());

protected:
  uint32_t m_flags = ElementInitialFlags;

private:
  friend struct ElementTreeCheck;
  void WalkUpNotify(Element* from, Element* child, bool added);
  // Null when the tree's invariants around the element hold, else which broke.
  const char* CheckConsistency() const;

  std::vector<Ref<Element>> m_children;
  std::vector<Ref<Behavior>> m_behaviors;
  Unit m_x, m_y, m_width, m_height;
  Element* m_parent = nullptr;
  Element* m_prev = nullptr;
  Element* m_next = nullptr;
  String m_page;
};
