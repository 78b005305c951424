// The form's keyboard: the focus order, focus moves, Enter and Escape, the
// element and custom accelerators, and the deferred focus adjustment.
//
// The focus order and the element accelerator table are caches marked stale
// by any change of enabling, visibility, tab stops or the tree; the next key
// or focus move rebuilds them. At most one focus adjustment is pending.
#include <algorithm>

#include "core/DT_KeepAlive.h"
#include "core/DT_OutStreams.h"
#include "host/DT_EntryPoint.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"

#include "platform/ui/Input.h"

namespace {

// Turns key presses into form actions. HandleKey first refreshes the focus order and the element
// accelerator table, which are rebuilt only when their stale flags are set, then derives a focus
// step, a cancel or a default press from the key, and after that tries the custom and the element
// accelerators. Accelerator texts become up to four key codes in ParseAccelerator and are compared
// by MatchKeys. Focus adjustments take another path: a shared event source queues one request, and
// its listener later re-applies the focus of the active form.
struct KeyName {
  const char16_t* name;
  uint32_t code;
};

// The key names of accelerator texts, in table order (DEL stands twice).
const KeyName kKeyNames[29] = {
    {u"F1", 0x70},    {u"F2", 0x71},   {u"F3", 0x72},    {u"F4", 0x73},    {u"F5", 0x74},   {u"F6", 0x75},
    {u"F7", 0x76},    {u"F8", 0x77},   {u"F9", 0x78},    {u"F10", 0x79},   {u"F11", 0x7A},  {u"F12", 0x7B},
    {u"SHIFT", 0x10}, {u"ALT", 0x12},  {u"CTRL", 0x11},  {u"DEL", 0x2E},   {u"UP", 0x26},   {u"DOWN", 0x28},
    {u"LEFT", 0x25},  {u"RIGHT", 0x27}, {u"TAB", 0x09},  {u"ENTER", 0x0D}, {u"INS", 0x2D},  {u"HOME", 0x24},
    {u"END", 0x23},   {u"PGUP", 0x21}, {u"PGDN", 0x22},  {u"DEL", 0x2E},   {u"BACK", 0x08},
};

Window* AsWindow(Element* e) { return e && e->IsWindow() ? static_cast<Window*>(e) : nullptr; }

// Climbs from an inner window to the element it is a part of, so a flag set on a composite element
// is found from its parts. When every window on the way up is a part, w itself comes back.
Window* NearestNonPart(Window* w) {
  for (Element* e = w; e; e = e->GetParent())
    if (Window* x = AsWindow(e))
      if (!(x->GetWindowFlags() & WindowFlagPartOfParent))
        return x;
  return w;
}

bool IsFirstFieldOf(Window* w) {
  return (NearestNonPart(w)->GetWindowFlags() & WindowFlagFirstField) != 0;
}

}  // namespace

// "Ctrl+S" gives the codes 0x11, 0x53, 0, 0. Parts after the fourth are ignored. An empty part, as
// in "Ctrl+" or an empty text, has no code and refuses the whole text; out may then hold codes of
// earlier parts, so callers must heed the result.
bool Form::ParseAccelerator(const String& text, KeyCombination& out) {
  const char16_t* s = text.GetWChars();
  int32_t n = text.Length(), start = 0, index = 0;
  // The loop runs one step past the last character, so that the end of the text closes the last
  // part as a plus sign would.
  for (int32_t i = 0; i <= n && index < 4; ++i) {
    if (i < n && s[i] != u'+')
      continue;
    String part(s + start, i - start);
    start = i + 1;
    String upper = part;
    upper.MakeUpper();
    uint32_t code = 0;
    for (const KeyName& k : kKeyNames)
      if (upper == k.name) {
        code = k.code;
        break;
      }
    // Letters and digits have no table entry: their upper-case character is also their virtual key
    // code, so "s" gives 0x53.
    if (!code && upper.Length() == 1)
      code = upper.GetWChars()[0];
    if (!code) {
      String line = String(u"Unable to find accelerator for: ") + part;
      DebugStream().PrintLine(line.GetWChars());
      return false;
    }
    out.codes[index++] = code;
  }
  for (int32_t i = index; i < 4; ++i)
    out.codes[i] = 0;
  return true;
}

// The result is the number of keys in the combination, or 0 for no match, so a caller can prefer
// the longer one: with Ctrl and Shift held, S scores 3 for Ctrl+Shift+S and 2 for Ctrl+S. A
// single-key combination matches whatever else is held.
int32_t Form::MatchKeys(const KeyCombination& keys, uint32_t key) {
  int32_t n = 0;
  while (n < 4 && keys.codes[n])
    ++n;
  if (n == 0)
    return 0;
  if (n == 1)
    return keys.codes[0] == key ? 1 : 0;
  // A combination is made by the key just pressed with the others held: a
  // held key alone (Y) does not make every press with Ctrl a Ctrl+Y.
  if (std::find(keys.codes, keys.codes + n, key) == keys.codes + n)
    return 0;
  // A negative key state means that the key is down.
  for (int32_t i = 0; i < n; ++i)
    if (plat::GetKeyState(int32_t(keys.codes[i])) >= 0)
      return 0;
  return n;
}

void Form::BuildFocusOrder() {
  if (!(m_formFlags & FormFocusOrderStale))
    return;
  m_formFlags &= ~FormFocusOrderStale;
  m_focusOrder.clear();
  std::vector<Element*> stack;
  // Depth first, a parent before its children, which gives the tab order. A child that is hidden,
  // disabled or top level is left out with its whole subtree.
  auto visit = [&](auto&& self, Element* e) -> void {
    Window* w = AsWindow(e);
    if (w && w != this && w->CanTakeFocus() && !w->IsForm())
      m_focusOrder.push_back(w);
    for (int32_t i = 0; i < e->GetChildCount(); ++i) {
      Window* c = AsWindow(e->GetChild(i));
      if (!c || (c->GetElementFlags() & ElementTopLevel) || !(c->GetState() & WindowStateVisible) || !c->IsEnabled())
        continue;
      self(self, c);
    }
  };
  visit(visit, this);
}

void Form::BuildAcceleratorTable() {
  if (!(m_formFlags & FormAccelStale))
    return;
  m_formFlags &= ~FormAccelStale;
  m_elementAccels.clear();
  // Unlike the focus walk, this one also enters hidden and disabled windows; HandleKey tests
  // enabling when the key arrives.
  auto visit = [&](auto&& self, Element* e) -> void {
    if (e->IsKindOf(u"FormElement")) {
      const String& text = static_cast<FormElement*>(e)->GetAccelerator();
      KeyCombination keys;
      if (!text.IsEmpty() && ParseAccelerator(text, keys))
        m_elementAccels.push_back(ElementAccel{keys, e});
    }
    for (int32_t i = 0; i < e->GetChildCount(); ++i)
      if (e->GetChild(i)->IsWindow())
        self(self, e->GetChild(i));
  };
  visit(visit, this);
}

bool Form::HandleKey(Window* element, uint32_t key) {
  // A key may press a button or move the focus; their handlers may close and release the form.
  KeepAlive<Form> keep(this);
  BuildAcceleratorTable();
  BuildFocusOrder();
  uint32_t flags = element ? element->GetWindowFlags() : 0;
  int32_t step = 0;
  bool cancel = false, pressDefault = false;
  Element* target = nullptr;
  bool shift = plat::GetKeyState(plat::VK_SHIFT) < 0;
  switch (key) {
  case 0x0D:
    // With FormEnterIsTab set, Enter can both press the default button and move the focus; the
    // press comes first below.
    pressDefault = !(flags & WindowFlagTakesEnter);
    if ((m_formFlags & FormEnterIsTab) && !(flags & WindowFlagTakesTab))
      step = shift ? -1 : 1;
    break;
  case 0x09:
    if (!(flags & WindowFlagTakesTab))
      step = shift ? -1 : 1;
    break;
  case 0x1B:
    cancel = !(m_formFlags & FormEscapeDisabled);
    break;
  case 0x25:
  case 0x27:
    if (!(flags & WindowFlagTakesHArrows))
      step = key == 0x25 ? -1 : 1;
    break;
  case 0x26:
  case 0x28:
    if (!(flags & WindowFlagTakesVArrows))
      step = key == 0x26 ? -1 : 1;
    break;
  default:
    break;
  }
  // An element with this flag bit bypasses both accelerator tables; the focus step, cancel and
  // default press chosen above still apply.
  if (!(flags & 0x800000)) {
    if (!m_customAccels.empty()) {
      int32_t best = 0;
      const CustomAccel* winner = nullptr;
      for (const CustomAccel& c : m_customAccels) {
        // An entry whose key text was refused matches nothing.
        if (!c.valid)
          continue;
        int32_t m = MatchKeys(c.keys, key);
        // The comparison is strict, so of two equally long matches the entry added first wins.
        if (m > best) {
          best = m;
          winner = &c;
        }
      }
      if (winner) {
        Window* source = element ? NearestNonPart(element) : this;
        // The command is copied because the event's handlers may call SetCustomAccelerator, which
        // can move or erase the entry that winner points to.
        String command = winner->command;
        m_formFlags |= FormInCustomAccel;
        Var args;
        args[u"AcceleratorSource"].SetObject(source);
        args[u"Command"].SetStringW(command);
        FireEvent(String(u"CustomAccelerator"), args, false, true);
        // AbortCustomAccelerator clears the flag during the event. The key then ends here, without
        // its usual action; otherwise it goes on to the element accelerators and the actions
        // chosen above.
        if (!(m_formFlags & FormInCustomAccel))
          return true;
        m_formFlags &= ~FormInCustomAccel;
      }
    }
    for (const ElementAccel& a : m_elementAccels) {
      Window* w = AsWindow(a.element);
      // The first enabled match in tree order wins here, whatever its length; a disabled element
      // leaves the key to a later one.
      if (MatchKeys(a.keys, key) && w && w->IsEnabled()) {
        target = a.element;
        break;
      }
    }
  }
  if (!step && !cancel && !pressDefault && !target)
    return false;
  if (cancel)
    Cancel();
  if (pressDefault)
    PressDefault();
  if (Window* t = AsWindow(target))
    t->OnAccelerator();
  // A key that moved the focus is spent: its character reaches neither the
  // element it left nor the one it reached (a Tab out of a multi-line field
  // into a button would otherwise fall through into the field).
  if (step) {
    MoveFocus(step);
    MarkKeyConsumed();
  }
  return true;
}

void Form::AbortCustomAccelerator() {
  m_formFlags &= ~FormInCustomAccel;
  MarkKeyConsumed();
}

// Commands are compared without case, and each has at most one entry. An empty key text removes
// it; a refused one keeps the entry but marks it invalid, so the old keys stop working too.
void Form::SetCustomAccelerator(const String& command, const String& keyText) {
  auto it = std::find_if(m_customAccels.begin(), m_customAccels.end(),
                         [&](const CustomAccel& c) { return c.command.EqualsNoCase(command); });
  if (keyText.IsEmpty()) {
    if (it != m_customAccels.end())
      m_customAccels.erase(it);
    return;
  }
  if (it == m_customAccels.end()) {
    m_customAccels.push_back(CustomAccel{});
    it = m_customAccels.end() - 1;
  }
  it->command = command;
  it->keys = KeyCombination{};
  it->valid = ParseAccelerator(keyText, it->keys);
}

// A step of 0 gives the focus again to the element that has it. When no element in the order has
// it, the form itself takes the focus, whatever the step.
void Form::MoveFocus(int32_t step) {
  // Moving the focus fires focus events; their handlers may close and release the form.
  KeepAlive<Form> keep(this);
  BuildFocusOrder();
  int32_t n = int32_t(m_focusOrder.size());
  int32_t i = -1;
  for (int32_t k = 0; k < n; ++k)
    if (m_focusOrder[size_t(k)]->HasFocus()) {
      i = k;
      break;
    }
  if (i < 0) {
    SetFocus();
    return;
  }
  // Adding n before the second remainder wraps negative positions: with 5 elements, a step of -1
  // from 0 gives (-1 + 5) % 5 = 4.
  int32_t c = ((i + step) % n + n) % n;
  for (int32_t tries = 0; tries < n; ++tries) {
    Window* w = m_focusOrder[size_t(c)];
    if ((w->GetState() & WindowStateVisible) && w->IsEnabled()) {
      w->SetFocus();
      return;
    }
    if (step == 0)
      return;
    c = ((c + step) % n + n) % n;
  }
}

void Form::MoveFocusFirst() {
  if (IsDesignMode() || !IsVisible(false))
    return;
  BuildFocusOrder();
  if (m_focusOrder.empty()) {
    // Style 1 is the popup style; such a form without fields leaves the focus where it is.
    if (m_style != 1)
      SetFocus();
    return;
  }
  for (Window* w : m_focusOrder)
    if (IsFirstFieldOf(w)) {
      w->SetFocus();
      return;
    }
  m_focusOrder.front()->SetFocus();
}

bool Form::Cancel() {
  // Pressing the Cancel button runs its handlers, which may close and release the form.
  KeepAlive<Form> keep(this);
  BuildFocusOrder();
  // Set before any handler runs, so a Cancel button's handlers already find wasCancelled true.
  m_formFlags |= FormCancelled;
  // Only buttons in the focus order are candidates. Without an enabled Cancel button among them,
  // the form is closed directly.
  for (Window* w : m_focusOrder) {
    ButtonControl* b = w->IsKindOf(u"PushButton") ? GetButtonControl(w) : nullptr;
    if (b && b->IsCancel() && w->IsEnabled()) {
      b->Click();
      return true;
    }
  }
  return Close();
}

void Form::PressDefault() {
  BuildFocusOrder();
  for (Window* w : m_focusOrder) {
    ButtonControl* b = w->IsKindOf(u"PushButton") ? GetButtonControl(w) : nullptr;
    if (b && b->IsDefault() && w->IsEnabled()) {
      b->Click();
      return;
    }
  }
}

// With nothing focused, null is passed on, which lets OnFocusElementChanged hide the on-screen
// keyboard.
void Form::UpdateFocusElement() {
  Window* f = GetFocusedElement();
  OnFocusElementChanged(f ? GetFocusOwner(f) : nullptr);
}

// --- deferred focus adjustment ------------------------------------------------------------

namespace {

class FocusAdjust : public Object, public EventSource {
  DT_OBJECT(FocusAdjust, Object)
public:
  bool pending = false;
};

class FocusAdjustExec : public Object, public EventListener {
  DT_OBJECT(FocusAdjustExec, Object)
public:
  explicit FocusAdjustExec(FocusAdjust* source) : m_source(source) {}
  void OnEvent(EventRecord&) override {
    // Cleared before the adjustment, so that a request made by a focus handler during it is queued
    // and not dropped.
    if (m_source)
      m_source->pending = false;
    Form::ExecuteFocusAdjust();
  }
  // A plain pointer: g_adjust keeps the source alive, and ReleaseFocusAdjust drops this listener
  // first.
  FocusAdjust* m_source;
};

Ref<FocusAdjust> g_adjust;
Ref<FocusAdjustExec> g_adjustExec;

}  // namespace

void Form::RequestFocusAdjust() {
  if (IsQuitPosted() || !EventsRunning())
    return;
  if (!g_adjust) {
    g_adjust = Ref<FocusAdjust>(DT_NEW FocusAdjust());
    g_adjustExec = Ref<FocusAdjustExec>(DT_NEW FocusAdjustExec(g_adjust.Get()));
    g_adjust->AddListener(g_adjustExec.Get(), u"", false);
  }
  if (g_adjust->pending)
    return;
  // Set before firing, since OnEvent is what clears it; set afterwards, it could stay true and
  // block later requests.
  g_adjust->pending = true;
  g_adjust->FireEvent(String(u"AdjustFocus"), Var(), 0, false);
}

void Form::ExecuteFocusAdjust() {
  for (int32_t i = 0; i < GetOpenFormCount(); ++i) {
    // The reference keeps the form alive while focus handlers run between the two calls.
    Ref<CommonForm> f = GetOpenForm(i);
    if (f && f->IsActiveWindow()) {
      f->MoveFocus(0);
      f->UpdateFocusElement();
      return;
    }
  }
}

void ReleaseFocusAdjust();
void ReleaseFocusAdjust() {
  if (g_adjust && g_adjustExec)
    g_adjust->RemoveListener(g_adjustExec.Get(), u"");
  g_adjustExec = nullptr;
  g_adjust = nullptr;
}
