// The line editor's model: the control's window, creation of the control,
// languages and their style tables, painting, and text loading (see
// DT_UI_LineEdit_Win32.h).
#include "widgets/DT_UI_LineEdit_Win32.h"

#include <algorithm>
#include <string>

#include "core/DT_OptionWords.h"
#include "core/DT_Status.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Utility.h"

#include "platform/codeedit/CodeEditMessages.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

// Wraps a Scintilla control in a form element and keeps the two in step. The element holds what
// must exist without a window, such as text, lexer and flags; Create makes the control and pushes
// that state into it, and later setters update both. Everything for the control goes through Send,
// which does nothing while there is no window, so setters may run before creation. Notifications
// and keys travel the other way, from the host window to its owner. The static tables supply each
// language's lexer, keywords and styles.
constexpr const char* kStyleFace = "Lucida Console";
constexpr int32_t kStyleSize = 10;

// One named style of a lexer. The number is the style the lexer assigns to text; the name is what
// StyleLine looks up. Colours have blue in the high byte, so 0xFF0000 is blue and 0x0000FF would
// be red.
struct StyleRow {
  const char16_t* name;
  int32_t number;
  ColorRef fore;
  ColorRef back;
};

// RunCodeHint tests some of these style numbers directly to keep hints out of comments and
// strings.
constexpr StyleRow kJavaScriptStyles[] = {
    {u"Default", 0, 0x000000, 0xFFFFFF},           {u"Comment", 1, 0x808080, 0xFFFFFF},
    {u"CommentLine", 2, 0x808080, 0xFFFFFF},       {u"CommentDoc", 3, 0x808080, 0xFFFFFF},
    {u"Number", 4, 0x000000, 0xFFFFFF},            {u"LibraryKeyword", 5, 0xFF0000, 0xFFFFFF},
    {u"String", 6, 0x000000, 0xFFFFFF},            {u"Operator", 7, 0x000000, 0xFFFFFF},
    {u"Identifier", 8, 0x000000, 0xFFFFFF},        {u"Brace", 9, 0x000000, 0xFFFFFF},
    {u"ApplicationKeyword", 10, 0x800000, 0xFFFFFF}, {u"LanguageKeyword", 11, 0x008000, 0xFFFFFF},
    {u"Error", 12, 0x000000, 0x000040},
};
constexpr StyleRow kSqlStyles[] = {
    {u"Identifier", 11, 0x000000, 0xFFFFFF}, {u"Number", 4, 0x008000, 0xFFFFFF},
    {u"Word", 5, 0xFF0000, 0xFFFFFF},        {u"Comment", 1, 0x808080, 0xFFFFFF},
    {u"CommentLine", 2, 0x808080, 0xFFFFFF}, {u"String", 6, 0x008000, 0xFFFFFF},
};
constexpr StyleRow kXmlStyles[] = {
    {u"Comment", 9, 0x008000, 0xFFFFFF}, {u"Entity", 10, 0x000000, 0xFFFFFF},
    {u"Start", 12, 0xFF0000, 0xFFFFFF},  {u"End", 13, 0xFF0000, 0xFFFFFF},
};

// Ties a script-visible name to its lexer, keywords and style rows. The pointers refer to static
// data, so a Language pointer stays valid for the whole run.
struct Language {
  const char16_t* name;
  int32_t lexer;
  const char* keywords;  // keyword set 0, or null
  const StyleRow* styles;
  size_t styleCount;
};

// A language added here becomes available to SetLanguage, ApplyLanguage and StyleLine without
// further code. Lexers must be unique, since LanguageByLexer takes the first match.
const Language kLanguages[] = {
    {u"javascript", SCLEX_ESCRIPT,
     "abstract boolean break byte case catch char class const continue debugger default delete do double else enum "
     "export extends false final finally float for function goto if implements import in instanceof int interface "
     "long native new null package private protected public return short static super switch synchronized this "
     "throw throws transient true try typeof undefined var void volatile while with",
     kJavaScriptStyles, std::size(kJavaScriptStyles)},
    {u"sql", SCLEX_SQL,
     "abort after asc attach before begin deferred cascade cluster conflict copy cross database delimiters desc "
     "detach each end explain fail for full ignore immediate initially inner instead key left match natural of "
     "offset outer pragma raise replace restrict right row statement temp temporary trigger vacuum view all and as "
     "between by case check collate commit constraint create default deferrable delete distinct drop else except "
     "foreign from glob group having in index insert intersect into is isnull join like limit not notnull null on "
     "or order primary references rollback select set table then transaction union unique update using values "
     "when where",
     kSqlStyles, std::size(kSqlStyles)},
    {u"xml", SCLEX_XML, nullptr, kXmlStyles, std::size(kXmlStyles)},
};

const Language* LanguageByName(const String& name) {
  for (const Language& l : kLanguages)
    if (name.EqualsNoCase(l.name))
      return &l;
  return nullptr;
}

// Null means that the lexer has no row; callers then leave styles and keywords alone.
const Language* LanguageByLexer(int32_t lexer) {
  for (const Language& l : kLanguages)
    if (l.lexer == lexer)
      return &l;
  return nullptr;
}

// The pieces of a "|"-separated margin list, trimmed; at most three.
std::vector<String> MarginPieces(const String& spec) {
  std::vector<String> pieces = SplitOptionWords(spec);
  if (pieces.size() > 3)
    pieces.resize(3);
  return pieces;
}

// A decimal number of a margin piece; -1 when the piece is none.
int32_t PieceNumber(const String& piece) {
  // At most six digits are accepted, so the value cannot pass 999999 and the sum below cannot
  // overflow. "12" gives 1, then 1 * 10 + 2 = 12; "12px" and an empty piece give -1.
  if (piece.IsEmpty() || piece.Length() > 6)
    return -1;
  int32_t value = 0;
  for (int32_t i = 0; i < piece.Length(); ++i) {
    const char16_t c = piece.GetWChars()[i];
    if (c < '0' || c > '9')
      return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// --- the control's window ------------------------------------------------------------------

void ScintillaHostWindow::OnLayoutMoved() {
  if (m_owner)
    m_owner->OnControlMoved();
}

bool ScintillaHostWindow::OnNotify(const NMHDR* header, LRESULT& result) {
  result = 0;
  // Only notifications of this window's own control are handled; for others false is returned with
  // the result at 0.
  if (!m_owner || !header || header->hwndFrom != GetNativeWindow())
    return false;
  // Handlers run by the notification may release the editor, so a reference is held until the call
  // returns.
  Ref<LineEdit> keep(m_owner);
  m_owner->OnControlNotify(header);
  return true;
}

// Tab, Return and Delete belong to the editor, not to the form's
// accelerators; Return also tells the listeners of "Newline". Escape closes
// the editor's completion list or call tip; with neither showing it is the
// form's (a dialog's cancel).
bool ScintillaHostWindow::OnKeyDown(uint32_t key, uint32_t keyData) {
  // Only the low word of the key is compared. Returning false leaves the key to the control, while
  // the Window call offers it to the form.
  switch (key & 0xFFFF) {
  case VK_RETURN:
    if (m_owner)
      m_owner->FireNewline();
    return false;
  case VK_ESCAPE:
    if (m_owner && !m_owner->Send(SCI_AUTOCACTIVE) && !m_owner->Send(SCI_CALLTIPACTIVE))
      return Window::OnKeyDown(key, keyData);
    return false;
  case VK_TAB:
  case VK_DELETE:
    return false;
  default:
    return Window::OnKeyDown(key, keyData);
  }
}

// Control characters are commands the control took as keys.
bool ScintillaHostWindow::OnChar(uint32_t ch, uint32_t) { return ch < 32; }

// --- the element -----------------------------------------------------------------------------

LineEdit::LineEdit() { SetElementFlags(ElementWantsAfterLayout, 0); }

// Timers and the node subscription hold a pointer to this element and must go first. The host
// window is reference-counted and may outlive the element, which is why its handlers test m_owner
// before using it.
LineEdit::~LineEdit() {
  RemoveTimers();
  SubscribeNode(false);
  if (m_control)
    m_control->Forget();
}

HWND LineEdit::GetControlWindow() const { return m_control ? m_control->GetNativeWindow() : nullptr; }

// Returns 0 when there is no window, the same as a genuine answer of 0, so code that depends on
// the difference has to check GetControlWindow first.
intptr_t LineEdit::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = GetControlWindow();
  return hwnd ? SendMessage(hwnd, msg, wParam, lParam) : 0;
}

// The order matters. The line number style is set before the margins, because the margin's width
// is measured in that style. The margins come before the fold markers, because they decide whether
// folding is on. The node is subscribed last, when the control can take changes.
void LineEdit::Create() {
  SetWindowFlags(WindowFlagRepaintOnSize, 0);
  Window::Create();
  if (!Status::IsOK())
    return;
  m_control = Ref<ScintillaHostWindow>(DT_NEW ScintillaHostWindow(this));
  ApplyFlags();
  m_control->SetWindowFlags(WindowFlagPartOfParent, 0);
  m_control->SetElementFlags(ElementCustomAdjust, 0);
  ChildInsert(m_control.Get(), nullptr, false);
  m_control->CreateWindow(CodeEditClassName, this, WS_HSCROLL | WS_VSCROLL, 0, nullptr);
  if (!GetControlWindow()) {
    // Without the control (a program that does not register it) the element
    // keeps its frame; the window layer reported why.
    return;
  }
  Send(SCI_SETTABWIDTH, 4);
  Send(SCI_AUTOCSETIGNORECASE, 1);
  // Registers an image under each type number, so that a completion entry can refer to it by that
  // number.
  for (int32_t type : {6, 7, 10, 9, 8, 12, 11})
    Send(SCI_REGISTERIMAGE, uintptr_t(type), reinterpret_cast<intptr_t>(CompletionImageXpm(type)));
  // Makes the lexer compute fold levels; whether they can be clicked depends on margin 2.
  Send(SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), reinterpret_cast<intptr_t>("1"));
  Send(SCI_STYLESETFORE, STYLE_LINENUMBER, 0x000000);
  Send(SCI_STYLESETSIZE, STYLE_LINENUMBER, 6);
  Send(SCI_STYLESETFONT, STYLE_LINENUMBER, reinterpret_cast<intptr_t>("Verdana"));
  Ref<NodeId> node = GetNode();
  if (Ref<AttributeSet> attributes = node ? node->GetAttributes() : nullptr) {
    const String widths = attributes->GetString(String(u"marginwidths"), String());
    if (!widths.IsEmpty())
      ApplyMarginWidths(widths, true);
    const String clicks = attributes->GetString(String(u"marginclick"), String());
    if (!clicks.IsEmpty())
      ApplyMarginClick(clicks);
  }
  if (m_editorFlags & LineEditFolding)
    DefineFoldMarkers();
  // Wrapping may have been set before the window existed, when Send had no effect, so the stored
  // flag is applied now.
  Send(SCI_SETWRAPMODE, GetWrap() ? SC_WRAP_WORD : SC_WRAP_NONE);
  if (!m_text.IsEmpty())
    LoadText();
  // Loading comes first and works without a language; the lexer and styles then apply to the text
  // already present.
  ApplyLanguage();
  ApplyFont();
  SubscribeNode(true);
}

// At creation a positive piece makes margin 0 as wide as four digits (more
// as the text grows past line 9,999), gives margins 1 and 2 its number and
// turns folding on for margin 2; a change of the attribute later gives each
// margin its piece's number.
void LineEdit::ApplyMarginWidths(const String& spec, bool atCreation) {
  std::vector<String> pieces = MarginPieces(spec);
  for (int32_t margin = 0; margin < int32_t(pieces.size()); ++margin) {
    const int32_t number = PieceNumber(pieces[size_t(margin)]);
    // An unreadable piece leaves its margin alone. A zero is skipped only at creation; later it
    // sets the width to 0 and so hides the margin.
    if (number < 0 || (atCreation && number == 0))
      continue;
    // Clearing the count does two jobs: at creation it stops FitNumberMargin from returning early,
    // and on a later change it ends the automatic fitting, so the given width lasts.
    if (margin == 0)
      m_numberDigits = 0;
    if (atCreation && margin == 0) {
      FitNumberMargin();
      continue;
    }
    Send(SCI_SETMARGINWIDTHN, uintptr_t(margin), number);
    if (atCreation && margin == 2)
      m_editorFlags |= LineEditFolding;
  }
}

void LineEdit::FitNumberMargin() {
  int32_t digits = 1;
  // Counts digits by division: 12345 lines pass through 1234, 123 and 12 to 1, giving 5. The
  // minimum of 4 keeps the margin steady for texts of up to 9,999 lines.
  for (intptr_t lines = Send(SCI_GETLINECOUNT, 0, 0); lines >= 10; lines /= 10)
    ++digits;
  digits = std::max(digits, int32_t(4));
  // OnControlNotify calls this whenever lines come or go, so the measuring is skipped unless the
  // number of digits changed.
  if (digits == m_numberDigits)
    return;
  m_numberDigits = digits;
  // The underscore adds some room beside the digits; four digits are measured as "_9999".
  const std::string sample = "_" + std::string(size_t(digits), '9');
  Send(SCI_SETMARGINWIDTHN, 0, Send(SCI_TEXTWIDTH, STYLE_LINENUMBER, reinterpret_cast<intptr_t>(sample.c_str())));
}

void LineEdit::ApplyMarginClick(const String& spec) {
  std::vector<String> pieces = MarginPieces(spec);
  // A piece that is not empty switches clicks on, whatever it says; an empty one leaves the margin
  // as it is.
  for (int32_t margin = 0; margin < int32_t(pieces.size()); ++margin)
    if (!pieces[size_t(margin)].IsEmpty())
      Send(SCI_SETMARGINSENSITIVEN, uintptr_t(margin), 1);
}

void LineEdit::DefineFoldMarkers() {
  const struct {
    int32_t marker, symbol;
  } markers[] = {{SC_MARKNUM_FOLDEROPEN, SC_MARK_BOXMINUS}, {SC_MARKNUM_FOLDER, SC_MARK_BOXPLUS},
                 {SC_MARKNUM_FOLDERSUB, SC_MARK_VLINE},     {SC_MARKNUM_FOLDERTAIL, SC_MARK_LCORNER},
                 {SC_MARKNUM_FOLDEREND, SC_MARK_BOXPLUSCONNECTED},
                 {SC_MARKNUM_FOLDEROPENMID, SC_MARK_BOXMINUSCONNECTED},
                 {SC_MARKNUM_FOLDERMIDTAIL, SC_MARK_TCORNER}};
  for (const auto& m : markers) {
    Send(SCI_MARKERDEFINE, uintptr_t(m.marker), m.symbol);
    Send(SCI_MARKERSETFORE, uintptr_t(m.marker), 0xFFFFFF);
    Send(SCI_MARKERSETBACK, uintptr_t(m.marker), 0x808080);
  }
  // Limits margin 2 to the fold markers, so markers added by scripts are not drawn in it.
  Send(SCI_SETMARGINMASKN, 2, intptr_t(SC_MASK_FOLDERS));
}

// Called from both Create and SetLanguage, since either may come first; it returns at once without
// a window or a known lexer.
void LineEdit::ApplyLanguage() {
  const Language* language = LanguageByLexer(m_lexer);
  if (!language || !GetControlWindow())
    return;
  Send(SCI_SETLEXER, uintptr_t(language->lexer));
  // Seven bits allow style numbers up to 127; the mask 0x7F in Restyle matches this.
  Send(SCI_SETSTYLEBITS, 7);
  if (language->keywords)
    Send(SCI_SETKEYWORDS, 0, reinterpret_cast<intptr_t>(language->keywords));
  if (language->lexer == SCLEX_ESCRIPT)
    Send(SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("escript.case.sensitive"), reinterpret_cast<intptr_t>("1"));
  for (size_t i = 0; i < language->styleCount; ++i) {
    const StyleRow& s = language->styles[i];
    // A colour of NoColor leaves the control's present colour in place.
    if (s.fore != NoColor)
      Send(SCI_STYLESETFORE, uintptr_t(s.number), intptr_t(s.fore));
    if (s.back != NoColor)
      Send(SCI_STYLESETBACK, uintptr_t(s.number), intptr_t(s.back));
    Send(SCI_STYLESETSIZE, uintptr_t(s.number), kStyleSize);
    Send(SCI_STYLESETFONT, uintptr_t(s.number), reinterpret_cast<intptr_t>(kStyleFace));
  }
}

void LineEdit::ApplyFont() {
  if (!GetControlWindow())
    return;
  Send(SCI_STYLESETFORE, STYLE_DEFAULT, 0x000000);
  Send(SCI_STYLESETBACK, STYLE_DEFAULT, 0xFFFFFF);
  // The element's font goes to STYLE_DEFAULT alone. Without SCI_STYLECLEARALL it does not spread,
  // so the language styles keep the face and size ApplyLanguage gave them.
  Ref<::Font> font = GetFont();
  if (!font)
    return;
  const double pixels = font->GetSizeUnit().GetPixels(true, font.Get());
  // Converts pixels at 96 per inch to points and rounds to the nearest: 16 pixels give 12, and 15
  // give 11.25, sent as 11.
  if (pixels > 0)
    Send(SCI_STYLESETSIZE, STYLE_DEFAULT, intptr_t(pixels * 72.0 / 96.0 + 0.5));
  if (!font->GetFace().IsEmpty()) {
    // The UTF-8 copy is a named local, so its characters stay valid while the message is
    // processed.
    const StringA face = font->GetFace().ToUtf8();
    Send(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<intptr_t>(face.GetChars()));
  }
}

// The control's window: the element's flags, part of its parent, a tab
// stop with a fixed font, and the arrow keys its own (they move the caret,
// not the focus to the next field).
void LineEdit::ApplyFlags() {
  if (!m_control)
    return;
  const uint32_t flags = GetWindowFlags() | WindowFlagFixedFont | WindowFlagTabStop | WindowFlagPartOfParent |
                         WindowFlagTakesHArrows | WindowFlagTakesVArrows;
  m_control->SetWindowFlags(flags, ~flags);
}

void LineEdit::OnFontChanged() { ApplyFont(); }
void LineEdit::OnFlagsChanged() { ApplyFlags(); }

void LineEdit::OnEnabledChanged() {
  if (m_control)
    m_control->SetEnabled(IsEnabled());
}

void LineEdit::SetFocus() {
  // Before the control exists, or if it could not be made, the element takes the focus itself.
  if (m_control && GetControlWindow())
    m_control->SetFocus();
  else
    Widget<FormDataElementSIP>::SetFocus();
}

// Only the frame shows of this, as the control covers the inside; see the one-pixel inset in
// OnControlMoved.
void LineEdit::Paint(::DC* dc, const plat::Rect&) {
  plat::Rect r;
  GetClientRect(r);
  const int32_t border = FindColorName(String(u"EntryfieldBorder"));
  const int32_t background = FindColorName(String(u"EntryfieldBackground"));
  DrawDoubleFrame(*dc, r, SchemeColor(border), SchemeColor(background), SchemeColor(ColorIdFormBackground));
}

void LineEdit::OnControlMoved() {
  if (!m_control)
    return;
  plat::Rect client;
  GetClientRect(client);
  // Leaves one pixel on each side for the frame: a client area of 100 by 40 puts the right edge at
  // 99 and the bottom at 39. The maximum keeps the edges from crossing in a tiny element.
  m_control->SetRect(plat::Rect{1, 1, std::max(1, client.Width() - 1), std::max(1, client.Height() - 1)});
  // Made while its form was still hidden, the control's window stayed
  // hidden; placed, it shows when the element and its form do.
  m_control->ShowNative();
}

bool LineEdit::AfterLayout() {
  Widget<FormDataElementSIP>::AfterLayout();
  // A caret position held back until layout is applied once, then reset to -1, which means none is
  // waiting.
  if (m_pendingCaretPos >= 0) {
    Send(SCI_GOTOPOS, uintptr_t(m_pendingCaretPos));
    m_pendingCaretPos = -1;
  }
  return false;
}

// --- text ------------------------------------------------------------------------------------

String LineEdit::ReadRange(intptr_t start, intptr_t end) {
  if (!GetControlWindow() || end <= start)
    return String();
  // One byte more than the range, because the control ends the text with a zero. Positions count
  // bytes, not characters, so the result is decoded from UTF-8 afterwards.
  std::string buffer(size_t(end - start) + 1, '\0');
  SciTextRange range;
  range.chrg.cpMin = start;
  range.chrg.cpMax = end;
  range.lpstrText = buffer.data();
  const intptr_t got = Send(SCI_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&range));
  // The reported length is held between 0 and the range asked for, so the terminating zero never
  // becomes part of the text.
  return String::FromUtf8(buffer.data(), int(std::max<intptr_t>(0, std::min(got, end - start))));
}

String LineEdit::GetCaption() {
  // Until there is a window m_text is the caption; afterwards the control's text is, including
  // what the user typed.
  if (!GetControlWindow())
    return m_text;
  return ReadRange(0, Send(SCI_GETLENGTH));
}

void LineEdit::PutCaption(const String& text) {
  m_text = text;
  if (GetControlWindow())
    LoadText();
}

void LineEdit::LoadText() {
  // Set before the first change, because the control reports changes while the messages below are
  // still running.
  m_editorFlags |= LineEditLoading;
  Send(SCI_CLEARALL);
  Send(SCI_CANCEL);
  // Undo is off while the text goes in, so the user cannot undo the load. The buffer must be
  // emptied after it is switched on again, or older steps would refer to positions of the previous
  // text.
  Send(SCI_SETUNDOCOLLECTION, 0);
  AppendText(m_text, false);
  Send(SCI_SETUNDOCOLLECTION, 1);
  Send(SCI_EMPTYUNDOBUFFER);
  Send(SCI_SETSAVEPOINT);
  Send(SCI_GOTOPOS, 0);
  // Cleared before Restyle, so an edit made by a "BeforeStyle" handler counts as a real change.
  m_editorFlags &= ~LineEditLoading;
  Restyle();
}

// The event comes first, so handlers can prepare before styling is redone. Moving the styled
// position back to 0 marks the whole text as unstyled, and the repaint makes the control style
// what it shows.
void LineEdit::Restyle() {
  FireEvent(String(u"BeforeStyle"), Var(), false, true);
  Send(SCI_SETLINESTATE, 0, 3);
  Send(SCI_STARTSTYLING, 0, 0x7F);
  if (HWND hwnd = GetControlWindow())
    plat::InvalidateRect(hwnd, nullptr, true);
}

void LineEdit::SetWrap(bool on) {
  // The flag is kept besides the message because GetWrap and Create rely on it when there is no
  // window.
  m_editorFlags = on ? (m_editorFlags | LineEditWrap) : (m_editorFlags & ~LineEditWrap);
  Send(SCI_SETWRAPMODE, on ? SC_WRAP_WORD : SC_WRAP_NONE);
}

bool LineEdit::InitLineEdit(AttributeSet* a) {
  if (!a)
    return true;
  if (a->Has(String(u"Language")))
    SetLanguage(a->GetString(String(u"Language"), String()));
  // Called even without the attribute, so wrapping starts switched off unless it is asked for.
  SetWrap(a->GetBool(String(u"Wrap"), false));
  return true;
}

// --- the code-editor interface ---------------------------------------------------------------

void LineEdit::StyleLine(int32_t line, const String& style) {
  int32_t number = -1;
  if (const Language* language = LanguageByLexer(m_lexer))
    for (size_t i = 0; i < language->styleCount; ++i)
      if (style.EqualsNoCase(language->styles[i].name))
        number = language->styles[i].number;
  // Styling starts at the line's first position and covers its length, which includes the line
  // break. The mask 31 lets only the lower five style bits change.
  Send(SCI_STARTSTYLING, uintptr_t(Send(SCI_POSITIONFROMLINE, uintptr_t(line))), 31);
  Send(SCI_SETSTYLING, uintptr_t(Send(SCI_LINELENGTH, uintptr_t(line))), number);
}

void LineEdit::SetLanguage(const String& name) {
  const Language* language = LanguageByName(name);
  // An unknown name changes nothing, so the previous language stays in force.
  if (!language)
    return;
  m_lexer = language->lexer;
  // The table's spelling is stored, not the caller's: after "JavaScript" the property reads
  // "javascript".
  m_languageName = String(language->name);
  ApplyLanguage();
}
