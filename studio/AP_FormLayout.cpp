// The form designer's settings and the grid-size dialog.
#include "studio/AP_FormLayout.h"

#include <cmath>

#include "core/DT_List.h"
#include "db/DT_DB_Settings.h"
#include "studio/AP_App.h"
#include "studio/AP_FormNode.h"
#include "studio/AP_Menu.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Unit.h"
#include "values/DT_Var.h"

namespace {

struct FormLayoutSettings {
  bool loaded = false;
  bool absolute = true;
  int32_t gridX = 10, gridY = 10;
};

// Cuts the fraction off and keeps the result in 2..255: 1.9 gives 2, 7.9 gives 7, 300 gives 255.
// Both bounds are tested before the cast, because converting a NaN or an out-of-range double to
// int32_t is undefined.
int32_t ClampStep(double pixels) {
  if (!(pixels >= 2))  // NaN too
    return 2;
  if (pixels >= 255)
    return 255;
  return int32_t(pixels);
}

// Reads the store on the first call only; later calls return the same object, which the setters
// change in place. The member defaults serve as fallbacks, and stored steps pass through
// ClampStep, so a stored 0 becomes 2.
FormLayoutSettings& Current() {
  static FormLayoutSettings settings;
  if (!settings.loaded) {
    settings.loaded = true;
    Var gx = Settings::Load(nullptr, u"FormGridX", Var::VarFromInt32(settings.gridX));
    Var gy = Settings::Load(nullptr, u"FormGridY", Var::VarFromInt32(settings.gridY));
    Var abs = Settings::Load(nullptr, u"FormLayoutAbs", Var::VarFromBool(settings.absolute));
    settings.gridX = ClampStep(gx.GetInt32());
    settings.gridY = ClampStep(gy.GetInt32());
    settings.absolute = abs.GetBool();
  }
  return settings;
}

// Kept apart from FormLayoutSettings because snap is not saved here; it is on until
// LoadFormLayoutSettings copies the menu toggle.
bool& SnapFlag() {
  static bool snap = true;
  return snap;
}

}  // namespace

void LoadFormLayoutSettings() {
  // Called only to force the first read. A repeated load leaves mode and grid alone but takes the
  // snap toggle again.
  Current();
  SnapFlag() = IsMenuToggleOn(u"FormLayoutSnap");
}

void UnloadFormLayoutSettings() {}

bool IsFormLayoutAbsolute() { return Current().absolute; }
bool IsFormLayoutSnap() { return SnapFlag(); }
int32_t GetFormGridX() { return Current().gridX; }
int32_t GetFormGridY() { return Current().gridY; }

void SetFormLayoutMode(int32_t mode) {
  Current().absolute = mode == 1;
  Settings::Save(nullptr, u"FormLayoutAbs", Var::VarFromBool(Current().absolute));
  RelayoutDesignSurface();
}

// Stores the steps unclamped, so callers bring them to 2..255 first, as ShowGridSizeDialog does
// through GridStepFromText.
void SetFormGrid(int32_t x, int32_t y) {
  Current().gridX = x;
  Current().gridY = y;
  Settings::Save(nullptr, u"FormGridX", Var::VarFromInt32(x));
  Settings::Save(nullptr, u"FormGridY", Var::VarFromInt32(y));
  RelayoutDesignSurface();
}

void SetFormLayoutSnap(bool on) { SnapFlag() = on; }

int32_t GridStepFromText(const String& text) {
  Unit unit = Unit::FromText(text);
  double pixels = unit.GetPixels(true, nullptr);
  // Rounds before clamping, since ClampStep alone would cut the fraction: 7.5 pixels become 8, 7.4
  // become 7.
  return ClampStep(std::floor(pixels + 0.5));
}

void ShowGridSizeDialog() {
  StudioApp* studio = GetStudioApp();
  Ref<Object> made = studio ? studio->ShowStudioForm(u"frmGridSize", nullptr) : nullptr;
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
    // Both fields are read while the form still exists, then set together, so the surface is laid
    // out once.
    int32_t x = entry(u"efX"), y = entry(u"efY");
    SetFormGrid(x, y);
  }
  form->Close();
  form->Destroy();
}

namespace {

// The form node above the first selected node; null when none.
FormNode* FormOfSelection() {
  StudioApp* studio = GetStudioApp();
  Ref<List<String>> selected = studio ? studio->GetSelectedNodeIds() : nullptr;
  if (!selected || !selected->GetHead())
    return nullptr;
  // Only the first selected node decides which form is meant, even when the selection spans
  // several.
  NodeHandler* handler = studio->GetNodeHandler(selected->GetHead()->value);
  NodeHandler* form = handler ? handler->FindUp(u"FormNode") : nullptr;
  return static_cast<FormNode*>(form);
}

}  // namespace

bool IsSelectionFormDesigned() {
  FormNode* form = FormOfSelection();
  return form && form->GetDesignForm();
}

void GroupElementsOfSelection(const String& alignment) {
  if (FormNode* form = FormOfSelection())
    form->GroupSelectedElements(alignment);
}

void RelayoutDesignSurface() {
  FormNode* form = FormOfSelection();
  // Without a form above the selection nothing is laid out, but the setters have already saved
  // their values.
  if (!form)
    return;
  form->ApplyLayoutMode();
  form->UpdateInsertionTarget();
}
