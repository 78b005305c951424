// The ActiveX control wizard. Every key is opened for reading only, so a
// class that lacks an optional subkey leaves it missing. The list is read
// once per run, while the form opens; the wizard's state lives by its form
// until ShowCOMWizard returns.
#include "studio/dialogs/AP_COMWizDialog.h"

#include <map>

#include "core/DT_Status.h"
#include "system/DT_COM.h"
#include "system/DT_Registry.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "studio/AP_Studio.h"

namespace {

// Offers the registered automation classes in a grid and hands back the identifiers of the chosen
// one. ShowCOMWizard stores one of these objects under its form and then opens the form modally;
// the two event handlers find it again through the event's SourceForm. The open handler fills the
// classes and the grid in the same order, so grid row n stands for record n - 1, and both the
// details and the final answer rely on that. The entry has to exist before the form opens and is
// erased before the form is destroyed.
class COMWizDialog : public Object {
  DT_OBJECT(COMWizDialog, Object)

public:
  std::vector<COMClassRecord> classes;
  bool controlsOnly = false;
  bool listAll = false;
  String progId;
};

// The key is a bare pointer that doesn't keep the form alive. An entry that outlived its form
// could be found by a later form made at the same address.
std::map<Element*, Ref<COMWizDialog>>& OpenWizards() {
  static std::map<Element*, Ref<COMWizDialog>> wizards;
  return wizards;
}

// The form is set before the lookup, so it can be non-null although null is returned. When the
// event has no source element it is left untouched, which is why callers start it as null.
COMWizDialog* WizardOf(EventRecord& event, Element** form) {
  Ref<Object> source = event.GetArgs().GetElementObject(u"SourceForm");
  if (!source || !source->IsKindOf(u"Element"))
    return nullptr;
  *form = static_cast<Element*>(source.Get());
  auto it = OpenWizards().find(*form);
  return it == OpenWizards().end() ? nullptr : it->second.Get();
}

Grid* ObjectList(Element* form) {
  Ref<Element> grid = form->FindGrid(String(u"grdObjects"));
  return grid ? static_cast<Grid*>(grid.Get()) : nullptr;
}

String DefaultOf(const RegistryKey& key, const char16_t* subkey) {
  RegistryKey sub = key.OpenSubKey(String(subkey), false);
  return sub.IsOpen() ? sub.GetString(String(), String()) : String();
}

// The presence of either key is enough; no value in it is read.
bool Qualifies(const RegistryKey& cls) {
  if (cls.OpenSubKey(String(u"Control"), false).IsOpen())
    return true;
  RegistryKey categories = cls.OpenSubKey(String(u"Implemented Categories"), false);
  return categories.IsOpen() && categories.OpenSubKey(String(kControlCategory), false).IsOpen();
}

void SetDetail(Element* form, const char16_t* name, const String& text) {
  if (Ref<Element> e = form->FindElement(String(name))) {
    Var value;
    value.SetStringW(text);
    e->SetProperty(String(u"caption"), value);
  }
}

}  // namespace

// Splits at the first comma. "ctl.ocx, -12x" gives "ctl.ocx" and -12, because reading stops at the
// first character that isn't a digit; with no digits after the comma the index is 0.
bool ParseToolboxBitmap(const String& text, String& path, int32_t& index) {
  int32_t comma = -1;
  for (int32_t i = 0; i < text.Length() && comma < 0; ++i) {
    if (text.GetAt(i) == u',')
      comma = i;
  }
  if (comma < 0)
    return false;
  path = text.Left(comma);
  int32_t i = comma + 1;
  while (i < text.Length() && (text.GetAt(i) == u' ' || text.GetAt(i) == u'\t'))
    ++i;
  bool negative = i < text.Length() && text.GetAt(i) == u'-';
  if (negative || (i < text.Length() && text.GetAt(i) == u'+'))
    ++i;
  int64_t value = 0;
  for (; i < text.Length() && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i) {
    value = value * 10 + (text.GetAt(i) - u'0');
    // Capping after each digit keeps the next multiplication by ten well inside 64 bits, however
    // long the number is. The result therefore stays between -2147483647 and 2147483647.
    if (value > INT32_MAX)
      value = INT32_MAX;
  }
  index = int32_t(negative ? -value : value);
  return true;
}

std::vector<COMClassRecord> EnumerateCOMClasses(bool controlsOnly, bool listAll) {
  std::vector<COMClassRecord> out;
  RegistryKey root = RegistryKey::Open(String(u"HKEY_CLASSES_ROOT\\CLSID"), false);
  if (!root.IsOpen()) {
    Status::ClearError(true);
    return out;
  }
  auto byName = [](const String& a, const String& b) { return a.CompareNoCase(b) < 0; };
  std::map<String, COMClassRecord, decltype(byName)> found(byName);
  int count = root.GetSubKeyCount();
  for (int i = 0; i < count; ++i) {
    String id;
    RegistryKey cls = root.EnumSubKey(i, id);
    if (!cls.IsOpen())
      continue;
    // listAll admits a class whatever this test says, so controlsOnly matters just when listAll is
    // false. With both false the list stays empty.
    bool qualifies = controlsOnly && Qualifies(cls);
    if (!qualifies && !listAll)
      continue;
    COMClassRecord record;
    record.classId = id;
    record.name = cls.GetString(String(), String());
    record.progId = DefaultOf(cls, u"ProgId");
    // The name is the map's key and the ProgID is part of the wizard's answer, so a class lacking
    // either can't be offered.
    if (record.name.IsEmpty() || record.progId.IsEmpty())
      continue;
    // The result can be ignored: without a comma the record keeps its empty path and index -1.
    ParseToolboxBitmap(DefaultOf(cls, u"ToolboxBitmap32"), record.toolboxPath, record.toolboxIndex);
    record.typeLib = DefaultOf(cls, u"Typelib");
    record.server = DefaultOf(cls, u"InprocServer32");
    record.version = DefaultOf(cls, u"Version");
    if (!record.typeLib.IsEmpty()) {
      RegistryKey lib = RegistryKey::Open(
          String(u"HKEY_CLASSES_ROOT\\TypeLib\\") + record.typeLib + u"\\" + record.version, false);
      if (lib.IsOpen())
        record.typeLibName = lib.GetString(String(), String());
    }
    // emplace doesn't replace an existing key, so the old entry goes first. After "Calendar" and
    // then "CALENDAR", one entry remains, with the second spelling and the second record.
    auto it = found.find(record.name);
    if (it != found.end())
      found.erase(it);
    found.emplace(record.name, record);
  }
  // Keys that are absent are normal here, so an error status left by looking for them must not
  // reach the caller.
  Status::ClearError(true);
  for (auto& entry : found)
    out.push_back(entry.second);
  return out;
}

void FillCOMClassList(Grid* grid, const std::vector<COMClassRecord>& classes, const String& progId) {
  if (!grid)
    return;
  grid->Clear(true);
  int32_t select = -1;
  for (size_t i = 0; i < classes.size(); ++i) {
    int32_t row = int32_t(i) + 1;
    grid->SetCellText(classes[i].name, row, 1);
    grid->SetCellText(classes[i].typeLibName, row, 2);
    // When several records share the ProgID, the last matching row is the one selected.
    if (!progId.IsEmpty() && classes[i].progId.EqualsNoCase(progId))
      select = row;
  }
  if (select > 0)
    grid->SetSelectedRow(select);
}

void ReadDefaultInterfaces(const String& classId, String& defaultIID, String& eventsIID) {
  plat::ClassId id;
  if (!plat::ParseClassId(classId.GetWChars(), &id))
    return;
  ComTypeInfoPtr info = GetClassTypeInfo(id);
  if (!info.Exists())
    return;
  ComTypeInfoPtr main, events;
  if (!GetDefaultInterfaces(info.Get(), &main, &events))
    return;
  auto guidOf = [](const ComTypeInfoPtr& type) {
    plat::AutoTypeAttr* attr = nullptr;
    if (!type.Exists() || type->GetTypeAttr(&attr) != plat::AR_OK || !attr)
      return String();
    // The text is made before the attributes are released, since attr must not be read after that.
    String text(plat::FormatClassId(attr->guid).c_str());
    type->ReleaseTypeAttr(attr);
    return text;
  };
  defaultIID = guidOf(main);
  eventsIID = guidOf(events);
}

bool ShowCOMWizard(Object* owner, bool controlsOnly, bool listAll, String& progId, String& classId,
                   String& defaultIID, String& eventsIID) {
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmWizCOM", owner) : nullptr;
  if (!made || !made->IsKindOf(u"Form"))
    return false;
  Form* form = static_cast<Form*>(made.Get());
  Ref<COMWizDialog> wizard = DT_NEW COMWizDialog();
  wizard->controlsOnly = controlsOnly;
  wizard->listAll = listAll;
  wizard->progId = progId;
  // Registered before Open, because the handler that fills the list runs while the form opens and
  // looks the wizard up here.
  OpenWizards()[form] = wizard;
  Var result;
  form->Open(result, true, owner && owner->IsKindOf(u"Form") ? static_cast<Form*>(owner) : nullptr, String());
  bool cancelled = form->WasCancelled();
  Grid* grid = ObjectList(form);
  // The selection has to be read while the grid still exists. The records outlast the form, as the
  // local reference keeps the wizard alive after its map entry is erased.
  int32_t row = grid ? grid->GetSelectedRow() : -1;
  OpenWizards().erase(form);
  form->Destroy();
  // OK without a class to answer (an empty list, nothing selected) is taken
  // as cancelled: the caller's values stay.
  if (cancelled || row < 1 || size_t(row) > wizard->classes.size())
    return false;
  const COMClassRecord& record = wizard->classes[size_t(row) - 1];
  progId = record.progId;
  classId = record.classId;
  // Emptied first because ReadDefaultInterfaces returns early, without touching them, when the
  // class id can't be parsed or no type information is found.
  defaultIID = String();
  eventsIID = String();
  ReadDefaultInterfaces(classId, defaultIID, eventsIID);
  Status::ClearError(true);
  return true;
}

void OnCOMWizardOpened(EventRecord& event) {
  Element* form = nullptr;
  COMWizDialog* wizard = WizardOf(event, &form);
  if (!wizard)
    return;
  // Reading a large class store takes a while: the studio's progress shows
  // (once the reading lasts long enough) until the list is filled.
  studio::SetProgress(u"Searching for ActiveX objects...", -1);
  // The records are stored before the grid is filled, so a selection event raised during filling
  // would already find them.
  wizard->classes = EnumerateCOMClasses(wizard->controlsOnly, wizard->listAll);
  Grid* grid = ObjectList(form);
  FillCOMClassList(grid, wizard->classes, wizard->progId);
  if (grid)
    grid->FitColumn(2, Unit());
  studio::EndProgress();
}

void OnCOMWizardSelection(EventRecord& event) {
  Element* form = nullptr;
  COMWizDialog* wizard = WizardOf(event, &form);
  Grid* grid = form ? ObjectList(form) : nullptr;
  if (!wizard || !grid)
    return;
  int32_t row = grid->GetSelectedRow();
  // Without a valid row the details shown before stay as they are.
  if (row < 1 || size_t(row) > wizard->classes.size())
    return;
  const COMClassRecord& record = wizard->classes[size_t(row) - 1];
  SetDetail(form, u"txtProgId", record.progId);
  SetDetail(form, u"txtGUID", record.classId);
  SetDetail(form, u"txtPath", record.server);
}
