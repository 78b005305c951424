// The form designer's settings and the grid-size dialog.
#include "studio/forms/AP_FormLayout.h"

#include <cmath>

#include "core/DT_List.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Menu_Toggles.h"
#include "studio/forms/AP_FormNode.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Unit.h"
#include "values/DT_Var.h"

namespace {

// Turns stored settings and typed text into usable grid steps and hands changed settings to the
// form that owns the selection. Steps pass ClampStep when they are read as well as when they are
// typed, so a stored 0 still acts as 2. The dialog stores the steps before it asks for a new
// layout, because the layout reads them back from the settings.
int32_t ClampStep(double pixels) {
  if (!(pixels >= 2))  // NaN too
    return 2;
  if (pixels >= 255)
    return 255;
  return int32_t(pixels);
}

}  // namespace

int32_t GetFormGridX() {
  int32_t x = 0, y = 0;
  GetFormGrid(x, y);
  return ClampStep(x);
}

int32_t GetFormGridY() {
  int32_t x = 0, y = 0;
  GetFormGrid(x, y);
  return ClampStep(y);
}

int32_t GridStepFromText(const String& text) {
  Unit unit = Unit::FromText(text);
  double pixels = unit.GetPixels(true, nullptr);
  // Rounds halves up before clamping: 7.5 pixels become 8, while 1.2 becomes 1 and is then raised
  // to 2.
  return ClampStep(std::floor(pixels + 0.5));
}

void ShowGridSizeDialog() {
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmGridSize", nullptr) : nullptr;
  if (!made || !made->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(made.Get());
  Var result;
  form->Open(result, true, nullptr, String());
  Var chosen;
  form->GetResult(chosen);
  if (chosen.GetStringW().EqualsNoCase(u"OK")) {
    auto entry = [&](const char16_t* name) {
      Var text;
      Ref<Element> field = form->FindElement(name);
      if (field)
        field->GetProperty(String(u"text"), text);
      return GridStepFromText(text.GetStringW());
    };
    // Both fields are read before the form is closed and destroyed below.
    int32_t x = entry(u"efX"), y = entry(u"efY");
    SetFormGrid(x, y);
    RelayoutDesignSurface();
  }
  form->Close();
  form->Destroy();
}

namespace {

// The form node above the first selected node; null when none.
FormNode* FormOfSelection() {
  Ref<List<String>> selected = studio::SelectedNodeIds();
  if (!selected || !selected->GetHead())
    return nullptr;
  // Only the first selected node counts, even if the selection spans several forms.
  NodeHandler* handler = studio::FindNodeHandler(selected->GetHead()->value);
  NodeHandler* form = handler ? handler->FindUp(u"FormNode") : nullptr;
  return static_cast<FormNode*>(form);
}

}  // namespace

void GroupElementsOfSelection(const String& alignment) {
  if (FormNode* form = FormOfSelection())
    form->GroupSelectedElements(alignment);
}

void RelayoutDesignSurface() {
  FormNode* form = FormOfSelection();
  if (!form)
    return;
  form->ApplyLayoutMode();
  form->UpdateInsertionTarget();
}
