// The Properties panel's value editors, chosen by a row's editor kind, the
// choice popup they share, and the toolbar's custom-property commands.
//
// Every editor ends, when the user confirms, in PropPanel::CommitRow with the
// row and the new text; a cancelled dialog or a popup closed without a
// choice writes nothing. Popup choices come back as the buttons' form
// results; the reset entry's result "___default___" clears the value, so a
// typed property falls back to its type's default.
#include "studio/panels/AP_PropPanel.h"

#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_FontDialog.h"
#include "studio/panels/AP_FiltersPanel.h"
#include "studio/tree/AP_NodeHandler.h"

#include "core/DT_Fatal.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"

#include <algorithm>

namespace {

// Opens an editor for a grid row, takes the text the user confirms and hands it to CommitRow. Most
// editors follow one path: read the value cell, run a dialog that changes a local copy, and commit
// only if the dialog reports success. Reference and page rows instead build a list of ChoiceEntry,
// sort it and show it in a popup whose buttons carry the values. The custom-property commands go
// through SetValue rather than CommitRow. The grid and the selection are the state these methods
// share, and where one node must stand for the selection, the first suitable one is used.
constexpr const char16_t* kReset = u"___default___";
// The qualified column holds category and name together, which GetReferenceChoices splits to find
// the property's type.
constexpr int32_t kColName = 0, kColValue = 1, kColQualified = 2;

// The cast is unchecked, so the object passed must be an Element.
void SetText(Object* element, const char16_t* property, const String& text) {
  Var value;
  value.SetStringW(text);
  static_cast<Element*>(element)->SetProperty(property, value);
}

// The form the element is on, as a dialog owner.
Form* FormOf(Element* element) {
  // Null when the element is null, sits on no form, or its form is not a Form; the dialogs then
  // get no owner.
  Ref<Element> form = element ? element->GetForm(true) : nullptr;
  return form && form->IsKindOf(u"Form") ? static_cast<Form*>(form.Get()) : nullptr;
}

// The nodes of the element type anywhere below the node, depth first.
void CollectNodes(NodeId* node, const String& type, std::vector<ChoiceEntry>& out) {
  // The starting node itself is not listed. A matching node is still searched below, so nested
  // nodes of the same type are found as well. The name serves as both caption and result, so the
  // committed value is the node's name.
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetType().EqualsNoCase(type)) {
      String name = child->GetAttribute(u"Name", String());
      out.push_back(ChoiceEntry{name, name, String()});
    }
    CollectNodes(child.Get(), type, out);
  }
}

// These are the start characters of an XML 1.0 name without the colon. They are tested as whole
// code points, so surrogate pairs must be joined before the call.
bool IsNameStart(uint32_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds the characters allowed after the first one; the additions all lie below 0x10000.
bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

// The first entry of each caption is sorted, ignoring case, and later ones with the same caption
// go to the end in their old order. Captions b, a, B, c split into b, a, c and B, and come out as
// a, b, c, B. Nothing is dropped, so equal names remain selectable.
void SortEntriesByCaption(std::vector<ChoiceEntry>& entries) {
  std::vector<ChoiceEntry> ordered, later;
  for (ChoiceEntry& entry : entries) {
    // The search must finish before the entry is moved, since it reads the entry's caption.
    bool seen = std::any_of(ordered.begin(), ordered.end(),
                            [&](const ChoiceEntry& e) { return e.caption.EqualsNoCase(entry.caption); });
    (seen ? later : ordered).push_back(std::move(entry));
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ChoiceEntry& a, const ChoiceEntry& b) { return a.caption.CompareNoCase(b.caption) < 0; });
  ordered.insert(ordered.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  entries = std::move(ordered);
}

bool IsStorableAttributeName(const String& name) {
  // GUID is refused in any letter case because the name is kept for the element's identity.
  if (name.IsEmpty() || name.EqualsNoCase(u"GUID"))
    return false;
  const char16_t* text = name.GetWChars();
  for (int i = 0; i < name.Length(); ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
    // = 0x1F600. The length test comes before the read of the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.Length() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is no character, so the name is refused.
      return false;
    }
    // After a pair at the very start i is already 1 and IsNameChar is asked; above 0xFFFF both
    // tests accept the same range, so the answer is the same.
    if (i == 0 ? !IsNameStart(c) : !IsNameChar(c))
      return false;
  }
  return true;
}

// The button both closes the popup and leaves its result as the form's result, which is how
// ShowChoicePopup learns the choice. A negative width means the full width of the popup; 80 gives
// "80px".
void PropPanel::AddPopupButton(Element* popup, const String& caption, const String& result, const String& tooltip,
                               int32_t width) {
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-PushButton", Var(), nullptr);
  DT_ASSERT_MSG(made && made->IsKindOf(u"PushButton"), "The choice popup needs push buttons");
  Element* button = static_cast<Element*>(made.Get());
  String widthText;
  if (width >= 0)
    widthText.Format(u"%dpx", width);
  else
    widthText = u"100%";
  SetText(button, u"caption", caption);
  SetText(button, u"width", widthText);
  SetText(button, u"isFlat", u"true");
  SetText(button, u"hasRollover", u"true");
  SetText(button, u"textAlign", u"left");
  SetText(button, u"isClose", u"true");
  SetText(button, u"formResult", result);
  SetText(button, u"height", u"1.1ch");
  SetText(button, u"tooltipText", tooltip);
  popup->ChildInsert(button, nullptr, true);
}

// The popup is filled but not opened; the caller opens and destroys it. An empty resetCaption
// leaves out the reset entry.
Ref<Form> PropPanel::MakeChoicePopup(const std::vector<ChoiceEntry>& entries, const String& resetCaption) {
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Form", Var(), nullptr);
  DT_ASSERT_MSG(made && made->IsKindOf(u"Form"), "The choice popup needs a form");
  Ref<Form> popup(static_cast<Form*>(made.Get()));
  SetText(popup.Get(), u"name", u"proppopup");
  SetText(popup.Get(), u"style", u"popup");
  SetText(popup.Get(), u"size", u"sizetofit");
  // Set before measuring, because the captions are measured on the popup itself.
  SetText(popup.Get(), u"font", u";7pt");
  SetText(popup.Get(), u"childPadding", u"1px");
  SetText(popup.Get(), u"overflow", u"scroll");

  // The widest caption sets the width and the sum of the text heights decides about scrolling. The
  // reset entry is measured as well, since it takes a row like the others.
  int32_t widest = 0, height = 0;
  auto measure = [&](const String& caption) {
    plat::Rect r = static_cast<Window*>(popup.Get())->MeasureText(&caption, nullptr, -1, false, false);
    widest = std::max(widest, r.Width());
    height += r.Height();
  };
  if (!resetCaption.IsEmpty())
    measure(resetCaption);
  for (const ChoiceEntry& entry : entries)
    measure(entry.caption);
  int32_t column = 0;
  if (ColInfo* col = m_grid->Col(kColValue))
    column = col->width;
  String width;
  // The popup is at least as wide as the value column: a widest caption of 120 gives 125px over a
  // column of 100, but 200px over a column of 200.
  width.Format(u"%dpx", std::max(widest + 5, column));
  SetText(popup.Get(), u"width", width);
  // Below this limit the form sizes itself to its buttons; above it the height is fixed and the
  // overflow setting lets the list scroll.
  if (height > 400)
    SetText(popup.Get(), u"height", u"400px");

  if (!resetCaption.IsEmpty())
    AddPopupButton(popup.Get(), resetCaption, kReset, u"Resets the value such that a default value will be used", -1);
  for (const ChoiceEntry& entry : entries)
    AddPopupButton(popup.Get(), entry.caption, entry.result, entry.tooltip, -1);
  return popup;
}

void PropPanel::ShowChoicePopup(int32_t row, const std::vector<ChoiceEntry>& entries, const String& resetCaption) {
  Ref<Form> popup = MakeChoicePopup(entries, resetCaption);
  Var result;
  popup->Open(result, true, nullptr, String());
  Var chosen;
  popup->GetResult(chosen);
  popup->Destroy();
  // No result means the popup was closed without a choice. This differs from the reset entry,
  // which does commit, with an empty value.
  if (VarIsUninit(chosen) || VarIsNull(chosen))
    return;
  String value = chosen.GetStringW();
  if (value.EqualsNoCase(kReset))
    value = String();
  CommitRow(row, value);
}

// The text goes in as the field's initial content and is replaced only when the user confirms. An
// empty text or caption leaves what the form already shows. The answer is false if the form cannot
// be made, is cancelled or lacks the field.
bool AskStudioText(StudioApp* studio, const char16_t* formName, const char16_t* field, String& text,
                   const String& caption) {
  Ref<Object> made = studio ? studio::ShowStudioForm(formName, nullptr) : nullptr;
  if (!made || !made->IsKindOf(u"Form"))
    return false;
  Form* form = static_cast<Form*>(made.Get());
  Ref<Element> entry = form->FindElement(field);
  if (entry && !text.IsEmpty())
    SetText(entry.Get(), u"caption", text);
  if (!caption.IsEmpty())
    SetText(form, u"caption", caption);
  Var result;
  form->Open(result, true, nullptr, String());
  // The cancel state and the field's caption are read before Destroy takes the form down.
  const bool confirmed = !form->WasCancelled();
  if (confirmed && entry)
    text = entry->GetCaption();
  form->Destroy();
  return confirmed && entry;
}

void PropPanel::EditText(int32_t row) {
  // One selected node named Button1 and a row named caption give "Edit text for Button1.caption";
  // several nodes give "Edit text for (multiple).caption". With nothing selected only the row's
  // name follows.
  String caption = u"Edit text for ";
  if (m_selection->GetCount() == 1) {
    NodeHandler* handler = HandlerOf(m_selection->GetHead()->value);
    caption += (handler ? handler->GetAttr(u"Name") : String()) + u".";
  } else if (m_selection->GetCount() > 1) {
    caption += u"(multiple).";
  }
  String text = m_grid->GetCellText(row, kColValue);
  if (AskStudioText(m_studio, u"frmTextZoom", u"leText", text, caption + m_grid->GetCellText(row, kColName)))
    CommitRow(row, text);
}

// Returns false when no selected node knows the property, when it has no type, or when the nodes'
// types for it differ. Nodes without a handler, a node or the property are passed over. True with
// no entries is possible, and the popup then offers only its reset entry.
bool PropPanel::GetReferenceChoices(int32_t row, String& type, std::vector<ChoiceEntry>& entries) {
  String category, name;
  SplitQualifiedName(m_grid->GetCellText(row, kColQualified), category, name);
  Ref<PropertyTI> first;
  NodeId* context = nullptr;
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next) {
    NodeHandler* handler = HandlerOf(n->value);
    if (!handler || !handler->GetNode())
      continue;
    Ref<PropertyTI> property = FindPropertyTI(handler->GetNode()->GetType(), name, category);
    if (!property)
      continue;
    if (!first) {
      first = property;
      context = handler->GetNode();
    } else if (!property->GetType().EqualsNoCase(first->GetType())) {
      return false;  // the selected nodes disagree about what the property names
    }
  }
  if (!first || first->GetType().IsEmpty())
    return false;
  type = first->GetType();
  // Images get no entries, because EditReference opens the image picker for this type instead of
  // the popup.
  if (type.EqualsNoCase(u"rsc-Image"))
    return true;
  Ref<IdentifierTI> named = FindTypeInfo(context, type, IdentifierUnknown, true);
  Ref<EnumTI> enumeration;
  // An enumeration offers its constants' values, with their descriptions as tooltips. For other
  // types the choices are the nodes of that type in the application.
  if (named && named.CastTo(enumeration)) {
    for (int32_t i = 0; i < enumeration->GetConstantCount(); ++i) {
      Ref<ConstantTI> constant = enumeration->GetConstant(i);
      if (!constant)
        continue;
      String value = constant->GetValue().GetStringW();
      entries.push_back(ChoiceEntry{value, value, constant->GetDescription()});
    }
  } else if (Ref<NodeId> app = context->FindRoot(u"app-Application")) {
    // A selection across applications offers the first node's application.
    CollectNodes(app.Get(), type, entries);
  }
  SortEntriesByCaption(entries);
  return true;
}

void PropPanel::EditReference(int32_t row) {
  String type;
  std::vector<ChoiceEntry> entries;
  if (!GetReferenceChoices(row, type, entries))
    return;
  if (type.EqualsNoCase(u"rsc-Image")) {
    String image = m_grid->GetCellText(row, kColValue);
    if (ShowImageResourcePicker(m_grid.Get(), image))
      CommitRow(row, image);
    return;
  }
  // "(none)" is the reset entry's caption, so choosing it commits an empty value.
  ShowChoicePopup(row, entries, u"(none)");
}

// Stops at the first selected entry that has a handler, and returns null when none has.
NodeId* PropPanel::SelectionNode() const {
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next)
    if (NodeHandler* handler = HandlerOf(n->value))
      return handler->GetNode();
  return nullptr;
}

void PropPanel::EditPath(int32_t row) {
  Ref<PropertyTI> property = GetRowProperty(row);
  MacroContext context;
  // A selection across applications expands in the first node's application.
  context.scope = SelectionNode();
  // The dialog starts from the expanded path, while the cell keeps its own text unless the dialog
  // is confirmed.
  String path = MacroExpander().Expand(m_grid->GetCellText(row, kColValue), &context);
  if (EditPathProperty(FormOf(m_grid.Get()), path, property.Get()))
    CommitRow(row, path);
}

void PropPanel::EditDirectory(int32_t row) {
  String folder = m_grid->GetCellText(row, kColValue);
  if (AskForFolder(FormOf(m_grid.Get()), folder, u"Select directory for " + m_grid->GetCellText(row, kColName)))
    CommitRow(row, folder);
}

void PropPanel::EditFont(int32_t row) {
  String font = m_grid->GetCellText(row, kColValue);
  // The default font is passed alongside the row's own value, which may be empty.
  if (ShowFontDialog(FormOf(m_grid.Get()), font, GetDefaultFont()))
    CommitRow(row, font);
}

void PropPanel::EditDataLink(int32_t row) {
  String link = m_grid->GetCellText(row, kColValue);
  if (ShowDataLinksDialog(FormOf(m_grid.Get()), link))
    CommitRow(row, link);
}

void PropPanel::EditColor(int32_t row) {
  String color = m_grid->GetCellText(row, kColValue);
  Form* owner = FormOf(m_grid.Get());
  // This dialog takes a native window handle as its owner, and 0 stands for no owner.
  if (ChooseColorDialog(owner ? reinterpret_cast<uintptr_t>(owner->GetNativeWindow()) : 0, color))
    CommitRow(row, color);
}

// Without a filters panel the list is empty and the popup shows only "(all)".
std::vector<ChoiceEntry> PropPanel::GetPageChoices() {
  std::vector<ChoiceEntry> entries;
  FiltersPanel* filters = GetFiltersPanel();
  if (!filters)
    return entries;
  List<String> pages;
  filters->GetPageList(pages);
  for (List<String>::Node* n = pages.GetHead(); n; n = n->next)
    entries.push_back(ChoiceEntry{n->value, n->value, String()});
  SortEntriesByCaption(entries);
  return entries;
}

void PropPanel::EditFormPage(int32_t row) { ShowChoicePopup(row, GetPageChoices(), u"(all)"); }

// Takes the font of the first selected node with a form above it and joins face, size, weight,
// style and colour with ";". The form's combined font attribute wins over the five single ones. An
// empty string means no such form was found.
String PropPanel::GetDefaultFont() {
  for (List<String>::Node* n = m_selection->GetHead(); n; n = n->next) {
    NodeHandler* handler = HandlerOf(n->value);
    NodeHandler* form = handler ? handler->FindUp(u"FormNode") : nullptr;
    if (!form)
      continue;
    String parts[5];
    const String font = form->GetAttr(u"font");
    if (!font.IsEmpty()) {
      // The end is preset to the length, so the last part needs no closing semicolon. For ";7pt"
      // the first part is empty, start moves to 1, the second part is "7pt", and start 5 ends the
      // loop; the empty face then becomes Verdana.
      for (int start = 0, i = 0; i < 5 && start <= font.Length(); ++i) {
        int semicolon = font.Length();
        font.FindChar(u';', start, &semicolon);
        parts[i] = font.Mid(start, semicolon - start);
        start = semicolon + 1;
      }
    } else {
      const char16_t* names[5] = {u"FontFace", u"FontSize", u"FontWeight", u"FontStyle", u"FontColor"};
      for (int i = 0; i < 5; ++i)
        parts[i] = form->GetAttr(names[i]);
    }
    if (parts[0].IsEmpty())
      parts[0] = u"Verdana";
    if (parts[1].IsEmpty())
      parts[1] = u"8pt";
    // Only trailing empty parts are cut, since inner ones keep later parts in place: a style
    // without a weight gives "Verdana;8pt;;italic". The defaults above guarantee at least face and
    // size.
    int last = 4;
    while (last > 0 && parts[last].IsEmpty())
      --last;
    String text = parts[0];
    for (int i = 1; i <= last; ++i)
      text += u";" + parts[i];
    return text;
  }
  return String();
}

void PropPanel::UpdateDeleteButton() {
  Ref<Element> button = m_container ? m_container->FindElement(u"pbDelProperty") : nullptr;
  if (!button || !button->IsWindow())
    return;
  // Uses the same condition as OnDeletePropertyClicked, so the button is enabled just when a click
  // would remove something. The two must be changed together.
  bool on = m_firstCustomRow >= 0 && m_grid && m_grid->GetSelectedRow() > m_firstCustomRow;
  static_cast<Window*>(button.Get())->SetEnabled(on);
}

// Returns false only for a name that cannot be stored; an error is shown if there is a studio to
// show it. Otherwise it returns true, even if no row for the new property is found to select.
bool PropPanel::AddCustomProperty(const String& name) {
  if (!IsStorableAttributeName(name)) {
    if (m_studio)
      studio::ShowError(u"'" + name +
                        u"' cannot be the name of a property: a name starts with a letter or '_' and holds only "
                        u"letters, digits, '_', '-' and '.'; GUID is kept for the element's identity.", m_studio);
    return false;
  }
  SetValue(name, u"Custom", String(), true);
  // The row is looked up only after SetValue, by the qualified name, so that typing can go on in
  // its value cell.
  int32_t row = FindRow(u"Custom." + name);
  if (row > 0) {
    m_grid->SelectCell(row, kColValue, 0, true);
    m_grid->SetFocus();
  }
  return true;
}

// Makes the same SetValue call as adding does; the last argument, false here, tells removal from
// an empty value.
void PropPanel::RemoveCustomProperty(const String& name) { SetValue(name, u"Custom", String(), false); }

void PropPanel::OnNewPropertyClicked() {
  // Starts empty, so AskStudioText leaves the name field as the form provides it.
  String name;
  if (AskStudioText(m_studio, u"frmCustomProperty", u"efPropertyName", name))
    AddCustomProperty(name);
}

void PropPanel::OnDeletePropertyClicked() {
  // Without a grid the row is -1, which can never exceed a valid m_firstCustomRow, so the grid is
  // not touched below.
  int32_t row = m_grid ? m_grid->GetSelectedRow() : -1;
  if (m_firstCustomRow >= 0 && row > m_firstCustomRow)
    RemoveCustomProperty(m_grid->GetCellText(row, kColName));
}
