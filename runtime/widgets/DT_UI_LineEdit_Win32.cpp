// The line editor's model: creation of the control, languages, text
// loading, the control's notifications and the two timers (see
// DT_UI_LineEdit_Win32.h).
#include "widgets/DT_UI_LineEdit_Win32.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/DT_Status.h"
#include "host/DT_Timer.h"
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

constexpr int32_t kCodeHintDelay = 250;
constexpr int32_t kRestyleDelay = 500;
constexpr int32_t kCodeHintTimerValue = 1;
constexpr int32_t kRestyleTimerValue = 2;
constexpr const char* kStyleFace = "Lucida Console";
constexpr int32_t kStyleSize = 10;

struct StyleRow {
  const char16_t* name;
  int32_t number;
  ColorRef fore;
  ColorRef back;
};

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

struct Language {
  const char16_t* name;
  int32_t lexer;
  const char* keywords;  // keyword set 0, or null
  const StyleRow* styles;
  size_t styleCount;
};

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

const Language* LanguageByLexer(int32_t lexer) {
  for (const Language& l : kLanguages)
    if (l.lexer == lexer)
      return &l;
  return nullptr;
}

// The pieces of a "|"-separated margin list, trimmed; at most three.
std::vector<String> MarginPieces(const String& spec) {
  std::vector<String> pieces;
  int32_t start = 0;
  const int32_t n = spec.Length();
  for (int32_t i = 0; i <= n && pieces.size() < 3; ++i) {
    if (i < n && spec.GetWChars()[i] != '|')
      continue;
    String piece(spec.GetWChars() + start, i - start);
    piece.Trim();
    pieces.push_back(piece);
    start = i + 1;
  }
  return pieces;
}

// A decimal number of a margin piece; -1 when the piece is none.
int32_t PieceNumber(const String& piece) {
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

std::string Utf8Of(const String& text) {
  StringA bytes = text.ToUtf8();
  return std::string(bytes.GetChars(), size_t(bytes.Length()));
}

}  // namespace

// --- the control's window ------------------------------------------------------------------

void ScintillaHostWindow::OnLayoutMoved() {
  if (m_owner)
    m_owner->OnControlMoved();
}

bool ScintillaHostWindow::OnNotify(const NMHDR* header, LRESULT& result) {
  result = 0;
  if (!m_owner || !header || header->hwndFrom != GetNativeWindow())
    return false;
  Ref<LineEdit> keep(m_owner);
  m_owner->OnControlNotify(header);
  return true;
}

// Tab, Return, Escape and Delete belong to the editor, not to the form's
// accelerators; Return also tells the listeners of "Newline".
bool ScintillaHostWindow::OnKeyDown(uint32_t key, uint32_t keyData) {
  switch (key & 0xFFFF) {
  case VK_RETURN:
    if (m_owner)
      m_owner->FireNewline();
    return false;
  case VK_TAB:
  case VK_ESCAPE:
  case VK_DELETE:
    return false;
  default:
    return Window::OnKeyDown(key, keyData);
  }
}

// Control characters are commands the control took as keys.
bool ScintillaHostWindow::OnChar(uint32_t ch, uint32_t) { return ch < 32; }

// --- the element -----------------------------------------------------------------------------

LineEdit::LineEdit() = default;

LineEdit::~LineEdit() {
  RemoveTimers();
  SubscribeNode(false);
  if (m_control)
    m_control->Forget();
}

HWND LineEdit::GetControlWindow() const { return m_control ? m_control->GetNativeWindow() : nullptr; }

intptr_t LineEdit::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = GetControlWindow();
  return hwnd ? SendMessage(hwnd, msg, wParam, lParam) : 0;
}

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
  for (int32_t type : {6, 7, 10, 9, 8, 12, 11})
    Send(SCI_REGISTERIMAGE, uintptr_t(type), reinterpret_cast<intptr_t>(CompletionImageXpm(type)));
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
  Send(SCI_SETWRAPMODE, GetWrap() ? SC_WRAP_WORD : SC_WRAP_NONE);
  if (!m_text.IsEmpty())
    LoadText();
  ApplyLanguage();
  ApplyFont();
  SubscribeNode(true);
}

void LineEdit::ApplyMarginWidths(const String& spec, bool atCreation) {
  std::vector<String> pieces = MarginPieces(spec);
  for (int32_t margin = 0; margin < int32_t(pieces.size()); ++margin) {
    const int32_t number = PieceNumber(pieces[size_t(margin)]);
    if (number < 0 || (atCreation && number == 0))
      continue;
    int32_t width = number;
    if (margin == 0 && number > 0)
      width = int32_t(Send(SCI_TEXTWIDTH, STYLE_LINENUMBER, reinterpret_cast<intptr_t>("_9999")));
    Send(SCI_SETMARGINWIDTHN, uintptr_t(margin), width);
    if (margin == 2 && number > 0)
      m_editorFlags |= LineEditFolding;
  }
}

void LineEdit::ApplyMarginClick(const String& spec) {
  std::vector<String> pieces = MarginPieces(spec);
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
  Send(SCI_SETMARGINMASKN, 2, intptr_t(SC_MASK_FOLDERS));
}

void LineEdit::ApplyLanguage() {
  const Language* language = LanguageByLexer(m_lexer);
  if (!language || !GetControlWindow())
    return;
  Send(SCI_SETLEXER, uintptr_t(language->lexer));
  Send(SCI_SETSTYLEBITS, 7);
  if (language->keywords)
    Send(SCI_SETKEYWORDS, 0, reinterpret_cast<intptr_t>(language->keywords));
  if (language->lexer == SCLEX_ESCRIPT)
    Send(SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("escript.case.sensitive"), reinterpret_cast<intptr_t>("1"));
  for (size_t i = 0; i < language->styleCount; ++i) {
    const StyleRow& s = language->styles[i];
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
  Ref<::Font> font = GetFont();
  if (!font)
    return;
  const double pixels = font->GetSizeUnit().GetPixels(true, font.Get());
  if (pixels > 0)
    Send(SCI_STYLESETSIZE, STYLE_DEFAULT, intptr_t(pixels * 72.0 / 96.0 + 0.5));
  if (!font->GetFace().IsEmpty()) {
    const std::string face = Utf8Of(font->GetFace());
    Send(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<intptr_t>(face.c_str()));
  }
}

void LineEdit::ApplyFlags() {
  if (m_control)
    m_control->SetWindowFlags((GetWindowFlags() | 0x2880u), ~(GetWindowFlags() | 0x2880u));
}

void LineEdit::OnFontChanged() { ApplyFont(); }
void LineEdit::OnFlagsChanged() { ApplyFlags(); }

void LineEdit::OnEnabledChanged() {
  if (m_control)
    m_control->SetEnabled(IsEnabled());
}

void LineEdit::SetFocus() {
  if (m_control && GetControlWindow())
    m_control->SetFocus();
  else
    Widget<FormDataElementSIP>::SetFocus();
}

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
  m_control->SetRect(plat::Rect{1, 1, std::max(1, client.Width() - 1), std::max(1, client.Height() - 1)});
}

bool LineEdit::AfterLayout() {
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
  std::string buffer(size_t(end - start) + 1, '\0');
  SciTextRange range;
  range.chrg.cpMin = start;
  range.chrg.cpMax = end;
  range.lpstrText = buffer.data();
  const intptr_t got = Send(SCI_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&range));
  return String::FromUtf8(buffer.data(), int(std::max<intptr_t>(0, std::min(got, end - start))));
}

String LineEdit::GetCaption() {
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
  m_editorFlags |= LineEditLoading;
  Send(SCI_CLEARALL);
  Send(SCI_CANCEL);
  Send(SCI_SETUNDOCOLLECTION, 0);
  AppendText(m_text, false);
  Send(SCI_SETUNDOCOLLECTION, 1);
  Send(SCI_EMPTYUNDOBUFFER);
  Send(SCI_SETSAVEPOINT);
  Send(SCI_GOTOPOS, 0);
  m_editorFlags &= ~LineEditLoading;
  Restyle();
}

void LineEdit::Restyle() {
  FireEvent(String(u"BeforeStyle"), Var(), false, true);
  Send(SCI_SETLINESTATE, 0, 3);
  Send(SCI_STARTSTYLING, 0, 0x7F);
  if (HWND hwnd = GetControlWindow())
    plat::InvalidateRect(hwnd, nullptr, true);
}

void LineEdit::SetWrap(bool on) {
  m_editorFlags = on ? (m_editorFlags | LineEditWrap) : (m_editorFlags & ~LineEditWrap);
  Send(SCI_SETWRAPMODE, on ? SC_WRAP_WORD : SC_WRAP_NONE);
}

bool LineEdit::InitLineEdit(AttributeSet* a) {
  if (!a)
    return true;
  if (a->Has(String(u"Language")))
    SetLanguage(a->GetString(String(u"Language"), String()));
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
  const intptr_t start = Send(SCI_POSITIONFROMLINE, uintptr_t(line));
  const intptr_t end = Send(SCI_GETLINEENDPOSITION, uintptr_t(line));
  Send(SCI_STARTSTYLING, uintptr_t(start), 31);
  Send(SCI_SETSTYLING, uintptr_t(std::max<intptr_t>(0, end - start)), number);
}

void LineEdit::SetLanguage(const String& name) {
  const Language* language = LanguageByName(name);
  if (!language)
    return;
  m_lexer = language->lexer;
  m_languageName = String(language->name);
  ApplyLanguage();
}

void LineEdit::DefineBackgroundMarker(int32_t marker, ColorRef color) {
  Send(SCI_MARKERDEFINE, uintptr_t(marker), SC_MARK_BACKGROUND);
  Send(SCI_MARKERSETBACK, uintptr_t(marker), intptr_t(color));
}

void LineEdit::DefineMarker(int32_t marker, int32_t kind, ColorRef color) {
  static const int32_t kSymbols[] = {SC_MARK_ROUNDRECT, SC_MARK_CIRCLE, SC_MARK_ARROW, SC_MARK_SMALLRECT,
                                     SC_MARK_SHORTARROW};
  if (kind < 1 || kind > 5)
    return;
  Send(SCI_MARKERDEFINE, uintptr_t(marker), kSymbols[kind - 1]);
  Send(SCI_MARKERSETBACK, uintptr_t(marker), intptr_t(color));
}

void LineEdit::AddMarker(int32_t line, int32_t marker) { Send(SCI_MARKERADD, uintptr_t(line), marker); }
void LineEdit::DeleteMarker(int32_t line, int32_t marker) { Send(SCI_MARKERDELETE, uintptr_t(line), marker); }
void LineEdit::DeleteAllMarkers(int32_t marker) { Send(SCI_MARKERDELETEALL, uintptr_t(marker)); }

void LineEdit::SetKeywords(int32_t set, const std::vector<String>& words) {
  // Sorted by character code, each word once.
  std::map<std::u16string, bool> sorted;
  for (const String& w : words)
    sorted[std::u16string(w.GetWChars(), size_t(w.Length()))] = true;
  String joined;
  for (const auto& [word, unused] : sorted) {
    if (!joined.IsEmpty())
      joined += u" ";
    joined += String(word.c_str(), int(word.size()));
  }
  const std::string bytes = Utf8Of(joined);
  Send(SCI_SETKEYWORDS, uintptr_t(set), reinterpret_cast<intptr_t>(bytes.c_str()));
}

void LineEdit::GoToLine(int32_t line) { GoToPos(int32_t(Send(SCI_POSITIONFROMLINE, uintptr_t(line)))); }

void LineEdit::GoToPos(int32_t pos) {
  Ref<Element> form = GetForm(false);
  if (form && form->IsLayoutPending()) {
    m_pendingCaretPos = pos;
    SetElementFlags(ElementWantsAfterLayout, 0);
    return;
  }
  Send(SCI_GOTOPOS, uintptr_t(pos));
}

int32_t LineEdit::GetCurrentLine() {
  if (!GetControlWindow())
    return 0;
  return int32_t(Send(SCI_LINEFROMPOSITION, uintptr_t(Send(SCI_GETCURRENTPOS))));
}

int32_t LineEdit::GetCurrentColumn() { return int32_t(Send(SCI_GETCOLUMN, uintptr_t(Send(SCI_GETCURRENTPOS)))); }

void LineEdit::AppendText(const String& text, bool moveCaretToEnd) {
  const std::string bytes = Utf8Of(text);
  Send(SCI_APPENDTEXT, bytes.size(), reinterpret_cast<intptr_t>(bytes.data()));
  if (moveCaretToEnd)
    Send(SCI_SETSEL, uintptr_t(-1), -1);
}

void LineEdit::SetReadOnly(bool on) { Send(SCI_SETREADONLY, on ? 1 : 0); }

void LineEdit::ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) {
  std::map<std::u16string, int32_t> sorted;
  for (const CompletionEntry& e : entries)
    sorted.emplace(std::u16string(e.name.GetWChars(), size_t(e.name.Length())), e.image);
  String list;
  for (const auto& [name, image] : sorted) {
    if (!list.IsEmpty())
      list += u" ";
    String item(name.c_str(), int(name.size()));
    if (image != 0) {
      String suffix;
      suffix.Format(u"?%d", image);
      item += suffix;
    }
    list += item;
  }
  const std::string bytes = Utf8Of(list);
  Send(SCI_AUTOCSHOW, uintptr_t(std::max(0, typed)), reinterpret_cast<intptr_t>(bytes.c_str()));
}

void LineEdit::ShowCallTip(const String& text, int32_t pos, int32_t argIndex) {
  m_callTipText = text;
  const std::string bytes = Utf8Of(text);
  Send(SCI_CALLTIPSHOW, uintptr_t(pos), reinterpret_cast<intptr_t>(bytes.c_str()));
  if (!Send(SCI_CALLTIPACTIVE))
    return;
  // The argument: after the first "(", past argIndex delimiters.
  const size_t n = bytes.size();
  size_t i = bytes.find('(');
  i = i == std::string::npos ? n : i + 1;
  auto delimiter = [&](size_t at) { return at < n && (bytes[at] == ',' || bytes[at] == ')'); };
  for (int32_t k = 0; k < argIndex && i < n; ++k) {
    while (i < n && !delimiter(i))
      ++i;
    if (i < n)
      ++i;
  }
  if (delimiter(i))
    ++i;
  if (i >= n)
    return;
  size_t end = i;
  while (end < n && !delimiter(end))
    ++end;
  Send(SCI_CALLTIPSETHLT, i, intptr_t(end));
}

void LineEdit::GetMarkerLines(uint32_t mask, Var& out) {
  out.Clear();
  out.GetArray();
  if (!GetControlWindow())
    return;
  const intptr_t lines = Send(SCI_GETLINECOUNT);
  for (intptr_t line = Send(SCI_MARKERNEXT, 0, intptr_t(mask)); line >= 0 && line < lines;
       line = Send(SCI_MARKERNEXT, uintptr_t(line + 1), intptr_t(mask))) {
    Var pair;
    pair[0].SetUInt32(uint32_t(Send(SCI_MARKERGET, uintptr_t(line))));
    pair[1].SetInt32(int32_t(line));
    out.GetArray()->Append(String(), pair);
  }
}

uint32_t LineEdit::GetMarkers(int32_t line) { return uint32_t(Send(SCI_MARKERGET, uintptr_t(line))); }

// --- direct operations -----------------------------------------------------------------------

int32_t LineEdit::GetCurrentPos() { return int32_t(Send(SCI_GETCURRENTPOS)); }

void LineEdit::InsertText(const String& text) {
  const std::string bytes = Utf8Of(text);
  Send(SCI_INSERTTEXT, uintptr_t(-1), reinterpret_cast<intptr_t>(bytes.c_str()));
}

String LineEdit::GetLineText(int32_t line) {
  if (!GetControlWindow())
    return String();
  if (line < 0)
    line = GetCurrentLine();
  const intptr_t start = Send(SCI_POSITIONFROMLINE, uintptr_t(line));
  const intptr_t end = Send(SCI_GETLINEENDPOSITION, uintptr_t(line));
  String text = ReadRange(start, end);
  m_lineText = text.ToUtf8();
  return text;
}

int32_t LineEdit::GetFirstVisibleLine() { return int32_t(Send(SCI_GETFIRSTVISIBLELINE)); }

void LineEdit::ScrollToLine(int32_t line) { Send(SCI_LINESCROLL, 0, line - GetFirstVisibleLine()); }

void LineEdit::SetSelection(int32_t start, int32_t end) { Send(SCI_SETSEL, uintptr_t(start), end); }

void LineEdit::FoldAll(bool fold) {
  if (!GetControlWindow())
    return;
  const intptr_t last = Send(SCI_LINEFROMPOSITION, uintptr_t(Send(SCI_GETLENGTH)));
  for (intptr_t line = 0; line <= last; ++line) {
    const intptr_t level = Send(SCI_GETFOLDLEVEL, uintptr_t(line));
    if (!(level & SC_FOLDLEVELHEADERFLAG) || (level & SC_FOLDLEVELNUMBERMASK) != SC_FOLDLEVELBASE)
      continue;
    const bool expanded = Send(SCI_GETFOLDEXPANDED, uintptr_t(line)) != 0;
    if (expanded == fold)
      Send(SCI_TOGGLEFOLD, uintptr_t(line));
  }
}

namespace {

// The control as the caret-context scan reads it.
class ControlSource : public CaretContextSource {
public:
  explicit ControlSource(LineEdit* editor) : m_editor(editor) {}
  int32_t Length() override { return int32_t(m_editor->Send(SCI_GETLENGTH)); }
  std::string Range(int32_t start, int32_t end) override {
    std::string buffer(size_t(std::max(0, end - start)) + 1, '\0');
    SciTextRange range;
    range.chrg.cpMin = start;
    range.chrg.cpMax = end;
    range.lpstrText = buffer.data();
    const intptr_t got = m_editor->Send(SCI_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&range));
    buffer.resize(size_t(std::max<intptr_t>(0, std::min<intptr_t>(got, end - start))));
    return buffer;
  }
  int32_t StyleAt(int32_t pos) override { return int32_t(m_editor->Send(SCI_GETSTYLEAT, uintptr_t(pos))); }

private:
  LineEdit* m_editor;
};

}  // namespace

bool LineEdit::GetCodeHintContext(Var& out, bool toWordEnd) {
  if (!GetControlWindow())
    return false;
  intptr_t p = Send(SCI_GETCURRENTPOS);
  if (toWordEnd)
    p = Send(SCI_WORDENDPOSITION, uintptr_t(p), 1);
  ControlSource source(this);
  return ScanCaretContext(source, int32_t(p), out);
}

String LineEdit::GetWordAtCaret() {
  const intptr_t p = Send(SCI_GETCURRENTPOS);
  return ReadRange(Send(SCI_WORDSTARTPOSITION, uintptr_t(p), 1), Send(SCI_WORDENDPOSITION, uintptr_t(p), 1));
}

// --- notifications and timers ----------------------------------------------------------------

void LineEdit::FireNewline() {
  Ref<LineEdit> keep(this);
  EventSource::FireEvent(String(u"Newline"), Var(), 0);
}

void LineEdit::OnControlNotify(const void* notification) {
  const auto* n = static_cast<const SCNotification*>(notification);
  switch (n->nmhdr.code) {
  case SCN_CHARADDED:
    OnCharAdded(n->ch);
    break;
  case SCN_UPDATEUI:
    FireEvent(String(u"CursorMoved"), Var(), false, false);
    RestartTimer(m_restyleTimer, kRestyleDelay, kRestyleTimerValue);
    break;
  case SCN_MODIFIED:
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
  const int32_t eol = int32_t(Send(SCI_GETEOLMODE)) == SC_EOL_CR ? '\r' : '\n';
  if (m_autoIndent == 1 && ch == eol) {
    const intptr_t caret = Send(SCI_GETCURRENTPOS);
    const intptr_t line = Send(SCI_LINEFROMPOSITION, uintptr_t(caret));
    intptr_t indent = 0;
    for (intptr_t above = line - 1; above >= 0; --above) {
      if (Send(SCI_GETLINEENDPOSITION, uintptr_t(above)) > Send(SCI_POSITIONFROMLINE, uintptr_t(above))) {
        indent = Send(SCI_GETLINEINDENTATION, uintptr_t(above));
        break;
      }
    }
    if (indent > 0) {
      // The selection keeps its place in the text around the indentation.
      const intptr_t oldEnd = Send(SCI_GETLINEINDENTPOSITION, uintptr_t(line));
      intptr_t anchor = Send(SCI_GETANCHOR), current = caret;
      Send(SCI_SETLINEINDENTATION, uintptr_t(line), indent);
      const intptr_t newEnd = Send(SCI_GETLINEINDENTPOSITION, uintptr_t(line));
      const intptr_t lineStart = Send(SCI_POSITIONFROMLINE, uintptr_t(line));
      auto follow = [&](intptr_t p) {
        if (p >= oldEnd)
          return p + (newEnd - oldEnd);
        if (newEnd < oldEnd && p > newEnd)
          return newEnd;
        return p < lineStart ? p : p;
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
  if (timer >= 0 && GetTimerQueue() && GetTimerQueue()->IsUsed(timer)) {
    SetTimerInterval(timer, delay);
    return;
  }
  timer = AddTimer(delay, 0, this, value);
}

void LineEdit::RemoveTimers() {
  for (int32_t* timer : {&m_codeHintTimer, &m_restyleTimer}) {
    if (*timer >= 0 && GetTimerQueue())
      RemoveTimer(*timer);
    *timer = -1;
  }
}

void LineEdit::RunCodeHint() {
  if (!GetControlWindow())
    return;
  const intptr_t caret = Send(SCI_GETCURRENTPOS);
  if (caret == Send(SCI_POSITIONFROMLINE, uintptr_t(Send(SCI_LINEFROMPOSITION, uintptr_t(caret)))))
    return;
  if (m_lexer == SCLEX_ESCRIPT) {
    const intptr_t style = Send(SCI_GETSTYLEAT, uintptr_t(caret - 1));
    if (style == 1 || style == 2 || style == 3 || style == 6)
      return;
  }
  Var context;
  if (GetCodeHintContext(context, false))
    FireEvent(String(u"CodeHint"), context, false, false);
}

void LineEdit::OnListenerEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Timer")) {
    Ref<LineEdit> keep(this);
    if (record.GetArgs().GetInt32() == kCodeHintTimerValue) {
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
