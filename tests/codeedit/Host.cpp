/*
 * Gives the editor tests a parent window that turns each WM_NOTIFY into a Note in one shared list,
 * and the fixture code that builds the window and the control in it. SetUp registers the window
 * classes and empties the list; Make then creates both windows. Text and Range read the document
 * back through messages to the control, so they need Make first.
 */
#include "Host.h"

using namespace plat;

namespace cetest {

std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}

std::vector<Note> NotesOf(uint32_t code) {
  std::vector<Note> out;
  for (const Note& n : Notes())
    if (n.code == code) out.push_back(n);
  return out;
}

namespace {

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const SCNotification*>(l);
    Note note;
    note.code = n->nmhdr.code;
    note.position = n->position;
    note.ch = n->ch;
    note.modificationType = n->modificationType;
    // Copied by length into the Note, which stays valid after the notification returns.
    if (n->text) note.text.assign(n->text, static_cast<size_t>(n->length));
    note.linesAdded = n->linesAdded;
    note.margin = n->margin;
    Notes().push_back(note);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace

void CodeEditTest::SetUp() {
  uitest::UiTest::SetUp();
  PrepareHost();
}

void CodeEditTest::PrepareHost() {
  ASSERT_TRUE(RegisterCodeEditClass());
  WNDCLASS c;
  c.lpfnWndProc = HostProc;
  c.background = Rgb(255, 255, 255);
  c.lpszClassName = "CodeEditHost";
  RegisterClass(c);  // false after the first time
  Notes().clear();
}

void CodeEditTest::Make(int width, int height, uint32_t style) {
  host = CreateWindowEx(0, "CodeEditHost", u"host", WS_POPUP | WS_VISIBLE, 100, 100, width, height, nullptr, 0,
                        nullptr);
  ASSERT_NE(host, nullptr);
  ed = CreateWindowEx(0, CodeEditClassName, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width - 20, height - 20, host,
                      7, nullptr);
  ASSERT_NE(ed, nullptr);
  SetFocus(ed);
  uitest::Pump();
  // Drops whatever creation and focus reported, so a test sees only what it causes itself.
  Notes().clear();
}

std::string CodeEditTest::Text() {
  // One byte more than the text, for the terminator that pop_back then removes.
  std::string out(static_cast<size_t>(Send(SCI_GETLENGTH)) + 1, '\0');
  Send(SCI_GETTEXT, out.size(), reinterpret_cast<LPARAM>(out.data()));
  out.pop_back();
  return out;
}

std::string CodeEditTest::Range(intptr_t from, intptr_t to) {
  // A negative end means the document's end: from 3 to -1 in 10 bytes reserves 7 and a terminator.
  std::string out(static_cast<size_t>(std::max<intptr_t>(0, (to < 0 ? Send(SCI_GETLENGTH) : to) - from)) + 1, '\0');
  SciTextRange r;
  r.chrg.cpMin = from;
  r.chrg.cpMax = to;
  r.lpstrText = out.data();
  LRESULT n = Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&r));
  // The control's count, not the estimate above, decides the final length.
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace cetest
