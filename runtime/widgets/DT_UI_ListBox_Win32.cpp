// The list box's item operations and value (see DT_UI_ListBox_Win32.h).
#include "widgets/DT_UI_ListBox_Win32.h"

#include "core/DT_Status.h"
#include "values/DT_VarFit.h"

// Maps items onto grid rows, where row 0 is not an item, and keeps the data column hidden whenever
// the grid is created or cleared.
ListBox::ListBox() = default;

void ListBox::AddEntry(const String& text, const Var& value) {
  // The count includes row 0, so it is also the next free row: with 3 items it is 4, which becomes
  // item 3.
  const int32_t row = GetRowCount();
  SetCellText(text, row, 1);
  SetCellValue(row, 2, value, true, true, true);
}

int32_t ListBox::GetSelectedEntry() {
  const std::vector<int32_t>& rows = GetSelectedRowList();
  return rows.empty() ? -1 : rows.front() - 1;
}

void ListBox::RemoveAllEntries() {
  Clear(true);
  SetColVisible(2, false);
}

String ListBox::GetEntryText(int32_t index) { return GetCellValue(index + 1, 1).GetStringW(); }

void ListBox::GetEntryData(Var& out, int32_t index) { out = GetCellValue(index + 1, 2); }

void ListBox::Create() {
  Status::ClearError();
  Grid::Create();
  SetColVisible(2, false);
}

void ListBox::GetValue(Var& out) {
  const int32_t selected = GetSelectedEntry();
  // Without a selection, out keeps what the caller had in it.
  if (selected >= 0)
    out.SetStringW(GetEntryText(selected));
}

void ListBox::SetValue(const Var& in) {
  const int32_t count = GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    Var text;
    text.SetStringW(GetEntryText(i));
    // The first match wins among equal texts; without a match the selection stays.
    if (VarDataMatches(text, in)) {
      SelectEntry(i);
      return;
    }
  }
}

bool ListBox::InitListBox(AttributeSet*, NodeId*) {
  SetOptions(kOptions, ~kOptions);
  return true;
}
