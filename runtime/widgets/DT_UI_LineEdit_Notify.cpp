// The line editor's answers to its control's notifications, its two timers
// (the code hint and the restyle) and the changes of its node (see
// DT_UI_LineEdit_Win32.h).
#include "widgets/DT_UI_LineEdit_Win32.h"

#include "core/DT_KeepAlive.h"
#include "host/DT_Timer.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"

#include "platform/codeedit/CodeEditMessages.h"

using namespace plat;

namespace {

// The code hint comes 250 ms after the last typed character, the restyle
// 500 ms after the last caret movement; the timers tell themselves apart by
// their values.
constexpr int32_t kCodeHintDelay = 250;
constexpr int32_t kRestyleDelay = 500;
// Handed to AddTimer and returned as the argument of the "Timer" event, where OnListenerEvent
// compares it; the two values must stay different.
constexpr int32_t kCodeHintTimerValue = 1;
constexpr int32_t kRestyleTimerValue = 2;

}  // namespace

// --- notifications and timers ----------------------------------------------------------------

void LineEdit::FireNewline() {
  // The Newline handlers may remove the editor.
  KeepAlive<LineEdit> keep(this);
  EventSource::FireEvent(String(u"Newline"), Var(), 0);
}

// Runs while the control is still inside the operation it reports. ScintillaHostWindow::OnNotify
// holds a reference to the editor meanwhile, so handlers of the events fired here can drop theirs.
void LineEdit::OnControlNotify(const void* notification) {
  const auto* n = static_cast<const SCNotification*>(notification);
  switch (n->nmhdr.code) {
  case SCN_CHARADDED:
    OnCharAdded(n->ch);
    break;
  case SCN_UPDATEUI:
    FireEvent(String(u"CursorMoved"), Var(), false, false);
    // Each update pushes the restyle back: updates at 0 ms and 300 ms give a single restyle at
    // about 800 ms.
    RestartTimer(m_restyleTimer, kRestyleDelay, kRestyleTimerValue);
    break;
  case SCN_MODIFIED:
    // m_numberDigits is above 0 only while margin 0 is fitted to the line count; a width set by
    // number leaves it 0 and is not touched here.
    if (n->linesAdded != 0 && m_numberDigits > 0)
      FitNumberMargin();
    // Styling also raises SCN_MODIFIED, hence the test for inserted or deleted text. The loading
    // flag keeps LoadText from marking the form dirty.
    if ((n->modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) &&
        (n->modificationType & SC_PERFORMED_USER) && !(m_editorFlags & LineEditLoading)) {
      SetDirty(true);
      FireEvent(String(u"DocumentModified"), Var(), false, false);
    }
    break;
  case SCN_MARGINCLICK:
    OnMarginClick(n->position, n->margin);
    break;
  default:
    break;
  }
}

void LineEdit::OnCharAdded(int32_t ch) {
  // In CR+LF mode the line feed is the last character of the break, so waiting for it indents
  // once, after the whole break is in the text.
  const int32_t eol = int32_t(Send(SCI_GETEOLMODE)) == SC_EOL_CR ? '\r' : '\n';
  if (m_autoIndent == 1 && ch == eol) {
    const intptr_t caret = Send(SCI_GETCURRENTPOS);
    const intptr_t line = Send(SCI_LINEFROMPOSITION, uintptr_t(caret));
    intptr_t indent = 0;
    bool tabs = false;
    for (intptr_t above = line - 1; above >= 0; --above) {
      const intptr_t start = Send(SCI_POSITIONFROMLINE, uintptr_t(above));
      if (Send(SCI_GETLINEENDPOSITION, uintptr_t(above)) > start) {
        indent = Send(SCI_GETLINEINDENTATION, uintptr_t(above));
        // Indented as the line above is: with tabs only when it uses them.
        const intptr_t end = Send(SCI_GETLINEINDENTPOSITION, uintptr_t(above));
        for (intptr_t p = start; p < end && !tabs; ++p)
          tabs = Send(SCI_GETCHARAT, uintptr_t(p)) == '\t';
        break;
      }
    }
    if (indent > 0) {
      // The selection keeps its place in the text around the indentation.
      const intptr_t oldEnd = Send(SCI_GETLINEINDENTPOSITION, uintptr_t(line));
      intptr_t anchor = Send(SCI_GETANCHOR), current = caret;
      const intptr_t usedTabs = Send(SCI_GETUSETABS);
      // SCI_SETLINEINDENTATION writes tabs or spaces according to this setting, so it is switched
      // for the one call and then restored. At tab width 4, an indentation of 8 becomes two tabs
      // or eight spaces.
      Send(SCI_SETUSETABS, tabs ? 1 : 0);
      Send(SCI_SETLINEINDENTATION, uintptr_t(line), indent);
      Send(SCI_SETUSETABS, uintptr_t(usedTabs));
      const intptr_t newEnd = Send(SCI_GETLINEINDENTPOSITION, uintptr_t(line));
      // Maps a position from before the change to after it. With oldEnd 100 and newEnd 108, a
      // caret at 100 moves to 108 and an anchor at 40 stays. If the indentation shrinks from 104
      // to 102, a position of 103 lands on 102.
      auto follow = [&](intptr_t p) {
        if (p >= oldEnd)
          return p + (newEnd - oldEnd);
        if (newEnd < oldEnd && p > newEnd)
          return newEnd;
        return p;
      };
      Send(SCI_SETSEL, uintptr_t(follow(anchor)), follow(current));
    }
  }
  RestartTimer(m_codeHintTimer, kCodeHintDelay, kCodeHintTimerValue);
}

void LineEdit::OnMarginClick(intptr_t position, int32_t margin) {
  const intptr_t line = Send(SCI_LINEFROMPOSITION, uintptr_t(position));
  if (margin == 2 && (m_editorFlags & LineEditFolding)) {
    const intptr_t caretLine = Send(SCI_LINEFROMPOSITION, uintptr_t(Send(SCI_GETCURRENTPOS)));
    if (caretLine > line && caretLine <= Send(SCI_GETLASTCHILD, uintptr_t(line), -1))
      Send(SCI_GOTOLINE, uintptr_t(line));
    Send(SCI_TOGGLEFOLD, uintptr_t(line));
    return;
  }
  Var args;
  args[u"Line"].SetInt32(int32_t(line));
  args[u"Margin"].SetInt32(margin);
  FireEvent(String(u"MarginClicked"), args, false, false);
}

void LineEdit::RestartTimer(int32_t& timer, int32_t delay, int32_t value) {
  // A timer still in the queue only gets its interval set anew; otherwise a new one is added and
  // its id stored through the reference.
  if (timer >= 0 && GetTimerQueue() && GetTimerQueue()->IsUsed(timer)) {
    SetTimerInterval(timer, delay);
    return;
  }
  timer = AddTimer(delay, 0, this, value);
}

void LineEdit::RemoveTimers() {
  for (int32_t* timer : {&m_codeHintTimer, &m_restyleTimer}) {
    // Without a timer queue there is nothing to remove from, and only the ids are reset to -1, the
    // mark for no timer.
    if (*timer >= 0 && GetTimerQueue())
      RemoveTimer(*timer);
    *timer = -1;
  }
}

void LineEdit::RunCodeHint() {
  if (!GetControlWindow())
    return;
  const intptr_t caret = Send(SCI_GETCURRENTPOS);
  // No hint at the start of a line. This also covers position 0, so caret - 1 below is a valid
  // position.
  if (caret == Send(SCI_POSITIONFROMLINE, uintptr_t(Send(SCI_LINEFROMPOSITION, uintptr_t(caret)))))
    return;
  if (m_lexer == SCLEX_ESCRIPT) {
    const intptr_t style = Send(SCI_GETSTYLEAT, uintptr_t(caret - 1));
    // These are the numbers of Comment, CommentLine, CommentDoc, String and Error in
    // kJavaScriptStyles; a change of that table must be carried over here.
    if (style == 1 || style == 2 || style == 3 || style == 6 || style == 12)
      return;
  }
  Var context;
  if (GetCodeHintContext(context, false))
    FireEvent(String(u"CodeHint"), context, false, false);
}

void LineEdit::OnListenerEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Timer")) {
    // The code hint's events run handlers that may remove the editor.
    KeepAlive<LineEdit> keep(this);
    if (record.GetArgs().GetInt32() == kCodeHintTimerValue) {
      // The timer is removed and its id cleared before the hint runs, so a handler or the next
      // typed character can start a fresh one.
      if (m_codeHintTimer >= 0)
        RemoveTimer(m_codeHintTimer);
      m_codeHintTimer = -1;
      GetLineText(-1);
      RunCodeHint();
    } else {
      if (m_restyleTimer >= 0)
        RemoveTimer(m_restyleTimer);
      m_restyleTimer = -1;
      Restyle();
    }
    return;
  }
  if (!name.EqualsNoCase(u"NodeModification"))
    return;
  Var args = record.GetArgs();
  Ref<VarArray> changes = args.AsArray();
  if (!changes)
    return;
  // One event may carry several changes; they are applied in order, and elements that are not
  // attribute changes are passed over.
  for (int32_t i = 0; i < changes->GetValueCount(); ++i) {
    Var& change = changes->GetElement(i).value;
    if (!change.IsArray() || !change[u"Type"].GetStringW().EqualsNoCase(u"AttrChange"))
      continue;
    const String attr = change[u"Attr"].GetStringW();
    Var value = change[u"Val"];
    if (attr.EqualsNoCase(u"language"))
      SetLanguage(value.GetStringW());
    else if (attr.EqualsNoCase(u"marginwidths"))
      ApplyMarginWidths(value.GetStringW(), false);
    else if (attr.EqualsNoCase(u"marginclick"))
      ApplyMarginClick(value.GetStringW());
    else if (attr.EqualsNoCase(u"linewrap"))
      SetWrap(value.GetBool());
  }
}

void LineEdit::SubscribeNode(bool on) {
  // Keeps the listener registered at most once, and makes the destructor's call harmless when
  // nothing was subscribed. Without a node or attributes m_listening stays as it was.
  if (on == m_listening)
    return;
  Ref<NodeId> node = GetNode();
  Ref<AttributeSet> n = node ? node->GetAttributes() : nullptr;
  if (!n)
    return;
  if (on)
    n->Events().AddListener(this, u"NodeModification", true);
  else
    n->Events().RemoveListener(this, u"NodeModification");
  m_listening = on;
}
