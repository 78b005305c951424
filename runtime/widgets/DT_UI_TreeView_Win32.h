// TreeView (ui-TreeView): a hierarchy of items, each named by a unique text
// key (case ignored), with a text, images and an application value. It is a
// grid whose rows are the items: the item's text and images sit in column 1
// of its row, the grid's tree of rows (parent and sibling links, expand and
// collapse) is the hierarchy, and the grid paints, scrolls and selects.
//
// Invariants: every item has exactly one row, and every row but row 0 one
// item, except the stand-in row of an item whose children are made on demand
// (below). Items find their rows by the grid's row identifier, never by a
// saved index: "ItemDeleted" handlers run while a removal is under way and
// may change the rows. Inserting a key that is already present removes the
// old item and its subtree first (with their "ItemDeleted"), then inserts.
//
// Children made on demand: a folded item may be marked as having children
// not made yet. It shows its expander, drawn for the stand-in: one row
// without an item, its only child, hidden while the item is folded. When the
// item first unfolds (by the user or by code), a drop lands on the stand-in,
// or MakeChildItems asks for them, the stand-in goes and the tree's item
// source inserts the children; rows inserted then keep the selection and the
// scroll position. Without a source the item simply loses its stand-in.
//
// Model and the item operations here; script members in _Members. Main
// thread only.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/DT_NoCaseKey.h"
#include "widgets/DT_UI_Grid_Win32.h"

// The item operations the studio uses on a tree view, in slot order.
class TreeItemInterface {
public:
  virtual ~TreeItemInterface() = default;
  virtual void InsertItemNamed(const char16_t* keyParent, const char16_t* key, const char16_t* text,
                               const char16_t* imageName, const char16_t* imageExpandedName, const Var& data,
                               const char16_t* afterKey, bool first, bool canHaveChildren) = 0;
  virtual void InsertItem(const char16_t* keyParent, const char16_t* key, const char16_t* text, Image* image,
                          Image* imageExpanded, const Var& data, const char16_t* afterKey, bool first, bool expand,
                          bool canHaveChildren) = 0;
  virtual void AddItem(const char16_t* key, const char16_t* text, uint32_t data) = 0;
  virtual void ExpandItem(const char16_t* key) = 0;
  virtual void CollapseItem(const char16_t* key) = 0;
  virtual void CollapseAllItems() = 0;
  virtual String GetSelectedItem() = 0;
  virtual void GetItemData(const char16_t* key, Var& out) = 0;
  virtual void RemoveAllItems() = 0;
  virtual void RemoveItem(const char16_t* key) = 0;
  virtual void EnsureItemVisible(const char16_t* key) = 0;
  virtual void SelectItem(const char16_t* key) = 0;
  virtual void SetItemText(const char16_t* key, const char16_t* text) = 0;
  virtual void SetItemImages(const char16_t* key, uint32_t mask, Image* image, Image* imageExpanded,
                             Image* overlay1, Image* overlay2) = 0;
  virtual void SetItemImagesNamed(const char16_t* key, const char16_t* imageName, const char16_t* imageExpandedName,
                                  const char16_t* overlay1Name, const char16_t* overlay2Name) = 0;
};

class TreeView;

// What makes the children of an item marked as having children on demand,
// installed by the tree's owner. The tree holds it, so either may go first.
class TreeItemSource : public Object {
  DT_OBJECT(TreeItemSource, Object)

public:
  // Inserts every child item of the item (InsertItem under its key).
  virtual void MakeChildItems(TreeView* tree, const String& key) = 0;
};

class TreeView : public Grid, public TreeItemInterface {
  DT_OBJECT(TreeView, Grid)
  DT_SCRIPT_TYPE("ui-TreeView", Grid)

public:
  // The grid options a tree view always has.
  static constexpr uint32_t kOptions = GridVScroll | GridHScroll | GridTreeRootLines | GridMultipleSel |
                                       GridTreeLines | GridRowSelect | GridSnapRight | GridSolidNonCell |
                                       GridPopout | GridBorder;

  struct TreeItem {
    String text;
    String key;
    Var data;
    int32_t rowId = 0;  // the grid's row identifier; 0 until the row exists
    int32_t standInId = 0;  // the stand-in row of children made on demand; 0 for none
    Ref<Image> image, imageExpanded, overlay1, overlay2;
  };

  TreeView();
  ~TreeView() override;

  // --- TreeItemInterface ---------------------------------------------------------
  void InsertItemNamed(const char16_t* keyParent, const char16_t* key, const char16_t* text,
                       const char16_t* imageName, const char16_t* imageExpandedName, const Var& data,
                       const char16_t* afterKey, bool first, bool canHaveChildren) override;
  void InsertItem(const char16_t* keyParent, const char16_t* key, const char16_t* text, Image* image,
                  Image* imageExpanded, const Var& data, const char16_t* afterKey, bool first, bool expand,
                  bool canHaveChildren) override;
  void AddItem(const char16_t* key, const char16_t* text, uint32_t data) override;
  void ExpandItem(const char16_t* key) override;
  void CollapseItem(const char16_t* key) override;
  void CollapseAllItems() override;
  String GetSelectedItem() override;
  void GetItemData(const char16_t* key, Var& out) override;
  void RemoveAllItems() override;
  void RemoveItem(const char16_t* key) override;
  void EnsureItemVisible(const char16_t* key) override;
  void SelectItem(const char16_t* key) override;
  void SetItemText(const char16_t* key, const char16_t* text) override;
  void SetItemImages(const char16_t* key, uint32_t mask, Image* image, Image* imageExpanded, Image* overlay1,
                     Image* overlay2) override;
  void SetItemImagesNamed(const char16_t* key, const char16_t* imageName, const char16_t* imageExpandedName,
                          const char16_t* overlay1Name, const char16_t* overlay2Name) override;

  // --- further operations ---------------------------------------------------------
  // The item's row index, or -1.
  int32_t FindItemRow(const char16_t* key);
  RowNode* FindItemNode(const char16_t* key);
  String KeyOfRow(const RowNode* node);
  // Siblings; root rows, which the grid does not link, are siblings in row
  // order.
  const RowNode* PrevSibling(const RowNode* node);
  const RowNode* NextSibling(const RowNode* node);
  String KeyAtRow(int32_t row);
  void SetItemData(const char16_t* key, const Var& value);
  String GetItemText(const char16_t* key);
  std::vector<String> GetSelectedKeys();
  void SetSelectedKeys(const std::vector<String>& keys);
  // An application image resource by name; null without one.
  Ref<Image> ResolveImage(const char16_t* name);
  size_t GetItemCount() const { return m_byKey.size(); }

  // --- children made on demand ---------------------------------------------------
  void SetItemSource(TreeItemSource* source) { m_itemSource = source; }
  TreeItemSource* GetItemSource() const { return m_itemSource.Get(); }
  // Marks a folded item that has no child items as having children not made
  // yet; false (nothing done) for an unknown, unfolded or parent item.
  bool SetChildrenOnDemand(const char16_t* key);
  // The item's children are not made yet.
  bool HasChildrenOnDemand(const char16_t* key);
  // Makes the children of an item so marked now (the item stays as folded as
  // it was); false when there was nothing to make.
  bool MakeChildItems(const char16_t* key);
  bool InitTreeView(AttributeSet* attributes, NodeId* node);

  void Create() override;
  void Drop(plat::Point point, int32_t effect, DataTransfer* transfer) override;
  void FireDragRequest(const Var& args) override;
  void OnRowExpandChanged(int32_t id) override;

private:
  TreeItem* Find(const char16_t* key);
  TreeItem* ItemOfRowId(int32_t id);
  // Removes the items of a row and its descendants, children first, each
  // with its "ItemDeleted"; the rows stay.
  void DeleteItemTree(int32_t rowId);
  void RefreshItemImages(TreeItem* item);
  // A row inserted while an item's children are made keeps the selection
  // where it was (a row inserted otherwise clears it, as a grid's does).
  void InsertItemRow(int32_t index);
  // Removes an item's stand-in row (nothing without one).
  void RemoveStandIn(TreeItem* item);

  // Items by key, case ignored.
  std::unordered_map<String, std::unique_ptr<TreeItem>, NoCaseKeyHash, NoCaseKeyEqual> m_byKey;
  std::unordered_map<int32_t, TreeItem*> m_byRow;
  Ref<TreeItemSource> m_itemSource;
  int32_t m_makingChildren = 0;  // MakeChildItems calls under way
};
