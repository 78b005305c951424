// The window mode and restored bounds a form keeps in the settings from one
// run to the next.
#include "ui/DT_UI_Form.h"

#include "db/DT_DB_Settings.h"

#include "platform/ui/Window.h"

namespace {

Var TextVar(const String& text) {
  Var v;
  v.SetStringW(text);
  return v;
}

}  // namespace

void Form::SaveState() {
  if (IsDesignMode())
    return;
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  Unit units[4] = {X(), Y(), Width(), Height()};
  plat::WINDOWPLACEMENT wp;
  if (m_hwnd)
    plat::GetWindowPlacement(m_hwnd, &wp);
  else
    wp.showCmd = plat::SW_SHOWNORMAL;
  if (wp.showCmd == plat::SW_SHOWNORMAL) {
    Settings::Save(node.Get(), String(u"_winmode"), TextVar(String(u"normal")));
  } else if (wp.showCmd == plat::SW_SHOWMAXIMIZED || wp.showCmd == plat::SW_SHOWMINIMIZED) {
    Settings::Save(node.Get(), String(u"_winmode"),
                   TextVar(String(wp.showCmd == plat::SW_SHOWMAXIMIZED ? u"maximized" : u"minimized")));
    plat::Rect c;
    GetClientRect(c);
    plat::Rect r = c;
    AdjustWindowRect(r);
    const plat::RECT& n = wp.rcNormalPosition;
    units[0] = Unit::FromPixels(n.left - r.left);
    units[1] = Unit::FromPixels(n.top - r.top);
    units[2] = Unit::FromPixels(n.Width() - (r.Width() - c.Width()));
    units[3] = Unit::FromPixels(n.Height() - (r.Height() - c.Height()));
  }
  static const char16_t* keys[4] = {u"l", u"t", u"w", u"h"};
  for (int i = 0; i < 4; ++i) {
    if (units[i].IsSet())
      Settings::Save(node.Get(), String(keys[i]), TextVar(units[i].Format(true)));
    else
      Settings::Delete(node.Get(), String(keys[i]));
  }
}

// Reads a stored window mode: only the three mode names mean anything; any
// other stored text (a damaged or foreign value) leaves the form as it is.
int32_t ReadWindowMode(const String& text) {
  if (text.EqualsNoCase(u"maximized"))
    return 1;
  if (text.EqualsNoCase(u"minimized"))
    return 0;
  return 2;
}

void Form::LoadState() {
  if (IsDesignMode())
    return;
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  int32_t mode = ReadWindowMode(Settings::Load(node.Get(), String(u"_winmode"), Var()).GetStringW());
  if (mode == 1)
    m_formFlags |= FormOpenMaximized;
  else if (mode == 0)
    m_formFlags |= FormOpenMinimized;
  static const char16_t* keys[4] = {u"l", u"t", u"w", u"h"};
  Unit* units[4] = {&X(), &Y(), &Width(), &Height()};
  for (int i = 0; i < 4; ++i) {
    Var v = Settings::Load(node.Get(), String(keys[i]), Var());
    if (!VarIsUninit(v) && !VarIsNull(v))
      units[i]->Parse(v.GetStringW());
  }
}
