// The element rectangle report (the rule and the file's lines are in the
// header). The text is built on the studio's main thread from a thread timer
// and compared with the last one written, so a settled layout costs one walk
// per tick and no file traffic.
#include "studio/app/AP_ElementRects.h"

#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_Tooltip.h"
#include "ui/DT_UI_Window.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Report {
  std::string path;
  std::string last;
  uintptr_t timer = 0;
};

Report& State() {
  static Report report;
  return report;
}

std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

// Where a window is on the display. A window knows its place on the screen
// its form is shown on; a form shown inside an emulator (the form designer's
// page) has the emulator's screen for that, which lies somewhere on the
// display, so its place there is added.
plat::Rect OnDisplay(Window* window) {
  plat::Rect r;
  window->GetScreenRect(r);
  Ref<HAL> hal = window->GetHAL();
  Ref<Element> root = hal ? hal->GetRootWindow() : nullptr;
  plat::HWND screen = root && root->IsWindow() ? static_cast<Window*>(root.Get())->GetNativeWindow() : nullptr;
  if (screen && root.Get() != window) {
    plat::POINT origin{0, 0};
    plat::ClientToScreen(screen, &origin);
    r = r.Offset(origin.x, origin.y);
  }
  return r;
}

void AddLine(std::string& out, const std::string& form, std::string name, const plat::Rect& r) {
  // One element a line: a name over several lines (a disabled item's
  // tooltip, which gives the reason below the title) is listed on one.
  std::replace(name.begin(), name.end(), '\n', ' ');
  name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
  out += form + ' ' + name + ' ' + std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' +
         std::to_string(r.Width()) + ' ' + std::to_string(r.Height()) + '\n';
}

// Screen rectangles of the grid's shown data rows, named by the text of the
// row's first shown cell that holds text and no tick; the rectangle is the
// last shown column's cell.
void AddGridRows(std::string& out, const std::string& form, Grid* grid, const plat::Rect& clip) {
  const plat::Rect screen = OnDisplay(grid);
  std::vector<int32_t> shown;
  for (int32_t c = 0; c < grid->GetColCount(); ++c) {
    ColInfo* col = grid->Col(c);
    if (col && (col->flags & ColVisible) && col->width > 0)
      shown.push_back(c);
  }
  if (shown.empty())
    return;
  const std::string name = Utf8(grid->GetName());
  for (int32_t row = 1; row < grid->GetRowCount(); ++row) {
    RowInfo* info = grid->Row(row);
    if (!info || !(info->flags & RowVisible))
      continue;
    plat::Rect cell = grid->GetCellRect(row, shown.back(), false, true);
    if (cell.Width() <= 0 || cell.Height() <= 0)
      continue;
    String text;
    for (int32_t c : shown) {
      CellInfo* data = grid->Cell(row, c);
      if (data && (data->flags & CellTick))
        continue;
      text = grid->GetCellText(row, c);
      if (!text.IsEmpty())
        break;
    }
    // Cell rectangles are in the grid's client coordinates.
    cell = plat::Rect{screen.left + cell.left, screen.top + cell.top, screen.left + cell.right,
                      screen.top + cell.bottom}.Intersect(clip);
    if (!cell.IsEmpty())
      AddLine(out, form, name + '[' + Utf8(text) + ']', cell);
  }
}

// `clip` is the part of the screen the element's ancestors leave visible
// (its parent scrolled, clipped by theirs); the element is listed by its part
// inside it, and not at all when none is.
void AddElement(std::string& out, const std::string& form, Element* element, const plat::Rect* clip) {
  plat::Rect visible;
  if (element->IsWindow()) {
    Window* window = static_cast<Window*>(element);
    if (!window->IsVisible(true))
      return;
    visible = OnDisplay(window);
    // A popup or top-level child stands outside its parent's area.
    if (clip && !window->IsTopLevelStyle())
      visible = visible.Intersect(*clip);
    if (visible.IsEmpty())
      return;
    clip = &visible;
    // An element without a name (a popup's buttons) goes by its caption;
    // without one either (a picture button), by its tooltip's title or text.
    String caption = element->GetName().IsEmpty() ? element->GetCaption() : String();
    if (element->GetName().IsEmpty() && caption.IsEmpty() && element->IsKindOf(u"FormElement")) {
      static_cast<FormElement*>(element)->GetTooltipTitle(caption);
      if (caption.IsEmpty())
        static_cast<FormElement*>(element)->GetTooltipText(caption);
    }
    if (!element->GetName().IsEmpty() || !caption.IsEmpty())
      AddLine(out, form, caption.IsEmpty() ? Utf8(element->GetName()) : '"' + Utf8(caption) + '"', visible);
    if (element->IsKindOf(u"Grid"))
      AddGridRows(out, form, static_cast<Grid*>(element), visible);
  } else if (element->IsKindOf(u"GroupTab") && clip) {
    // A group's tab is listed where its caption bar drew it (not at all
    // while the group draws no tabs).
    GroupTab* tab = static_cast<GroupTab*>(element);
    Group* group = tab->GetGroup();
    if (!group || tab->rect.IsEmpty())
      return;
    const plat::Rect origin = OnDisplay(group);
    plat::Rect r = tab->rect;
    visible = plat::Rect{origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
    visible = visible.Intersect(*clip);
    if (!visible.IsEmpty())
      AddLine(out, form, Utf8(element->GetName()), visible);
    return;
  }
  for (int32_t i = 0; i < element->GetChildCount(); ++i)
    AddElement(out, form, element->GetChild(i), clip);
}

void Tick(plat::HWND, plat::UINT, uintptr_t, uint32_t) {
  std::string text = ElementRectText();
  Report& report = State();
  if (text == report.last)
    return;
  if (plat::WriteFileReplacing(report.path, text.data(), text.size(), 0600) == 0)
    report.last = text;
}

}  // namespace

std::string ElementRectText() {
  std::string text;
  for (int32_t i = 0; i < GetOpenFormCount(); ++i) {
    Ref<CommonForm> form = GetOpenForm(i);
    if (form)
      AddElement(text, Utf8(form->GetName()), form.Get(), nullptr);
  }
  // The tooltip shown, by its title and text (the process's one tooltip
  // window is a Tooltip).
  Window* shown = Window::GetTooltipWindow();
  if (shown && static_cast<Tooltip*>(shown)->IsShown()) {
    Tooltip* tooltip = static_cast<Tooltip*>(shown);
    String words = tooltip->GetTitle();
    if (!words.IsEmpty() && !tooltip->GetText().IsEmpty())
      words += u" ";
    words += tooltip->GetText();
    AddLine(text, "tooltip", '"' + Utf8(words) + '"', tooltip->GetPlacedRect());
  }
  return text;
}

void StartElementRectReport(EventRecord&) {
  const char* path = std::getenv("MORVANE_ELEMENT_RECTS");
  Report& report = State();
  if (!path || !*path || report.timer)
    return;
  report.path = path;
  report.timer = plat::SetTimer(nullptr, 0, 100, &Tick);
}
