// The form's pages: the page filter, which elements a page shows, and the
// page changes scripts make.
#include "ui/DT_UI_Form.h"

// Keeps the list of page names the form shows and applies it to the element tree. SplitBars cuts a
// filter at its bars into m_pages and GetPageFilter joins them again. ChangePage replaces the list
// and SwapPage edits it; once the form is created, both walk the tree with ApplyPages and ask for
// a layout if the form is visible. Elements added later go through the same walk.
String Form::GetPageFilter() const {
  String out;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (i)
      out = out + u"|";
    out = out + m_pages[i];
  }
  return out;
}

namespace {

// The loop runs to i == n so that the end of the text closes the last part; "a||b" gives "a", ""
// and "b".
std::vector<String> SplitBars(const String& text) {
  std::vector<String> parts;
  if (text.IsEmpty())
    return parts;
  const char16_t* s = text.GetWChars();
  int32_t n = text.Length(), start = 0;
  for (int32_t i = 0; i <= n; ++i)
    if (i == n || s[i] == u'|') {
      parts.push_back(String(s + start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

// One shared name is enough: page "a|b" shows under the filter "b|c".
bool Form::IsPageVisible(const String& page) const {
  if (page.IsEmpty())
    return true;
  for (const String& part : SplitBars(page))
    for (const String& entry : m_pages)
      if (part.EqualsNoCase(entry))
        return true;
  return false;
}

void Form::ApplyPages(Element* element) {
  if (!(m_flags & ElementCreated))
    return;
  bool hasPage = element != this && (element->GetElementFlags() & ElementHasPage);
  if (hasPage && element->IsWindow()) {
    Window* w = static_cast<Window*>(element);
    // Returning here leaves a hidden page's subtree uncreated until the page is first shown.
    if (!IsPageVisible(element->GetPage())) {
      w->SetVisible(false);
      return;
    }
    element->EnsureCreated();
    w->SetVisible(true);
  } else {
    element->EnsureCreated();
  }
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    Element* c = element->GetChild(i);
    // A boundary element is created itself, but the walk does not enter its children.
    if (c->GetElementFlags() & ElementBoundary) {
      c->EnsureCreated();
      continue;
    }
    ApplyPages(c);
  }
}

void Form::ChangePage(const String& filter) {
  m_pages = SplitBars(filter);
  if (m_flags & ElementCreated) {
    ApplyPages(this);
    if (IsVisible(false))
      RequestLayout();
  }
  FireEvent(String(u"PageChanged"), Var(), false, true);
}

// Removal comes first, so swapping a listed name for itself moves it to the end and counts as a
// change.
void Form::SwapPage(const String& add, const String& remove) {
  bool changed = false;
  for (auto it = m_pages.begin(); it != m_pages.end();) {
    if (it->EqualsNoCase(remove)) {
      it = m_pages.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (!add.IsEmpty()) {
    bool present = false;
    for (const String& p : m_pages)
      present = present || p.EqualsNoCase(add);
    if (!present) {
      m_pages.push_back(add);
      changed = true;
    }
  }
  if (!changed)
    return;
  if (m_flags & ElementCreated) {
    ApplyPages(this);
    if (IsVisible(false))
      RequestLayout();
  }
  FireEvent(String(u"PageChanged"), Var(), false, true);
}

void Form::DescendantAdded(Element* e) {
  m_formFlags |= FormFocusOrderStale | FormAccelStale;
  if (m_flags & ElementCreated)
    ApplyPages(e);
}

void Form::DescendantRemoved(Element* e) {
  (void)e;
  m_formFlags |= FormFocusOrderStale | FormAccelStale;
  if (m_lastFocus && (m_lastFocus == e || (e->IsWindow() && static_cast<Window*>(e)->FindDescendant(m_lastFocus))))
    m_lastFocus = nullptr;
}
