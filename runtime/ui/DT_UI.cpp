// The element tree: insertion and removal with their notices, building a
// form's tree from its document, binding to the script engine, events,
// searches and the ui-Element script members.
#include "ui/DT_UI.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "script/DT_ScriptEngine.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"

#include "platform/kernel/Invariant.h"
#include "values/DT_VarDisplay.h"

namespace {

// Saving a tree of persisted state runs in one batch of the settings store
// (one transaction for all of its values).
void (*g_beginBatch)() = &Settings::BeginBatch;
void (*g_endBatch)() = &Settings::EndBatch;

}  // namespace

Element::Element() = default;

// The destroy flag goes up first, because GetForm answers null for this element and for whatever
// still hangs below it once the flag is set. The RequestLayout at the end of each ChildRemove then
// finds no form and does nothing. The behaviors are dropped after the children have gone.
Element::~Element() {
  m_flags |= ElementBeingDestroyed;
  RemoveAllChildren(true);
  m_behaviors.clear();
}

Ref<Font> Element::GetFont() { return nullptr; }

// The search starts at the parent, so an element takes the HAL of the nearest window around it.
// The call on that window may itself climb further. An element outside any window gets the global
// one.
Ref<HAL> Element::GetHAL() {
  for (Element* e = m_parent; e; e = e->m_parent)
    if (e->IsWindow())
      return e->GetHAL();
  return GetUIHAL();
}

// The form's name index follows the element's new name. Only the element's
// own entry moves: another element that holds the old name keeps it.
bool Element::OnNameChange(const String& oldName, const String& newName) {
  // A nested form is entered in the index of the form around it.
  Ref<Element> form = GetForm(false);
  // GetForm answers the element itself when it is a form, so the search starts again one level up.
  if (form.Get() == this)
    form = m_parent ? m_parent->GetForm(false) : nullptr;
  // Outside a form there is no index to keep, and the new name is accepted as it is.
  if (!form)
    return true;
  Ref<Element> found;
  // Looking up the old name first shows who owns the entry. If two elements are called "ok" and
  // the index holds the other one, renaming this one leaves the index alone.
  if (form->LookupElementName(oldName, found) && found.Get() == this)
    form->RenameElement(oldName, newName);
  return true;
}

// The tree's invariants around one element: each child names it as its
// parent, and the sibling links run the child list in order both ways.
// Debug builds check them after every insert and removal.
const char* Element::CheckConsistency() const {
  // Starting from null also checks that the first child has no previous sibling. The result is
  // null for a sound list, otherwise the text of the first broken rule.
  Element* prev = nullptr;
  for (const Ref<Element>& c : m_children) {
    if (c->m_parent != this)
      return "a child of an element names another parent";
    if (c->m_prev != prev)
      return "a child's previous-sibling link is not the child before it";
    if (prev && prev->m_next != c.Get())
      return "a child's next-sibling link is not the child after it";
    prev = c.Get();
  }
  if (prev && prev->m_next != nullptr)
    return "the last child has a next sibling";
  return nullptr;
}

// The walk begins with the container itself. A boundary ends it before being told, while a
// top-level element is told and then ends it. For a child put in a panel of a nested form, the
// panel and the nested form hear of it, but the outer form does not.
void Element::WalkUpNotify(Element* from, Element* child, bool added) {
  for (Element* e = from; e; e = e->m_parent) {
    if (e->m_flags & ElementBoundary)
      break;
    if (added)
      e->DescendantAdded(child);
    else
      e->DescendantRemoved(child);
    if (e->m_flags & ElementTopLevel)
      break;
  }
}

// Inserts the child before the given sibling, or at the end. A false result means that script
// binding failed; by then the child is already linked and its notices have gone out, so false does
// not mean "not inserted".
bool Element::ChildInsert(Element* child, Element* before, bool intoContainer) {
  if (!child)
    return true;
  Ref<Element> keep(child);
  // Windows go to the child container when the caller asks for it; other elements stay directly
  // under this one. ChildRemove chooses by the same test, so removal needs the same flag as the
  // insertion.
  Element* c = intoContainer && child->IsWindow() ? GetChildContainer() : this;
  if (!(child->m_parent == nullptr || child->m_parent == c))
    AssertFailed(u"Element improperly removed from tree before being re-inserted.\nDid you call Node::ChildRemove()?",
                 u"rel->m_pparent == NULL || rel->m_pparent == this", u"DT_UI", 583);
  child->m_parent = c;
  auto at = c->m_children.end();
  if (before) {
    for (auto it = c->m_children.begin(); it != c->m_children.end(); ++it)
      if (it->Get() == before) {
        at = it;
        break;
      }
  }
  // The old previous link of the sibling is read before it is overwritten. Inserting B before C in
  // the list A, C sets B's links to A and C, then A's next and C's previous to B, and puts B at
  // C's place in the list.
  if (at != c->m_children.end()) {
    child->m_next = before;
    child->m_prev = before->m_prev;
    if (before->m_prev)
      before->m_prev->m_next = child;
    before->m_prev = child;
    c->m_children.insert(at, keep);
  } else {
    // No before element, or one that is not a child: append.
    Element* last = c->m_children.empty() ? nullptr : c->m_children.back().Get();
    child->m_next = nullptr;
    child->m_prev = last;
    if (last)
      last->m_next = child;
    c->m_children.push_back(keep);
  }
  MRV_ASSERT_CONSISTENT(c->CheckConsistency());
  // The container's own hook runs before the ancestors are told, and both run after the links and
  // the list agree, so they may walk the tree.
  c->ChildInserted(child, before);
  WalkUpNotify(c, child, true);
  // A child added to a live, bound tree is bound at once with its whole subtree. The nearest
  // ancestor that has an engine object, or knows its parent's, supplies the scope. If none does,
  // the subtree stays unbound until an element above it is inserted into a bound tree.
  if (!child->IsInDesignMode() && (GetBindFlags() & ScriptFlagBound)) {
    Element* bound = nullptr;
    for (Element* e = c; e; e = e->m_parent)
      if (e->GetEngineObject() || e->GetParentEngineObject()) {
        bound = e;
        break;
      }
    if (bound) {
      JSObject* parent = bound->GetEngineObject() ? bound->GetEngineObject() : bound->GetParentEngineObject();
      if (!InitScriptTree(child, parent))
        return false;
    }
  }
  c->RequestLayout();
  return true;
}

// Removes the child in a fixed order. The container's hook and the release of the script object
// run while the child still has its parent and siblings. The ancestors are told after its links
// are cleared but before it leaves the list, so a DescendantRemoved handler can still meet it in
// the container's children.
void Element::ChildRemove(Element* child, bool fromContainer) {
  if (!child)
    return;
  // The list may hold the last reference. This one keeps the child alive through the notices and
  // the erase, until the method returns.
  Ref<Element> keep(child);
  Element* c = fromContainer && child->IsWindow() ? GetChildContainer() : this;
  c->ChildRemoved(child);
  child->ReleaseScriptObject(false);
  child->m_parent = nullptr;
  if (child->m_next)
    child->m_next->m_prev = child->m_prev;
  if (child->m_prev)
    child->m_prev->m_next = child->m_next;
  child->m_prev = child->m_next = nullptr;
  WalkUpNotify(c, child, false);
  for (auto it = c->m_children.begin(); it != c->m_children.end(); ++it)
    if (it->Get() == child) {
      c->m_children.erase(it);
      break;
    }
  MRV_ASSERT_CONSISTENT(c->CheckConsistency());
  c->RequestLayout();
}

// The first child must come from the container that ChildInsert will pick, or it would not be
// found there and the child would be appended. With no first child the null sibling also means
// append, which is the same place in an empty list.
bool Element::InsertFirst(Element* child, bool intoContainer) {
  Element* c = intoContainer && child && child->IsWindow() ? GetChildContainer() : this;
  return ChildInsert(child, c->GetFirstChild(), intoContainer);
}

void Element::RemoveAllChildren(bool fromContainer) {
  Ref<Element> form = GetForm(false);
  Element* c = fromContainer ? GetChildContainer() : this;
  // The front is read afresh on each turn because ChildRemove erases from this list and would
  // invalidate an iterator held across the call.
  while (!c->m_children.empty())
    ChildRemove(c->m_children.front().Get(), fromContainer);
}

// Finds the form around an element, counting the element itself. For a button in a nested form,
// false gives the nested form and true gives the one without a parent. Null is a normal answer,
// which callers must test.
Ref<Element> Element::GetForm(bool outermost) {
  for (Element* e = this; e; e = e->m_parent) {
    // Any element on the way up that is being destroyed ends the search, so no new reference is
    // taken to an object already in its destructor.
    if (e->m_flags & ElementBeingDestroyed)
      return nullptr;
    // A form is always top-level (its constructor says so): the cheap flag
    // spares the kind test on every element of the way up.
    if ((e->m_flags & ElementTopLevel) && e->IsForm() && !(outermost && e->m_parent))
      return Ref<Element>(e);
    // Tested after the form test, so a form that is itself a boundary is still found from inside.
    // The search for the outermost form passes through boundaries.
    if (!outermost && (e->m_flags & ElementBoundary))
      return nullptr;
  }
  return nullptr;
}

Element* Element::GetParentWindow() const {
  for (Element* p = m_parent; p; p = p->m_parent)
    if (p->IsWindow())
      return p;
  return nullptr;
}

// ChildInsert can place a child in an internal client element; this skips such levels and gives
// the element the child appears to belong to.
Element* Element::GetLogicalParent() {
  Element* p = m_parent;
  while (p && (p->m_flags & ElementInternalClient))
    p = p->m_parent;
  return p;
}

// The being-created flag makes a nested call from within Create return at once. The created flag
// is not set here but by SetCreated; until that happens, a later call runs Create again.
void Element::EnsureCreated() {
  if (m_flags & (ElementCreated | ElementBeingCreated))
    return;
  m_flags |= ElementBeingCreated;
  Create();
  m_flags &= ~ElementBeingCreated;
}

void Element::SetCreated(bool created) {
  if (created) {
    // Set before the hook, so that code run from OnCreated already sees the element as created and
    // EnsureCreated returns at once.
    m_flags |= ElementCreated;
    OnCreated();
  } else {
    m_flags &= ~ElementCreated;
  }
}

// Only marks the form and asks for a repaint, so many changes in a row cost one layout. LayoutForm
// clears the mark.
void Element::RequestLayout() {
  Ref<Element> form = GetForm(false);
  if (!form)
    return;
  form->m_flags |= ElementNeedsLayout;
  if (!IsWindow())
    return;
  // The layout runs when a window of the form paints next. An element that
  // has no area yet (shown for the first time, never laid out) paints
  // nothing, so the nearest enclosing window that has one repaints instead.
  for (Element* e = this; e; e = e->m_parent) {
    if (!e->IsWindow())
      continue;
    plat::Rect area;
    e->GetRect(area);
    // The form ends the walk even when its own area is empty, so a request never climbs into the
    // form around it.
    if (!area.IsEmpty() || e == form.Get()) {
      e->Invalidate();
      break;
    }
  }
}

// Children bound under this element name its engine object as their parent;
// so do the children of an unbound child (an internal client window), whose
// elements are bound under the nearest bound ancestor.
void Element::ClearChildScopes() {
  // An element without an engine object cannot be named as anyone's parent, so there is nothing to
  // clear.
  JSObject* own = GetEngineObject();
  if (!own)
    return;
  std::vector<Element*> stack;
  for (const Ref<Element>& c : m_children)
    stack.push_back(c.Get());
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    if (e->GetParentEngineObject() == own)
      e->ForgetParentEngineObject();
    // The walk goes below a child only if that child has no engine object, since children of a
    // bound one name that one instead. With an unbound client holding a bound button, the client
    // is entered, the button forgets this scope, and the button's own children are left alone.
    if (!e->GetEngineObject())
      for (const Ref<Element>& c : e->m_children)
        stack.push_back(c.Get());
  }
}

void Element::RunLayout(int32_t) { LayoutForm(nullptr); }

// Lays out the whole form, whichever element is asked. The mark is cleared after Adjust, so
// requests made while the layout runs are covered by it and do not cause another one. The element
// must be inside a form.
void Element::LayoutForm(AdjustContext* context) {
  Ref<Element> form = GetForm(false);
  DT_ASSERT_MSG(form, u"LayoutForm needs an element inside a form");
  form->Adjust(context);
  form->m_flags &= ~ElementNeedsLayout;
}

// Coming back into the layout requests one; leaving it only sets the flag.
void Element::SetInLayout(bool in) {
  if (in) {
    m_flags &= ~ElementOutOfLayout;
    RequestLayout();
  } else {
    m_flags |= ElementOutOfLayout;
  }
}

bool Element::IsInDesignMode() {
  Ref<HAL> hal = GetHAL();
  return hal && hal->IsDesignMode();
}

// Allowed only under a top-level element that is neither being destroyed nor out of the layout. A
// top-level element whose layout is running is passed over and the search goes on above it; a
// boundary on the way means no. The created test at the end is on this element, not on the one
// found.
bool Element::CanTrackSplitter() {
  for (Element* e = this; e; e = e->m_parent) {
    if (e->m_flags & ElementBoundary)
      return false;
    if ((e->m_flags & ElementTopLevel) && !(e->m_flags & ElementLayoutRunning)) {
      if (e->m_flags & (ElementBeingDestroyed | ElementOutOfLayout))
        return false;
      return (m_flags & ElementCreated) != 0;
    }
  }
  return false;
}

bool Element::GetValueBool() {
  Var v;
  GetValue(v);
  return v.GetBool();
}

String Element::GetValueString() {
  Var v;
  GetValue(v);
  return v.GetStringW();
}

String Element::GetCaption() { return GetPropertyString(String(u"caption")); }

// Switches off the other members of a radio group anywhere in the form, including inside nested
// forms, since the walk follows children without regard to boundaries. This element is left as it
// is.
void Element::ClearRadioGroup(const String& group) {
  Ref<Element> form = GetForm(false);
  if (!form)
    return;
  std::vector<Element*> stack{form.Get()};
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    if (e != this) {
      String g = e->GetPropertyString(String(u"radioGroup"));
      // Elements without a group have empty text here; the first test keeps an empty group name
      // from matching them all. Group names compare without case.
      if (!g.IsEmpty() && g.EqualsNoCase(group)) {
        Var off;
        off.SetBool(false);
        e->SetProperty(String(u"value"), off);
      }
    }
    // Children are pushed last to first so that the first is popped first: the walk visits
    // elements in document order, each before its children. The other stack walks here that push
    // in reverse rely on the same trick.
    for (auto it = e->m_children.rbegin(); it != e->m_children.rend(); ++it)
      stack.push_back(it->Get());
  }
}

// Only the size along the flow counts: the width in a row, the height in a column.
bool Element::IsSizedAlongFlow(Element* child) const {
  return FlowsInRow() ? child->m_width.IsSet() : child->m_height.IsSet();
}

Element* Element::GetPrevFlowSibling(bool skipOutOfLayout) {
  for (Element* e = m_prev; e; e = e->m_prev)
    if (e->IsFlowChild(skipOutOfLayout))
      return e;
  return nullptr;
}

Element* Element::GetNextFlowSibling(bool skipOutOfLayout) {
  for (Element* e = m_next; e; e = e->m_next)
    if (e->IsFlowChild(skipOutOfLayout))
      return e;
  return nullptr;
}

// Space between two neighbours in the flow; a missing neighbour, at either end, needs none. With
// padding 4 and a splitter of 6, a sized element is followed by 4 + 6 + 4 = 14, and an unsized one
// by 4. Wrapping elements get no room for splitters.
int32_t Element::GetChildGap(Element* before, Element* after) {
  if (!before || !after)
    return 0;
  int32_t pad = int32_t(GetChildPadding());
  if ((m_flags & ElementSplittable) && !(m_flags & ElementWrap) && IsSizedAlongFlow(before))
    return pad + GetSplitterThickness() + pad;
  return pad;
}

// Places the bar in the gap that GetChildGap leaves. The result is empty when the first element
// has no size along the flow, or when the bar would start at or beyond the client's edge.
plat::Rect Element::GetSplitterRect(Element* before, Element* after, const plat::Rect& client) {
  if (!before || !after)
    return plat::Rect{};
  plat::Rect b, a;
  before->GetRect(b);
  after->GetRect(a);
  int32_t pad = int32_t(GetChildPadding());
  int32_t thick = GetSplitterThickness();
  if (FlowsInRow() && before->m_width.IsSet()) {
    // The bar follows whichever element lies further left, so a reversed flow works too. With
    // edges at 100 and 114, padding 4 and thickness 6, it starts at 104 and its right side is 109.
    int32_t x = (a.left < b.left ? a.right : b.right) + pad;
    if (x < client.right)
      return plat::Rect{x, client.top, x + thick - 1, client.bottom};
  } else if (!FlowsInRow() && before->m_height.IsSet()) {
    int32_t y = (a.top < b.top ? a.bottom : b.bottom) + pad;
    if (y < client.bottom)
      return plat::Rect{client.left, y, client.right, y + thick - 1};
  }
  return plat::Rect{};
}

// --- persisted state ------------------------------------------------------------------

void Element::SetStateBatchHooks(void (*begin)(), void (*end)()) {
  // The hooks are shared by all elements. Passing null puts the settings store's own function
  // back.
  g_beginBatch = begin ? begin : &Settings::BeginBatch;
  g_endBatch = end ? end : &Settings::EndBatch;
}

// The flag alone is not enough: the element also needs a node with a non-null identity. One
// without a node is skipped by both saving and loading.
bool Element::HasPersistentState() {
  if (!(m_flags & ElementPersistState))
    return false;
  Ref<NodeId> node = GetNode();
  return node && !node->GetGuid().IsNull();
}

// Without recurse only this element is saved. With it, children are visited even below an element
// that keeps no state itself. Nothing may return between the two hooks, or the batch would stay
// open.
void Element::SaveStateTree(bool recurse) {
  if (g_beginBatch)
    g_beginBatch();
  std::vector<Element*> stack{this};
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    if (e->HasPersistentState())
      e->SaveState();
    if (recurse)
      for (auto it = e->m_children.rbegin(); it != e->m_children.rend(); ++it)
        stack.push_back(it->Get());
  }
  if (g_endBatch)
    g_endBatch();
}

void Element::LoadStateTree(bool recurse) {
  std::vector<Element*> stack{this};
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    if (e->HasPersistentState())
      e->LoadState();
    if (recurse)
      for (auto it = e->m_children.rbegin(); it != e->m_children.rend(); ++it)
        stack.push_back(it->Get());
  }
}

// --- events and searches ----------------------------------------------------------------

void Element::FireEvent(const String& name, const Var& args, bool runOwnHandler, bool immediate) {
  Ref<Element> form = GetForm(false);
  if (form) {
    Ref<HAL> hal = form->GetHAL();
    if (hal && hal->IsDesignMode())
      return;
  }
  // The event's own arguments first, then Source, SourceElement and
  // SourceForm: scripts read event data by position.
  Var copy(args);
  // Arguments that are not an array are dropped, and the event carries only the source entries
  // added below.
  if (!copy.IsArray())
    copy.Clear();
  // An element without a name adds no Source entry.
  if (!GetName().IsEmpty())
    copy[u"Source"].SetStringW(GetName());
  copy[u"SourceElement"].SetObject(this);
  if (form)
    copy[u"SourceForm"].SetObject(form.Get());
  uint32_t flags = (runOwnHandler ? 9u : 3u) | (immediate ? EVENT_SYNC : 0u);
  // Elements between this one and its form are not on the path: a button in a panel gives button,
  // form. A form firing its own event is listed once, with a count of 1.
  EventSource* path[2] = {static_cast<EventSource*>(this), nullptr};
  size_t count = 1;
  if (form && form.Get() != this)
    path[count++] = static_cast<EventSource*>(form.Get());
  FireEventOnPath(path, count, name, copy, flags, false);
}

// Changed is fired only when the state really turns, in either direction. The flag is set first,
// so a handler that reads dirty sees the new value.
void Element::SetDirty(bool dirty) {
  if (dirty == ((m_flags & ElementChanged) != 0))
    return;
  if (dirty)
    m_flags |= ElementChanged;
  else
    m_flags &= ~ElementChanged;
  Var empty;
  FireEvent(String(u"Changed"), empty, false, false);
}

// The form's index is asked first and covers the whole form, so the result need not lie below this
// element. The fallback compares name properties in this element's own subtree, which also serves
// elements that have no form.
Ref<Element> Element::FindElement(const String& name) {
  Ref<Element> form = GetForm(false);
  Ref<Element> found;
  if (form && form->LookupElementName(name, found))
    return found;
  std::vector<Ref<Element>> list;
  String key(u"name");
  if (FindAll(&key, &name, 1, list, 1))
    return list.front();
  return nullptr;
}

// Collects the elements, this one included, whose properties equal all the given texts without
// regard to case. A count of 0 matches every element. A limit of -1 means no limit.
bool Element::FindAll(const String* names, const String* texts, int32_t count, std::vector<Ref<Element>>& out,
                      int32_t limit) {
  std::vector<Element*> stack{this};
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    bool match = true;
    for (int32_t i = 0; i < count && match; ++i)
      match = e->GetPropertyString(names[i]).EqualsNoCase(texts[i]);
    if (match) {
      out.push_back(Ref<Element>(e));
      // The list is not cleared on entry, so entries the caller left in it count towards the limit
      // and the result.
      if (limit != -1 && int32_t(out.size()) >= limit)
        return true;
    }
    for (auto it = e->m_children.rbegin(); it != e->m_children.rend(); ++it)
      stack.push_back(it->Get());
  }
  return !out.empty();
}

Ref<Element> Element::FindByNodeId(const NodeGuid& id) {
  // A null identity names no element. The walk reads each element's node
  // without taking a reference: the designer looks up every mirrored change.
  if (id.IsNull())
    return nullptr;
  std::vector<Element*> stack;
  stack.reserve(64);
  stack.push_back(this);
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    // Elements without a node are passed over, but their children are still searched.
    if (e->m_node && e->m_node->GetGuid() == id)
      return Ref<Element>(e);
    for (auto it = e->m_children.rbegin(); it != e->m_children.rend(); ++it)
      stack.push_back(it->Get());
  }
  return nullptr;
}

// The class is tested on the one element the name search returns. If it is of another class the
// answer is null, even if a second element of that name would fit.
Ref<Element> Element::FindTyped(const String& name, const char16_t* className) {
  Ref<Element> e = FindElement(name);
  return e && e->IsKindOf(className) ? e : nullptr;
}

// --- building from the document -----------------------------------------------------------

bool Element::InitFromAttributes(AttributeSet* a, NodeId*) {
  // Without attributes every field and flag keeps its present value.
  if (!a)
    return true;
  m_x.Parse(a->GetString(String(u"X"), String()));
  m_y.Parse(a->GetString(String(u"Y"), String()));
  m_width.Parse(a->GetString(String(u"Width"), String()));
  m_height.Parse(a->GetString(String(u"Height"), String()));
  // Presence decides, not content: an empty Page attribute still sets the flag, whereas SetPage
  // with empty text clears it.
  if (a->Has(String(u"Page"))) {
    m_flags |= ElementHasPage;
    m_page = a->GetString(String(u"Page"), String());
  } else {
    m_flags &= ~ElementHasPage;
  }
  // Writes the bit both ways, so an attribute that is absent or false clears a flag set earlier.
  auto flag = [&](const char16_t* name, uint32_t bit) {
    if (a->GetBool(String(name), false))
      m_flags |= bit;
    else
      m_flags &= ~bit;
  };
  flag(u"CustomAdjust", ElementCustomAdjust);
  flag(u"AllowGroupDrop", ElementAllowGroupDrop);
  flag(u"PersistState", ElementPersistState);
  flag(u"splitSizable", ElementSplitSizable);
  return true;
}

// Binds parents before children, because the engine object made for an element becomes the parent
// of those below it. A null parent binds nothing and counts as success. The first failure stops
// the walk, leaving what was bound before it bound.
bool Element::InitScriptTree(Element* element, JSObject* parentEngineObject) {
  if (!parentEngineObject)
    return true;
  JSObject* childParent = parentEngineObject;
  // An unbound element gets no object of its own; its children are bound directly under the scope
  // it was given.
  if (!(element->m_flags & ElementUnbound)) {
    if (!element->InitScript(parentEngineObject, element->GetEngineObject(), element->GetName(),
                             InitRunModules | InitNewObject | InitNamed))
      return false;
    childParent = element->GetEngineObject() ? element->GetEngineObject() : element->GetParentEngineObject();
  }
  // An index is used and the size read again each turn, so children appended while an earlier one
  // is being bound do not upset the loop.
  for (size_t i = 0; i < element->m_children.size(); ++i)
    if (!InitScriptTree(element->m_children[i].Get(), childParent))
      return false;
  return true;
}

// Attaches behaviors, binds a form to the script engine, then makes the child elements, and last
// loads this element's state. Children made for a panel that is not yet in a tree find no bound
// ancestor; they are bound later, together with the panel, when it is inserted into the bound
// form.
bool Element::BuildFromNode() {
  const bool isForm = IsForm();
  const bool designMode = isForm && IsInDesignMode();
  Ref<NodeId> node = GetNode();
  if (node)
    AttachBehaviors(this, node.Get(), m_behaviors);
  if (isForm && !designMode) {
    // The form's scope is the application's engine object or, failing that, the engine's root
    // object. If neither exists the parent stays null, nothing is bound, and the build goes on.
    JSObject* parent = nullptr;
    if (Ref<PlatformApp> app = GetPlatformApp())
      parent = app->GetEngineObject() ? app->GetEngineObject() : app->GetParentEngineObject();
    if (!parent) {
      ScriptEngine* engine = GetScriptEngine();
      Ref<ScriptObject> root = engine ? engine->GetRootObject() : nullptr;
      if (root)
        parent = root->GetEngineObject() ? root->GetEngineObject() : root->GetParentEngineObject();
    }
    if (!InitScriptTree(this, parent))
      return false;
  }
  if (node) {
    for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
      Ref<InterfaceTI> ti = FindInterfaceTI(child.Get(), child->GetType());
      // A node may have children that are not elements; those are passed over.
      if (!ti || !ti->IsDerivedFrom(String(u"ui-Element")))
        continue;
      // Push and Pop bracket the creation of one child and must stay paired. A child that cannot
      // be made is left out and the build continues, while a failed insertion ends it.
      Status::Push();
      Var args;
      Ref<Object> made = CreateInstanceFromNode(child.Get(), args, true);
      Status::Pop();
      Ref<Element> element;
      made.CastTo(element);
      if (!element)
        continue;
      if (!ChildInsert(element.Get(), nullptr, true))
        return false;
    }
  }
  // Not recursive: a child built through its own BuildFromNode has loaded its state there.
  LoadStateTree(false);
  return true;
}

void Element::SetPage(const String& page) {
  m_page = page;
  if (page.IsEmpty())
    m_flags &= ~ElementHasPage;
  else
    m_flags |= ElementHasPage;
}

// --- ui-Element ----------------------------------------------------------------------------

namespace {

// The pointer arrives as an Object, so it must be turned back into an Object first. Casting
// straight to Element would give a wrong address if the Object base does not lie at its start.
Element* Self(void* self) { return static_cast<Element*>(static_cast<Object*>(self)); }

bool ElementInit(void* self, AttributeSet* attributes, NodeId* node) { return Self(self)->InitFromAttributes(attributes, node); }
bool ElementPInit(void* self) { return Self(self)->BuildFromNode(); }

void GetDirty(void* self, Var& out) { out.SetBool(Self(self)->IsDirty()); }
void PutDirty(void* self, const Var& in) { Self(self)->SetDirty(in.GetBool()); }

// The first argument holds the bits to set and the second those to clear; one of them is always 0.
void PutFlag(Element* e, uint32_t bit, bool on) { e->SetElementFlags(on ? bit : 0, on ? 0 : bit); }

void GetSplit(void* self, Var& out) { out.SetBool(Self(self)->GetElementFlags() & ElementSplitSizable); }
void PutSplit(void* self, const Var& in) { PutFlag(Self(self), ElementSplitSizable, in.GetBool()); }
void GetValueP(void* self, Var& out) { Self(self)->GetValue(out); }
void PutValueP(void* self, const Var& in) { Self(self)->SetValue(in); }

// Gives the position as specified, in text with its unit format; xActual gives the number from the
// element's current rectangle.
void GetX(void* self, Var& out) { out.SetStringW(Self(self)->X().Format(true)); }
void GetY(void* self, Var& out) { out.SetStringW(Self(self)->Y().Format(true)); }
void PutX(void* self, const Var& in) {
  Self(self)->X().Parse(in.GetStringW());
  Self(self)->RequestLayout();
}
void PutY(void* self, const Var& in) {
  Self(self)->Y().Parse(in.GetStringW());
  Self(self)->RequestLayout();
}
// An unset width or height leaves the result unset (scripts see undefined).
void GetWidthP(void* self, Var& out) {
  if (Self(self)->Width().IsSet())
    out.SetStringW(Self(self)->Width().Format(true));
}
void GetHeightP(void* self, Var& out) {
  if (Self(self)->Height().IsSet())
    out.SetStringW(Self(self)->Height().Format(true));
}
void PutWidthP(void* self, const Var& in) {
  Self(self)->Width().Parse(in.GetStringW());
  // The element's own hook runs with the new size already in place, before the form is marked for
  // layout.
  Self(self)->OnSizeAttributeChanged();
  Self(self)->RequestLayout();
}
void PutHeightP(void* self, const Var& in) {
  Self(self)->Height().Parse(in.GetStringW());
  Self(self)->OnSizeAttributeChanged();
  Self(self)->RequestLayout();
}

void GetXActual(void* self, Var& out) {
  plat::Rect r;
  Self(self)->GetRect(r);
  out.SetInt32(r.left);
}
void GetYActual(void* self, Var& out) {
  plat::Rect r;
  Self(self)->GetRect(r);
  out.SetInt32(r.top);
}
void PutXActual(void* self, const Var& in) {
  plat::Rect r;
  Self(self)->GetRect(r);
  r.left = in.GetInt32();
  Self(self)->SetRect(r);
}
void PutYActual(void* self, const Var& in) {
  plat::Rect r;
  Self(self)->GetRect(r);
  r.top = in.GetInt32();
  Self(self)->SetRect(r);
}
// Measured on the client rectangle, while xActual and yActual read the element's outer one, so
// position plus size need not reach the outer edge.
void GetWidthActual(void* self, Var& out) {
  plat::Rect r;
  Self(self)->GetClientRect(r);
  out.SetInt32(r.right - r.left);
}
void GetHeightActual(void* self, Var& out) {
  plat::Rect r;
  Self(self)->GetClientRect(r);
  out.SetInt32(r.bottom - r.top);
}

void GetCustomAdjust(void* self, Var& out) { out.SetBool(Self(self)->GetElementFlags() & ElementCustomAdjust); }
void PutCustomAdjust(void* self, const Var& in) {
  bool on = in.GetBool();
  // Setting the value it already has asks for no layout.
  if (on == ((Self(self)->GetElementFlags() & ElementCustomAdjust) != 0))
    return;
  PutFlag(Self(self), ElementCustomAdjust, on);
  Self(self)->RequestLayout();
}
void GetPersist(void* self, Var& out) { out.SetBool(Self(self)->GetElementFlags() & ElementPersistState); }
void PutPersist(void* self, const Var& in) { PutFlag(Self(self), ElementPersistState, in.GetBool()); }
void GetPageP(void* self, Var& out) { out.SetStringW(Self(self)->GetPage()); }
void PutPageP(void* self, const Var& in) {
  Self(self)->SetPage(in.GetStringW());
  // SetPage only stores the text and its flag; the hook is called here, so native callers of
  // SetPage do not trigger it.
  Self(self)->OnPageChanged();
}
void GetText(void* self, Var& out) { out.SetStringW(Self(self)->GetCaption()); }
// Any value is turned into its display text first. It is stored as the caption property, the same
// one GetCaption reads for the getter.
void PutText(void* self, const Var& in) {
  Var text;
  text.SetStringW(VarDisplayText(in));
  Self(self)->SetProperty(String(u"caption"), text);
}

// When nothing is found the result is left untouched.
void FindElementM(void* self, Var& named, Var&, Var& result) {
  Ref<Element> e = Self(self)->FindElement(named.GetElementStringW(u"ElementName", u""));
  if (e)
    result.SetObject(e.Get());
}
// The same search as findElement under another argument name. It is not limited to direct
// children, and through the form's index it can find an element elsewhere in the form.
void ChildM(void* self, Var& named, Var&, Var& result) {
  Ref<Element> e = Self(self)->FindElement(named.GetElementStringW(u"childName", u""));
  if (e)
    result.SetObject(e.Get());
}
void RemoveM(void* self, Var&, Var&, Var&) {
  // Removal may drop the last other reference to the element whose method is running; this one
  // holds it until the call ends. An element without a parent is left as it is.
  Ref<Element> keep(Self(self));
  if (Element* parent = keep->GetParent())
    parent->ChildRemove(keep.Get(), false);
}

}  // namespace

// Ties script member names to the functions above. The suffix decides the shape of the function: a
// getter fills a value, a putter takes one, and a plain method receives named arguments, a second
// argument and a result.
DT_NATIVE_BEGIN(UiElement)
  DT_NATIVE(u"ui-Element", u"~init", ElementInit);
  DT_NATIVE(u"ui-Element", u"~pinit", ElementPInit);
  DT_NATIVE(u"ui-Element", u"dirty-~get", GetDirty);
  DT_NATIVE(u"ui-Element", u"dirty-~put", PutDirty);
  DT_NATIVE(u"ui-Element", u"splitSizable-~get", GetSplit);
  DT_NATIVE(u"ui-Element", u"splitSizable-~put", PutSplit);
  DT_NATIVE(u"ui-Element", u"value-~get", GetValueP);
  DT_NATIVE(u"ui-Element", u"value-~put", PutValueP);
  DT_NATIVE(u"ui-Element", u"x-~get", GetX);
  DT_NATIVE(u"ui-Element", u"x-~put", PutX);
  DT_NATIVE(u"ui-Element", u"y-~get", GetY);
  DT_NATIVE(u"ui-Element", u"y-~put", PutY);
  DT_NATIVE(u"ui-Element", u"width-~get", GetWidthP);
  DT_NATIVE(u"ui-Element", u"width-~put", PutWidthP);
  DT_NATIVE(u"ui-Element", u"height-~get", GetHeightP);
  DT_NATIVE(u"ui-Element", u"height-~put", PutHeightP);
  DT_NATIVE(u"ui-Element", u"xActual-~get", GetXActual);
  DT_NATIVE(u"ui-Element", u"xActual-~put", PutXActual);
  DT_NATIVE(u"ui-Element", u"yActual-~get", GetYActual);
  DT_NATIVE(u"ui-Element", u"yActual-~put", PutYActual);
  // The two actual sizes have a getter only, unlike the actual positions.
  DT_NATIVE(u"ui-Element", u"widthActual-~get", GetWidthActual);
  DT_NATIVE(u"ui-Element", u"heightActual-~get", GetHeightActual);
  DT_NATIVE(u"ui-Element", u"customAdjust-~get", GetCustomAdjust);
  DT_NATIVE(u"ui-Element", u"customAdjust-~put", PutCustomAdjust);
  DT_NATIVE(u"ui-Element", u"persistState-~get", GetPersist);
  DT_NATIVE(u"ui-Element", u"persistState-~put", PutPersist);
  DT_NATIVE(u"ui-Element", u"page-~get", GetPageP);
  DT_NATIVE(u"ui-Element", u"page-~put", PutPageP);
  DT_NATIVE(u"ui-Element", u"text-~get", GetText);
  DT_NATIVE(u"ui-Element", u"text-~put", PutText);
  DT_NATIVE(u"ui-Element", u"findElement", FindElementM);
  DT_NATIVE(u"ui-Element", u"child", ChildM);
  DT_NATIVE(u"ui-Element", u"remove", RemoveM);
DT_NATIVE_END(UiElement)
