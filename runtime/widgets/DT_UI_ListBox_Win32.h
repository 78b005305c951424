// ListBox (ui-ListBox): a grid used as a one-column list. Item i is row
// i + 1; its text is the cell in column 1 and its value the cell in column 2,
// which stays hidden. Selection, painting, scrolling and keys are the grid's;
// the value is the selected item's text.
//
// Its class name is "TreeView", not "ListBox": the studio's finder for list
// boxes (Element::FindListBox) looks for "TreeView". Code that finds a
// "TreeView" and wants a tree's item operations must check the real class.
#pragma once

#include "widgets/DT_UI_Grid_Win32.h"

class ListBox : public Grid {
public:
  using DtSelf = ListBox;
  using Super = Grid;
  static constexpr const char16_t* ClassName() { return u"TreeView"; }
  static bool KindChainMatches(const char16_t* name) {
    return KindNameEquals(name, u"TreeView") || Grid::KindChainMatches(name);
  }
  const char16_t* GetClassName() const override { return u"TreeView"; }
  bool IsKindOf(const char16_t* name) const override { return KindChainMatches(name); }
  DT_SCRIPT_TYPE("ui-ListBox", Grid)

public:
  // The grid options a list box always has: VScroll, RowSelect, SnapRight,
  // SolidNonCell, popout and border.
  static constexpr uint32_t kOptions = 0xC90804;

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
