// ListBox (ui-ListBox): a grid used as a one-column list. Item i is row
// i + 1; its text is the cell in column 1 and its value the cell in column 2,
// which stays hidden. Selection, painting, scrolling and keys are the grid's;
// the value is the selected item's text.
//
// Its class name is "ListBox": a list box is no tree, and code that finds a
// "TreeView" may use a tree's item operations on it.
#pragma once

#include "widgets/DT_UI_Grid_Win32.h"

class ListBox : public Grid {
  DT_OBJECT(ListBox, Grid)
  DT_SCRIPT_TYPE("ui-ListBox", Grid)

public:
  // The grid options a list box always has.
  static constexpr uint32_t kOptions =
      GridVScroll | GridRowSelect | GridSnapRight | GridSolidNonCell | GridPopout | GridBorder;

  ListBox();

  // --- the item operations ----------------------------------------------------
  void AddEntry(const String& text, const Var& value);
  // -1 when no item is selected.
  int32_t GetSelectedEntry();
  void SelectEntry(int32_t index) { SetSelectedRow(index + 1); }
  int32_t GetEntryCount() { return GetRowCount() - 1; }
  void RemoveAllEntries();
  void RemoveEntry(int32_t index) { DeleteRow(index + 1); }
  String GetEntryText(int32_t index);
  virtual void GetEntryData(Var& out, int32_t index);
  bool InitListBox(AttributeSet* attributes, NodeId* node);

  void Create() override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
};
