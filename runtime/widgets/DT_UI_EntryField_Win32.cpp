// The entry field's model: creating and rebuilding the EDIT window, the
// value, the EDIT's notifications, its keys and characters (the number
// filter), focus and the handler's placement.
#include "widgets/DT_UI_EntryField_Win32.h"

#include <algorithm>

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "ui/DT_UI_MulDiv.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Styles.h"
#include "platform/ui/Window.h"
#include "values/DT_VarDisplay.h"

namespace {

constexpr uint32_t kMultiLineStyles = plat::ES_MULTILINE | plat::ES_AUTOVSCROLL | plat::ES_WANTRETURN | plat::WS_VSCROLL;

}  // namespace

// --- EntryFieldHandler ------------------------------------------------------------------------

void EntryFieldHandler::OnLayoutMoved() {
  // The owner is null once the field has been destroyed, since its destructor calls Forget on a
  // handler that others may still hold.
  if (!m_owner)
    return;
  plat::Rect client;
  m_owner->GetClientRect(client);
  // Insets the EDIT by 2 pixels so the field's own frame stays visible: a client of 100 by 20
  // gives 2, 2, 98, 18. The max keeps a tiny field's rectangle from reversing; a width of 3 gives
  // an empty one.
  SetRect(plat::Rect{2, 2, std::max(2, client.right - 2), std::max(2, client.bottom - 2)});
}

void EntryFieldHandler::GetOuterRect(plat::Rect& out) {
  GetRect(out);
  // Undoes the inset of OnLayoutMoved: 2, 2, 98, 18 becomes 0, 0, 100, 20.
  out = plat::Rect{out.left - 2, out.top - 2, out.right + 2, out.bottom + 2};
}

void EntryFieldHandler::OnCommand(uint32_t code) {
  // The handler takes over the new text before the owner is told, so the owner's Modified
  // listeners don't find the old one there.
  if (code == plat::EN_CHANGE)
    ReadWindowText();
  if (m_owner)
    m_owner->OnCommand(code);
}

void EntryFieldHandler::OnFocusChanged(bool gained, Element* other) {
  if (!m_owner)
    return;
  // The reference keeps the field alive through its own focus handling, as the lines after it
  // still use the field.
  Ref<EntryField> owner(m_owner);
  owner->OnFocusChanged(gained, other);
  owner->Invalidate();
  if (gained && (owner->GetEntryFlags() & EntrySelectAllOnFocus))
    owner->SelectAll();
}

bool EntryFieldHandler::OnKeyDown(uint32_t key, uint32_t keyData) {
  // Typing into a field that was scrolled out of sight brings it back into view.
  if (Window* focused = GetFocusedElement())
    focused->ScrollIntoView();
  return m_owner && m_owner->OnKeyDown(key, keyData);
}

bool EntryFieldHandler::OnChar(uint32_t ch, uint32_t keyData) { return m_owner && m_owner->OnChar(ch, keyData); }

// The field draws the hot frame, so the pointer entering the EDIT has to repaint the owner.
void EntryFieldHandler::MouseEnter(const MouseInput&) {
  if (m_owner)
    m_owner->Invalidate();
}

void EntryFieldHandler::MouseLeave(const MouseInput&) {
  if (m_owner)
    m_owner->Invalidate();
}

// --- EntryField ---------------------------------------------------------------------------

EntryField::~EntryField() {
  if (m_handler)
    m_handler->Forget();
}

void EntryField::Create() {
  uint32_t flags = WindowFlagRepaintOnSize | WindowFlagRepaintOnMove | WindowFlagRepaintOnEnable |
                   WindowFlagLayoutOnFont | WindowFlagHoverRepaint;
  const uint32_t compatibility = GetCompatibilityFlags();
  if (compatibility & 0x1)
    flags |= WindowFlagTakesHArrows;
  // Only a multi-line field has lines for the vertical arrows to move between.
  if ((compatibility & 0x2) && (m_editStyle & plat::ES_MULTILINE))
    flags |= WindowFlagTakesVArrows;
  SetWindowFlags(flags, 0);
  SetCursorKind(plat::CursorIBeam, false);
  Widget<FormDataElementSIP>::Create();
  m_handler = Ref<EntryFieldHandler>(DT_NEW EntryFieldHandler(this));
  m_handler->SetElementFlags(ElementUnbound, 0);
  m_handler->SetName(GetName() + String(u"Handler"));
  BuildEdit();
  ChildInsert(m_handler.Get(), nullptr, false);
}

// Makes the EDIT window, first from Create and again from SetEditStyle, because styles such as
// ES_MULTILINE can't be changed on an existing EDIT. A new window knows nothing of the old one, so
// limit, tab stops, font, password character, enabled state and text are all applied again.
void EntryField::BuildEdit() {
  // Clears older errors so that the check after CreateWindow speaks only of this window.
  Status::ClearError();
  String text = m_caption;
  if (m_handler->GetNativeWindow()) {
    // The user may have typed since m_caption was stored, so a rebuild carries over the live text.
    // It must be read before the old window is destroyed.
    text = GetText();
    m_handler->DestroyNative();
  }
  const bool readOnly = (m_editStyle & plat::ES_READONLY) != 0;
  // The full mask replaces all the handler's window flags, so a switch to read-only also takes the
  // tab stop away.
  m_handler->SetWindowFlags(WindowFlagPartOfParent | WindowFlagFixedFont | (readOnly ? 0 : WindowFlagTabStop),
                            0xFFFFFFFFu);
  uint32_t style = m_editStyle;
  if (m_windowFlags & WindowFlagTakesEnter)
    style |= plat::ES_WANTRETURN;
  m_handler->CreateWindow("EDIT", nullptr, style, 0, nullptr);
  plat::HWND edit = m_handler->GetNativeWindow();
  if (!Status::IsOK() || !edit)
    return;
  plat::SendMessage(edit, plat::EM_LIMITTEXT, plat::WPARAM(m_maxLength), 0);
  if (m_editStyle & plat::ES_MULTILINE) {
    // Measured in dialog units, a quarter of the average character width each: 16 puts a tab stop
    // about every 4 characters.
    const int32_t stop = 16;
    plat::SendMessage(edit, plat::EM_SETTABSTOPS, 1, reinterpret_cast<plat::LPARAM>(&stop));
  }
  OnFontChanged();
  m_handler->SetElementFlags(ElementCustomAdjust, 0);
  plat::SendMessage(edit, plat::EM_SETPASSWORDCHAR, (m_entryFlags & EntryPassword) ? u'*' : 0, 0);
  if (!IsEnabled())
    m_handler->SetEnabled(false);
  // While this flag is set OnCommand ignores the EDIT's notifications, so filling the new window
  // doesn't count as an edit by the user.
  m_entryFlags |= EntrySettingText;
  plat::SetWindowTextN(edit, std::u16string_view(text.GetWChars(), size_t(text.Length())));
  // Read explicitly because a multi-line EDIT sends no EN_CHANGE when its whole text is set.
  m_handler->ReadWindowText();
  m_entryFlags &= ~EntrySettingText;
  RequestLayout();
}

void EntryField::SetEditStyle(uint32_t set, uint32_t mask) {
  // Only bits inside the mask change: a right-aligned read-only field given ES_CENTER under the
  // alignment mask becomes centred and stays read-only.
  const uint32_t style = (m_editStyle & ~mask) | (set & mask);
  // Skipping an equal style avoids a rebuild, which would lose the caret, the selection and the
  // undo state.
  if (style == m_editStyle)
    return;
  m_editStyle = style;
  if ((m_flags & ElementCreated) && m_handler)
    BuildEdit();
}

void EntryField::SetPassword(bool on) {
  if (on == ((m_entryFlags & EntryPassword) != 0))
    return;
  SetEntryFlags(on ? EntryPassword : 0, on ? 0 : EntryPassword);
  if (plat::HWND edit = GetEditWindow()) {
    plat::SendMessage(edit, plat::EM_SETPASSWORDCHAR, on ? u'*' : 0, 0);
    // The new password character shows only once the text is drawn again.
    plat::InvalidateRect(edit, nullptr, true);
  }
}

void EntryField::SetMaxLength(int32_t length) {
  // Stored for later rebuilds as well as sent to the live EDIT. A lower limit restricts further
  // typing; it doesn't shorten text already there.
  m_maxLength = length;
  LimitText(length);
}

void EntryField::SelectAll() {
  // 0 to -1 is the EDIT control's way of saying the whole text.
  if (plat::HWND edit = GetEditWindow())
    plat::SendMessage(edit, plat::EM_SETSEL, 0, plat::LPARAM(-1));
}

void EntryField::LimitText(int32_t count) {
  if (plat::HWND edit = GetEditWindow())
    plat::SendMessage(edit, plat::EM_LIMITTEXT, plat::WPARAM(count), 0);
}

void EntryField::ReplaceSelection(const String& text) {
  // The 1 makes the replacement undoable by the user.
  if (plat::HWND edit = GetEditWindow())
    plat::SendMessage(edit, plat::EM_REPLACESEL, 1, reinterpret_cast<plat::LPARAM>(text.GetWChars()));
}

// Once the EDIT exists it holds the true text; m_caption is only the last value set by code and
// isn't updated by typing.
String EntryField::GetText() {
  if (plat::HWND edit = GetEditWindow()) {
    const std::u16string text = plat::GetWindowText(edit);
    return String::FromUnits(text.data(), int(text.size()));
  }
  return m_caption;
}

void EntryField::GetValue(Var& out) { out.SetStringW((m_flags & ElementCreated) ? GetText() : m_caption); }

void EntryField::SetValue(const Var& in) {
  m_caption = VarDisplayText(in);
  // Before creation the stored caption is enough, as BuildEdit picks it up.
  if (!(m_flags & ElementCreated) || !m_handler)
    return;
  // Setting the text fires the field's change events; their handlers may remove it.
  KeepAlive<EntryField> keep(this);
  m_entryFlags |= EntrySettingText;
  m_handler->SetCaption(m_caption);
  // Writes to the window directly if setting the caption left it with a different text.
  if (GetEditWindow() && GetText() != m_caption)
    plat::SetWindowTextN(GetEditWindow(), std::u16string_view(m_caption.GetWChars(), size_t(m_caption.Length())));
  // Setting the text drops the selection, so a focused select-all field gets it back.
  if (m_handler->HasFocus() && (m_entryFlags & EntrySelectAllOnFocus))
    SelectAll();
  m_entryFlags &= ~EntrySettingText;
}

void EntryField::OnCommand(uint32_t code) {
  if (m_entryFlags & EntrySettingText)
    return;
  if (code == plat::EN_CHANGE) {
    FireEvent(String(u"Modified"), Var(), false, false);
    // The EDIT sends EN_UPDATE before EN_CHANGE, so for an ordinary edit the field is already
    // dirty when Modified fires.
    SetDirty(true);
  } else if (code == plat::EN_UPDATE) {
    SetDirty(true);
  }
}

namespace {

// What the number filter lets a numbers-only field take: digits and '.'.
bool IsNumberText(const std::u16string& text) {
  // Checks characters, not the form of a number: an empty text and "1.2.3" pass, while "-5", "1,5"
  // and a text with a line break do not.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
}

// A paste into a numbers-only field goes through when the clipboard holds
// text the number filter would have let the user type.
bool ClipboardHoldsNumber() {
  std::u16string text;
  // A clipboard without text counts as no number, so the paste is refused.
  return plat::GetClipboardText(&text) && IsNumberText(text);
}

}  // namespace

bool EntryField::OnKeyDown(uint32_t key, uint32_t keyData) {
  // A negative key state means that the key is down.
  if (key == 'A' && plat::GetKeyState(plat::VK_CONTROL) < 0) {
    SelectAll();
    return true;
  }
  // Shift+Insert pastes without a character: the same rule as Ctrl+V. The
  // refused key is spent, so that the EDIT control never sees it.
  if (key == plat::VK_INSERT && (m_entryFlags & EntryNumberOnly) && plat::GetKeyState(plat::VK_SHIFT) < 0 &&
      plat::GetKeyState(plat::VK_CONTROL) >= 0 && !ClipboardHoldsNumber()) {
    MarkKeyConsumed();
    return true;
  }
  // Accept and Cancel don't use up the key: the base class still handles it afterwards. Enter
  // fires Accept in a multi-line field too.
  if (key == plat::VK_RETURN)
    FireEvent(String(u"Accept"), Var(), false, false);
  else if (key == plat::VK_ESCAPE)
    FireEvent(String(u"Cancel"), Var(), false, false);
  return Widget<FormDataElementSIP>::OnKeyDown(key, keyData);
}

// The number filter refuses everything but digits, '.' and backspace: the
// EDIT never sees it, and no "Char" fires. The editing keys' characters
// (Ctrl+C copy, Ctrl+X cut, Ctrl+Z undo) pass, and Ctrl+V when what it
// pastes is a number.
bool EntryField::OnChar(uint32_t ch, uint32_t keyData) {
  // The base class sees the character first. If it handles it, the number filter is skipped and
  // "Char" still fires.
  const bool handled = Widget<FormDataElementSIP>::OnChar(ch, keyData);
  // The clipboard is read only for Ctrl+V: with "12.5" on it the paste goes through, with "12a" it
  // is refused.
  const bool editingKey = ch == 0x03 || ch == 0x18 || ch == 0x1A || (ch == 0x16 && ClipboardHoldsNumber());
  if (!handled && (m_entryFlags & EntryNumberOnly) && !((ch >= '0' && ch <= '9') || ch == '.' || ch == 8) &&
      !editingKey)
    return true;
  Var args;
  const char16_t text[2] = {char16_t(ch), 0};
  args[u"ch"].SetStringW(String(text));
  args[u"KeyFlags"].SetInt32(int32_t(keyData));
  FireEvent(String(u"Char"), args, false, false);
  return handled;
}

// Also called by BuildEdit, since a new EDIT starts with the system font. The 1 asks the control
// to redraw at once.
void EntryField::OnFontChanged() {
  plat::HWND edit = GetEditWindow();
  if (!edit)
    return;
  Ref<Font> font = GetFont();
  if (!font)
    return;
  const plat::Font handed = font->GetPlatformFont();
  plat::SendMessage(edit, plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(&handed), 1);
}

void EntryField::OnEnabledChanged() {
  if ((m_flags & ElementCreated) && m_handler)
    m_handler->SetEnabled(IsEnabled());
}

bool EntryField::GetNaturalWidth(double& out, double) {
  Ref<Font> font = GetFont();
  // Room for 15 average characters plus the 2-pixel inset on both sides: at 6 pixels a character,
  // 94.
  out = 15.0 * (font ? font->GetTextMetrics().aveCharWidth : 0) + 4;
  return true;
}

bool EntryField::GetNaturalHeight(double& out, double) {
  Ref<Font> font = GetFont();
  const int32_t h = font ? font->GetTextMetrics().height : 0;
  // A seventh of the line height is added as air: a line of 14 gives 14 + 2 + 2 = 18, of which the
  // insets leave 14 for the EDIT.
  out = h + MulDiv(h, 1, 7) + 2;
  return true;
}

// Keeps the caret visible when a scrolling parent shows the field.
void EntryField::GetScrollTargetRect(plat::Rect& out) {
  plat::Rect client;
  GetClientRect(client);
  // The whole client area is the answer when there is no EDIT or no font to measure by.
  out = client;
  plat::HWND edit = GetEditWindow();
  Ref<Font> font = GetFont();
  if (!edit || !font)
    return;
  uint32_t start = 0, end = 0;
  plat::SendMessage(edit, plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&start), reinterpret_cast<plat::LPARAM>(&end));
  int32_t x = 0, y = 0;
  if (end > 0) {
    // Asks for the character before the end of the selection, because the EDIT has no position for
    // an index past the last character. With end at 0 the top left corner is used.
    const plat::LRESULT pos = plat::SendMessage(edit, plat::EM_POSFROMCHAR, plat::WPARAM(end - 1), 0);
    // The halves are signed: text scrolled out to the left has a negative x, and -5 would
    // otherwise read as 65531.
    x = int16_t(plat::LoWord(plat::WPARAM(pos)));
    y = int16_t(plat::HiWord(plat::WPARAM(pos)));
  }
  const int32_t W = font->GetPlatformFont().MaxCharWidth(), H = font->GetTextMetrics().height;
  // Leaves one character width before that position and two after it, so the caret behind the
  // character is included: x 50 with W 10 gives 40 to 70, cut off at the client's edges.
  out = plat::Rect{std::max(client.left, x - W), std::max(client.top, y), std::min(client.right, x + 2 * W),
                   std::min(client.bottom, y + H)};
}
