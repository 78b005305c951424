// The completion list and its pop-up window.
#include "platform/codeedit/AutoComplete.h"

#include <algorithm>

#include "platform/codeedit/Editor.h"
#include "platform/codeedit/Popup.h"
#include "platform/codeedit/Utf8.h"
#include "platform/codeedit/Xpm.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace plat::codeedit {

namespace {

// Runs the completion list from its opening to the insertion of the chosen entry. Show parses the
// entries, takes the word's start from the caret and opens the pop-up; after that, typing
// reselects by prefix, while an edit or caret move before the start closes the list. The chosen
// row and the top row are shared by the keyboard, mouse and painting paths, and Reveal keeps them
// consistent. An active list has at least one entry, which the index arithmetic relies on.
constexpr int32_t ImageRoom = 18;
constexpr Color ChosenBack = Rgb(0, 120, 215);

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (ignoreCase) {
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    }
    if (a != b) return false;
  }
  return true;
}

AutoComplete* ListOf(HWND h) { return static_cast<AutoComplete*>(PopupOwner(h)); }

}  // namespace

AutoComplete::~AutoComplete() {
  if (m_list) DestroyWindow(m_list);
}

bool AutoComplete::RegisterImage(int32_t type, std::string_view xpm) {
  std::string error;
  std::shared_ptr<Bitmap> image = ReadXpm(xpm, &error);
  // Text that cannot be read leaves an image registered earlier under this type in place.
  if (!image) return false;
  m_images[type] = std::move(image);
  return true;
}

// Show, PaintList and ClickList all use this height, so the window's size, the drawn rows and the
// hit test agree.
int32_t AutoComplete::RowHeight() {
  return std::max(14, m_editor.FontOf(STYLE_DEFAULT).Metrics().height + 2);
}

void AutoComplete::Show(size_t typedLength, std::string_view list) {
  Cancel();
  m_entries.clear();
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    size_t j = i;
    while (j < list.size() && list[j] != ' ') ++j;
    if (j > i) {
      std::string_view item = list.substr(i, j - i);
      Entry e;
      // "name?type": a type of up to six digits after the last "?".
      size_t mark = item.rfind('?');
      std::string_view digits = mark == std::string_view::npos ? std::string_view() : item.substr(mark + 1);
      // "open?12" becomes the text "open" with type 12, while "open?" and "a?b" stay whole with
      // type -1. Six digits at most keep the number within int32_t.
      if (!digits.empty() && digits.size() <= 6 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        e.type = 0;
        for (char c : digits) e.type = e.type * 10 + (c - '0');
        item = item.substr(0, mark);
      }
      e.text = std::string(item);
      m_entries.push_back(std::move(e));
    }
    i = j;
  }
  // Cancel has already run, so a list without entries closes the old one and leaves completion
  // inactive.
  if (m_entries.empty()) return;
  const size_t caret = m_editor.Caret();
  // A typed length greater than the caret's offset would wrap around the unsigned subtraction, so
  // the start stops at 0.
  m_start = caret >= typedLength ? caret - typedLength : 0;
  m_current = 0;
  m_top = 0;
  m_active = true;
  // The choice is made before the window opens; if no entry fits the typed part, the first one
  // stays chosen.
  Select(m_editor.Doc().Range(m_start, caret));

  // The window: under the word's start, wide enough for the longest entry.
  int32_t width = 60;
  for (const Entry& e : m_entries)
    width = std::max(width, m_editor.TextWidth(STYLE_DEFAULT, e.text) + ImageRoom + 8);
  width = std::min(width, 480);
  const int32_t rows = std::min<int32_t>(VisibleRows, static_cast<int32_t>(m_entries.size()));
  const POINT at{m_editor.PointX(m_start), m_editor.PointY(m_start) + m_editor.LineHeight()};
  // The 2 extra pixels are one above and one below the rows: three rows of 16 give a height of 50.
  m_list = OpenPopup(m_editor, CompletionListClassName, at, width, rows * RowHeight() + 2, this);
}

void AutoComplete::Cancel() {
  m_active = false;
  ClosePopup(m_list);
}

void AutoComplete::Move(int32_t delta) {
  if (!m_active) return;
  // The clamp needs a non-empty list, which m_active guarantees; a page move past either end stops
  // at the first or last entry.
  m_current = std::clamp(m_current + delta, 0, static_cast<int32_t>(m_entries.size()) - 1);
  Reveal();
}

void AutoComplete::Reveal() {
  if (m_current < m_top) m_top = m_current;
  // Scrolls just far enough: with 8 visible rows, entry 10 chosen and top 0, the top becomes 3 and
  // entry 10 is the last row.
  if (m_current >= m_top + VisibleRows) m_top = m_current - VisibleRows + 1;
  if (m_list) InvalidateRect(m_list, nullptr, false);
}

// Without a match the current choice stays. An empty prefix matches the first entry.
void AutoComplete::Select(std::string_view prefix) {
  for (size_t k = 0; k < m_entries.size(); ++k) {
    if (StartsWith(m_entries[k].text, prefix, m_ignoreCase)) {
      m_current = static_cast<int32_t>(k);
      Reveal();
      return;
    }
  }
}

void AutoComplete::Typed() {
  if (!m_active) return;
  const size_t caret = m_editor.Caret();
  std::string_view typed = m_editor.Doc().Range(m_start, caret);
  // A character that cannot be part of a name ends the choice.
  for (char c : typed)
    if (!IsWordByte(static_cast<unsigned char>(c)) && c != '$') {
      Cancel();
      return;
    }
  Select(typed);
}

void AutoComplete::Complete() {
  if (!m_active || m_entries.empty()) return;
  // The text and the start are copied before the list closes, so nothing that closing or editing
  // sets off can change what is inserted. Closing first also means that TextChanged and CaretMoved
  // find the list inactive during the edit.
  std::string text = m_entries[static_cast<size_t>(m_current)].text;
  const size_t start = m_start, caret = m_editor.Caret();
  Cancel();
  m_editor.SetSelection(start, std::max(start, caret));
  m_editor.ReplaceSelection(text, false);
}

void AutoComplete::TextChanged(size_t pos) {
  if (!m_active) return;
  // A change before the word being completed ends the list.
  if (pos < m_start) Cancel();
}

void AutoComplete::CaretMoved(size_t caret) {
  if (m_active && caret < m_start) Cancel();
}

void AutoComplete::PaintList(HWND list) {
  PAINTSTRUCT ps;
  if (!BeginPaint(list, &ps)) return;
  DC& dc = *ps.dc;
  RECT c;
  GetClientRect(list, &c);
  const int32_t rh = RowHeight();
  PaintPopupFace(dc, c, m_editor.FontOf(STYLE_DEFAULT));
  for (int32_t r = 0; r < VisibleRows; ++r) {
    const size_t k = static_cast<size_t>(m_top + r);
    if (k >= m_entries.size()) break;
    const int32_t y = 1 + r * rh;
    const bool chosen = static_cast<int32_t>(k) == m_current;
    if (chosen) dc.FillRect(Rect(1, y, c.right - 1, y + rh), ChosenBack);
    // Entries without a type carry -1 and get no image unless one was registered under that
    // number. The text begins at the same x either way.
    auto image = m_images.find(m_entries[k].type);
    if (image != m_images.end()) {
      const Bitmap& bmp = *image->second;
      int32_t iy = y + (rh - bmp.Height()) / 2;
      dc.DrawBitmap(bmp, Rect(3, iy, 3 + bmp.Width(), iy + bmp.Height()), Rect(0, 0, bmp.Width(), bmp.Height()));
    }
    dc.SetTextColor(chosen ? ColorWhite : ColorBlack);
    Rect text(ImageRoom + 2, y, c.right - 2, y + rh);
    dc.DrawText(Widen(m_entries[k].text), text, DtLeft | DtVCenter | DtSingleLine | DtNoPrefix);
  }
  EndPaint(list, ps);
}

void AutoComplete::ClickList(int32_t y, bool doubleClick) {
  // The inverse of the painting offset: with rows of 16, y = 33 gives row 2. Clicks below the last
  // entry are ignored by the range check.
  const int32_t row = (y - 1) / RowHeight();
  const int32_t k = m_top + row;
  if (k < 0 || k >= static_cast<int32_t>(m_entries.size())) return;
  m_current = k;
  Reveal();
  if (doubleClick) Complete();
}

LRESULT CompletionListProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (PopupFrameMessage(h, m, l, result)) return result;
  switch (m) {
    case WM_PAINT:
      if (AutoComplete* a = ListOf(h)) a->PaintList(h);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (AutoComplete* a = ListOf(h)) a->ClickList(GetYParam(l), m == WM_LBUTTONDBLCLK);
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

}  // namespace plat::codeedit
