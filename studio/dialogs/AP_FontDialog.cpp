// The font dialog. While it runs, the form's dialog data (the value being
// edited and the default value) is found by the form: the handlers of its
// elements read and write it. The value changes only when OK is clicked; the
// sample follows every change of the controls but writes nothing.
#include "studio/dialogs/AP_FontDialog.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/DT_OptionWords.h"
#include "platform/gfx/Font.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "studio/AP_Studio.h"

namespace {

// The state of one running dialog. The value is what ShowFontDialog writes back to its caller; the
// defaults serve only the sample and are never merged into the value.
class DialogData : public Object {
  DT_OBJECT(DialogData, Object)

public:
  FontValue value;
  FontValue defaults;
};

// The dialogs that are open, by their form.
std::map<Element*, Ref<DialogData>>& OpenDialogs() {
  // The keys are bare pointers that keep no form alive. ShowFontDialog adds its entry before
  // opening the form and erases it before Destroy, so no key outlives its form.
  static std::map<Element*, Ref<DialogData>> dialogs;
  return dialogs;
}

// Null for a form that ShowFontDialog is not running, which makes the handlers do nothing.
DialogData* DataOf(Element* form) {
  auto it = OpenDialogs().find(form);
  return it == OpenDialogs().end() ? nullptr : it->second.Get();
}

// The pointer returned carries no reference of its own; while the dialog runs, ShowFontDialog
// holds the form.
Element* SourceForm(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  return form && form->IsKindOf(u"Element") ? static_cast<Element*>(form.Get()) : nullptr;
}

Grid* FontList(Element* form) {
  Ref<Element> grid = form->FindGrid(String(u"grdList"));
  return grid ? static_cast<Grid*>(grid.Get()) : nullptr;
}

bool Checked(Element* form, const char16_t* name) {
  Ref<Element> e = form->FindElement(String(name));
  return e && e->GetValueBool();
}

void Check(Element* form, const char16_t* name, bool on) {
  if (Ref<Element> e = form->FindElement(String(name))) {
    Var value;
    value.SetBool(on);
    e->SetValue(value);
  }
}

// The installed families, each once without regard to case, in ascending
// order without case.
std::vector<String> FamilyRows() {
  // The comparison both sorts and removes repeats: emplace keeps the first spelling, so "Courier",
  // "arial", "Arial" give the rows arial, Courier.
  std::map<String, String, bool (*)(const String&, const String&)> byName(
      [](const String& a, const String& b) { return a.CompareNoCase(b) < 0; });
  for (const std::string& family : plat::FontFamilies()) {
    String name = String::FromUtf8(family.c_str(), int(family.size()));
    byName.emplace(name, name);
  }
  std::vector<String> rows;
  for (const auto& entry : byName)
    rows.push_back(entry.second);
  return rows;
}

}  // namespace

void FillFontControls(Element* form, const FontValue& value) {
  if (Grid* list = FontList(form)) {
    list->Clear(true);
    list->SetCellText(String(u"(Default)"), 1, 1);
    // Row 1 is "(Default)" and the families start at row 2. An empty face, or one that is not
    // installed, leaves row 1 selected. The test for select == 1 in the loop stops the search at
    // the first match.
    int32_t select = 1;
    int32_t row = 2;
    for (const String& family : FamilyRows()) {
      list->SetCellText(family, row, 1);
      if (select == 1 && !value.face.IsEmpty() && family.EqualsNoCase(value.face))
        select = row;
      ++row;
    }
    list->SetSelectedRow(select);
    list->EnsureVisible(select, 1);
  }
  if (Ref<Element> size = form->FindElement(String(u"cbSize"))) {
    Var height;
    if (!value.size.IsEmpty())
      height.SetStringW(value.size);
    size->SetValue(height);
  }
  Check(form, u"rbRegular", value.weight.EqualsNoCase(u"regular"));
  Check(form, u"rbBold", value.weight.EqualsNoCase(u"bold"));
  // Exactly one of the three choices is on: any weight other than regular or bold, the empty one
  // included, shows as default.
  Check(form, u"rbDefault", !value.weight.EqualsNoCase(u"regular") && !value.weight.EqualsNoCase(u"bold"));
  Check(form, u"chkItalic", HasOptionWord(value.style, u"italic"));
  Check(form, u"chkUnderline", HasOptionWord(value.style, u"underline"));
  Check(form, u"chkStrikeout", HasOptionWord(value.style, u"strikeout"));
  if (Ref<Element> color = form->FindElement(String(u"efColor"))) {
    Var text;
    text.SetStringW(value.color);
    color->SetProperty(String(u"caption"), text);
  }
}

FontValue ReadFontControls(Element* form) {
  FontValue spec;
  if (Grid* list = FontList(form)) {
    int32_t row = list->GetSelectedRow();
    // Row 1 is "(Default)", so it leaves the face empty, as does having no row selected.
    if (row > 1)
      spec.face = list->GetCellValue(row, 1).GetStringW();
  }
  // The default choice needs no test of its own: when neither of these is on, the weight stays
  // empty, which stands for the default.
  if (Checked(form, u"rbRegular"))
    spec.weight = u"Regular";
  else if (Checked(form, u"rbBold"))
    spec.weight = u"Bold";
  // The order of this table fixes the order of the words in the style, whatever order the boxes
  // were ticked in.
  const struct {
    const char16_t* box;
    const char16_t* word;
  } styles[] = {{u"chkItalic", u"italic"}, {u"chkUnderline", u"underline"}, {u"chkStrikeout", u"strikeout"}};
  for (const auto& s : styles) {
    if (!Checked(form, s.box))
      continue;
    AppendOptionWord(spec.style, s.word);
  }
  if (Ref<Element> color = form->FindElement(String(u"efColor"))) {
    spec.color = color->GetValueString();
    spec.color.Trim();
  }
  if (Ref<Element> size = form->FindElement(String(u"cbSize")))
    spec.size = size->GetValueString();
  return spec;
}

// Works on a copy, so defaults reach the sample but never the edited value. Each field is replaced
// as a whole: with "italic" ticked and a default style of "underline" the sample is italic only.
// ApplyDefaults comes last, so the caller's defaults take precedence over its own.
void UpdateFontSample(Element* form, const FontValue& defaults) {
  FontValue spec = ReadFontControls(form);
  if (spec.face.IsEmpty()) spec.face = defaults.face;
  if (spec.size.IsEmpty()) spec.size = defaults.size;
  if (spec.style.IsEmpty()) spec.style = defaults.style;
  if (spec.weight.IsEmpty()) spec.weight = defaults.weight;
  if (spec.color.IsEmpty()) spec.color = defaults.color;
  spec.ApplyDefaults();
  Ref<Element> sample = form->FindElement(String(u"txtSample"));
  if (sample && sample->IsWindow())
    static_cast<Window*>(sample.Get())->SetFontObject(Font::FromSpec(spec.GetSpec()).Get());
}

bool ShowFontDialog(Object* owner, String& value, const String& defaultValue) {
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmFontDialog", owner) : nullptr;
  if (!made || !made->IsKindOf(u"Form")) {
    // The caller gets the value in its normal form even when no dialog can be shown.
    value = FontValue::FromSpec(value).GetSpec();
    return false;
  }
  Form* form = static_cast<Form*>(made.Get());
  Ref<DialogData> data = DT_NEW DialogData();
  data->value = FontValue::FromSpec(value);
  data->defaults = FontValue::FromSpec(defaultValue);
  FillFontControls(form, data->value);
  // Registered after the controls are filled and before the form opens: a change event raised by
  // the filling finds no data and is ignored, while events of the open dialog find theirs.
  OpenDialogs()[form] = data;
  Var result;
  Form* ownerForm = owner && owner->IsKindOf(u"Form") ? static_cast<Form*>(owner) : nullptr;
  form->Open(result, true, ownerForm, String());
  bool cancelled = form->WasCancelled();
  // OK's own handler may still be queued: the controls are read here too.
  if (!cancelled)
    data->value = ReadFontControls(form);
  // The controls have been read by now, so the form can go. A handler that runs after this finds
  // no data. The local reference keeps the data alive for the line that writes the value back.
  OpenDialogs().erase(form);
  form->Destroy();
  value = data->value.GetSpec();
  return !cancelled;
}

// Needs only the defaults; the rest of the sample is read from the controls, and the stored value
// is not touched.
void OnFontDialogChanged(EventRecord& event) {
  Element* form = SourceForm(event);
  if (DialogData* data = form ? DataOf(form) : nullptr)
    UpdateFontSample(form, data->defaults);
}

void OnFontDialogOK(EventRecord& event) {
  Element* form = SourceForm(event);
  if (DialogData* data = form ? DataOf(form) : nullptr)
    data->value = ReadFontControls(form);
}

// The colour chooser starts from the colour in the field and returns its choice in the same
// string. When it is cancelled, the field and the sample stay as they are.
void OnFontDialogColor(EventRecord& event) {
  Element* form = SourceForm(event);
  DialogData* data = form ? DataOf(form) : nullptr;
  Ref<Element> field = form ? form->FindElement(String(u"efColor")) : nullptr;
  if (!data || !field)
    return;
  String color = field->GetCaption();
  // The chooser takes a native window as its owner; 0 means none, for a form that is not a window.
  uintptr_t owner = form->IsWindow() ? reinterpret_cast<uintptr_t>(static_cast<Window*>(form)->GetNativeWindow()) : 0;
  if (!ChooseColorDialog(owner, color))
    return;
  Var text;
  text.SetStringW(color);
  // The field has to be set before the sample is refreshed, because UpdateFontSample reads the
  // colour from the control.
  field->SetValue(text);
  UpdateFontSample(form, data->defaults);
}
