// The tree view's items over the grid's rows (see DT_UI_TreeView_Win32.h).
#include "widgets/DT_UI_TreeView_Win32.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "ui/DT_UI_GDI.h"

namespace {

bool IsNullKey(const char16_t* key) { return key == nullptr; }

// The deepest last descendant of a row: its last child, that one's last
// child, and so on; the row itself without children.
const RowNode* DeepestLast(const RowNode* node) {
  // For A with children B and C, where C has a child D, the result is D. Rows stand in depth-first
  // order, so this is the last row of the whole subtree, and the place just below it is the first
  // one outside.
  while (node && node->firstChild) {
    const RowNode* last = node->firstChild;
    while (last->nextSibling)
      last = last->nextSibling;
    node = last;
  }
  return node;
}

}  // namespace

TreeView::TreeView() = default;
TreeView::~TreeView() = default;

// m_byKey owns the items and m_byRow only points to them, so an item must leave both maps
// together. The pointer returned here is good only until its item is removed, which event handlers
// can do.
TreeView::TreeItem* TreeView::Find(const char16_t* key) {
  if (IsNullKey(key))
    return nullptr;
  auto it = m_byKey.find(std::u16string_view(key));
  return it == m_byKey.end() ? nullptr : it->second.get();
}

TreeView::TreeItem* TreeView::ItemOfRowId(int32_t id) {
  auto it = m_byRow.find(id);
  return it == m_byRow.end() ? nullptr : it->second;
}

int32_t TreeView::FindItemRow(const char16_t* key) {
  TreeItem* item = Find(key);
  // Items remember their row's identifier and not its position, since positions shift with every
  // insert or removal. The position has to be asked for anew after such a change.
  return item && item->rowId ? GetRowFromId(item->rowId) : -1;
}

RowNode* TreeView::FindItemNode(const char16_t* key) {
  RowInfo* row = Row(FindItemRow(key));
  return row ? row->node.get() : nullptr;
}

String TreeView::KeyOfRow(const RowNode* node) {
  TreeItem* item = node ? ItemOfRowId(node->id) : nullptr;
  return item ? item->key : String();
}

const RowNode* TreeView::PrevSibling(const RowNode* node) {
  if (!node || node->parent)
    return node ? node->prevSibling : nullptr;
  // Rows without a parent are not followed through sibling links: the scan goes up the grid and
  // takes the nearest row that has no parent either. Row 0 is left out, as in the other lookups by
  // row.
  for (int32_t i = node->index - 1; i > 0; --i)
    if (RowInfo* info = Row(i); info && !info->node->parent)
      return info->node.get();
  return nullptr;
}

const RowNode* TreeView::NextSibling(const RowNode* node) {
  if (!node || node->parent)
    return node ? node->nextSibling : nullptr;
  const int32_t count = GetRowCount();
  for (int32_t i = node->index + 1; i < count; ++i)
    if (RowInfo* info = Row(i); info && !info->node->parent)
      return info->node.get();
  return nullptr;
}

String TreeView::KeyAtRow(int32_t row) {
  RowInfo* info = row > 0 ? Row(row) : nullptr;
  return info ? KeyOfRow(info->node.get()) : String();
}

Ref<Image> TreeView::ResolveImage(const char16_t* name) {
  if (!name)
    return nullptr;
  Ref<NodeId> node = GetNode();
  Ref<NodeId> root = node ? node->FindRoot(String(u"app-Application")) : nullptr;
  if (!root)
    return nullptr;
  Ref<Image> image = CreateImageFromResource(root.Get(), String(name), Unit(), Unit());
  // An image that cannot be loaded is not an error for the caller, so whatever status the attempt
  // left is cleared and null is returned.
  Status::ClearError();
  return image;
}

void TreeView::InsertItemNamed(const char16_t* keyParent, const char16_t* key, const char16_t* text,
                               const char16_t* imageName, const char16_t* imageExpandedName, const Var& data,
                               const char16_t* afterKey, bool first, bool canHaveChildren) {
  Ref<Image> image = ResolveImage(imageName);
  Ref<Image> expanded = ResolveImage(imageExpandedName);
  InsertItem(keyParent, key, text, image.Get(), expanded.Get(), data, afterKey, first, true, canHaveChildren);
}

void TreeView::InsertItem(const char16_t* keyParent, const char16_t* key, const char16_t* text, Image* image,
                          Image* imageExpanded, const Var& data, const char16_t* afterKey, bool first, bool expand,
                          bool canHaveChildren) {
  // Removing an old item of the key fires ItemDeleted; its handlers may release the tree.
  KeepAlive<TreeView> keep(this);
  const String itemKey = key ? String(key) : String();
  // A key names one item: the old one and its subtree go first.
  if (Find(itemKey.GetWChars()))
    RemoveItem(itemKey.GetWChars());
  // The parent is looked up only after the old item is gone, because that removal may have shifted
  // its row or, if it lay in the old item's subtree, removed it. Without a parent row the item
  // becomes a top-level one.
  const int32_t parentRow = keyParent ? FindItemRow(keyParent) : -1;
  RowInfo* parentInfo = Row(parentRow);
  const RowNode* parentNode = parentRow > 0 && parentInfo ? parentInfo->node.get() : nullptr;

  auto owned = std::make_unique<TreeItem>();
  TreeItem* item = owned.get();
  item->text = text ? String(text) : String();
  item->key = itemKey;
  item->data = data;
  item->image = image;
  item->imageExpanded = imageExpanded;
  // Moving the pointer into the map does not move the item itself, so item stays usable below.
  m_byKey[itemKey] = std::move(owned);

  // Take a parent at row 3 with childless children at rows 4 and 5. With first the new row is 4,
  // after the child at row 4 it is 5, and with neither it is 6, below the parent's whole subtree.
  // Without a parent it is row 1 with first, and otherwise the end of the grid.
  const RowNode* after = nullptr;
  if (first)
    after = parentNode;
  else if (RowNode* node = FindItemNode(afterKey))
    after = DeepestLast(node);
  if (!after && parentNode)
    after = DeepestLast(parentNode);
  int32_t index = after ? after->index + 1 : (first ? 1 : GetRowCount());
  // A row is inserted only in the middle. An index equal to the row count lies just past the last
  // row, and the calls below address it directly.
  if (index < GetRowCount())
    InsertItemRow(index);
  SetCellText(item->text, index, 1);
  if (image)
    SetCellImage(image, index, 1);
  // The parent's index is still right after the insert, because the new row always goes in below
  // it.
  SetRowParent(index, parentNode ? parentNode->index : -1);
  Ref<Font> font = GetFont();
  const int32_t fontHeight = font ? font->GetTextMetrics().height : 0;
  // The row follows the font but is never lower than 17 pixels: a font height of 12 gives 17, one
  // of 20 gives 20.
  SetRowHeight(index, Unit::FromPixels(fontHeight >= 17 ? fontHeight : 17));
  item->rowId = GetIdFromRow(index);
  m_byRow[item->rowId] = item;
  // The grid makes rows collapsed; an item is expanded unless asked otherwise.
  SetRowExpanded(index, expand, false);
  if (canHaveChildren)
    if (RowInfo* info = Row(index))
      info->flags |= RowCanHaveChildren;
}

void TreeView::InsertItemRow(int32_t index) {
  // While an item source is adding children, rows go straight to the model, and this method does
  // the focus cell, repaint and scroll bar work itself.
  if (!m_makingChildren) {
    InsertRow(index);
    return;
  }
  ShowFocusCell(false, false);
  // The grid hears of the new row from its model and moves the selection
  // with the rows it holds.
  Model().InsertRow(index);
  Invalidate();
  UpdateScrollBars();
  UpdateFocusCell(false);
}

// --- children made on demand ----------------------------------------------------------

bool TreeView::SetChildrenOnDemand(const char16_t* key) {
  TreeItem* item = Find(key);
  const int32_t row = item ? GetRowFromId(item->rowId) : -1;
  RowInfo* info = row > 0 ? Row(row) : nullptr;
  if (!info || item->standInId || info->node->firstChild || (info->flags & RowExpanded))
    return false;
  const int32_t index = row + 1;
  if (index < GetRowCount())
    InsertItemRow(index);
  else if (!GrowRows(index))
    return false;
  SetRowParent(index, row);
  RowInfo* standIn = Row(index);
  // Folded itself: it has no children, and collapsing every item passes
  // over it without an event.
  standIn->flags &= ~RowExpanded;
  item->standInId = GetIdFromRow(index);
  InvalidateRow(row);
  return true;
}

bool TreeView::HasChildrenOnDemand(const char16_t* key) {
  TreeItem* item = Find(key);
  return item && item->standInId && GetRowFromId(item->standInId) > 0;
}

void TreeView::RemoveStandIn(TreeItem* item) {
  const int32_t row = item->standInId ? GetRowFromId(item->standInId) : -1;
  // The identifier is cleared even if the row has already gone, so the item no longer counts as
  // having children to make.
  item->standInId = 0;
  // Quietly: the row never showed, and no item or selection goes with it.
  if (row > 0)
    Model().RemoveRowTree(row);
}

bool TreeView::MakeChildItems(const char16_t* key) {
  TreeItem* item = Find(key);
  if (!item || !item->standInId)
    return false;
  // The source's inserts fire events whose handlers may release the tree.
  KeepAlive<TreeView> keep(this);
  // The key is copied because the source may remove the item, and its key with it, during the
  // call.
  const String itemKey = item->key;
  // The top row is remembered by identifier. If row 10 is at the top and five children are made
  // above it, the same row is found at 15 afterwards and the view is set there.
  const int32_t topId = GetIdFromRow(GetTopRow());
  RemoveStandIn(item);
  if (Ref<TreeItemSource> source = m_itemSource) {
    // This is a counter and not a flag because a source may unfold another item while it adds
    // children; the inner call's end must not end the outer one's mode.
    ++m_makingChildren;
    source->MakeChildItems(this, itemKey);
    --m_makingChildren;
  }
  // Rows made above the first one shown would scroll the view.
  const int32_t top = GetRowFromId(topId);
  if (top > 0 && top != GetTopRow())
    SetTopRow(top);
  Invalidate();
  UpdateScrollBars();
  ApplySnapRight();
  return true;
}

void TreeView::AddItem(const char16_t* key, const char16_t* text, uint32_t data) {
  Var v;
  v.SetUInt32(data);
  InsertItemNamed(nullptr, key, text, nullptr, nullptr, v, nullptr, false, false);
}

void TreeView::ExpandItem(const char16_t* key) {
  const int32_t row = FindItemRow(key);
  if (row > 0)
    SetRowExpanded(row, true, true);
}

void TreeView::CollapseItem(const char16_t* key) {
  const int32_t row = FindItemRow(key);
  if (row > 0)
    SetRowExpanded(row, false, true);
}

void TreeView::CollapseAllItems() {
  // The row count is read again on each pass, so the loop stays within the grid if rows come or go
  // on the way.
  for (int32_t row = 1; row < GetRowCount(); ++row)
    SetRowExpanded(row, false, true);
}

String TreeView::GetSelectedItem() {
  // Before the element is created the answer is empty, without asking the grid for a selected row.
  if (!(GetElementFlags() & ElementCreated))
    return String();
  return KeyAtRow(GetSelectedRow());
}

void TreeView::GetItemData(const char16_t* key, Var& out) {
  if (TreeItem* item = Find(key))
    out = item->data;
}

void TreeView::SetItemData(const char16_t* key, const Var& value) {
  if (TreeItem* item = Find(key))
    item->data = value;
}

String TreeView::GetItemText(const char16_t* key) {
  TreeItem* item = Find(key);
  return item ? item->text : String();
}

void TreeView::RemoveAllItems() {
  Clear(true);
  // The map of plain pointers is emptied before the one that owns the items, so it never holds
  // pointers to destroyed ones.
  m_byRow.clear();
  m_byKey.clear();
}

// Removes an item and its descendants from both maps and fires one ItemDeleted for each, children
// before their parent: for A with children B and C the order is B, C, A. The rows stay; RemoveItem
// deletes them afterwards.
void TreeView::DeleteItemTree(int32_t rowId) {
  TreeItem* item = ItemOfRowId(rowId);
  if (!item)
    return;
  // The children's identifiers first: handlers may change the rows.
  std::vector<int32_t> children;
  if (RowInfo* info = Row(GetRowFromId(rowId)))
    for (const RowNode* c = info->node->firstChild; c; c = c->nextSibling)
      children.push_back(c->id);
  for (int32_t child : children)
    DeleteItemTree(child);
  // The pointer from the start may be dead by now, so the item is looked up again.
  item = ItemOfRowId(rowId);
  if (!item)
    return;  // a handler removed it meanwhile
  // Erasing from m_byKey destroys the item, so the key is copied first. The event fires only after
  // both maps have let go, so a handler asking for this key no longer finds the deleted item.
  const String key = item->key;
  m_byRow.erase(rowId);
  m_byKey.erase(key);
  Var args;
  args[u"Key"].SetStringW(key);
  FireEvent(String(u"ItemDeleted"), args, false, true);
}

void TreeView::RemoveItem(const char16_t* key) {
  TreeItem* item = Find(key);
  if (!item)
    return;
  // Deleting the items fires ItemDeleted; its handlers may release the tree.
  KeepAlive<TreeView> keep(this);
  const int32_t id = item->rowId;
  DeleteItemTree(id);
  // Found again by its identifier: the handlers may have moved or removed it.
  const int32_t row = GetRowFromId(id);
  if (row > 0)
    DeleteRow(row);
}

void TreeView::EnsureItemVisible(const char16_t* key) {
  const int32_t row = FindItemRow(key);
  if (row > 0)
    EnsureVisible(row, 1);
}

void TreeView::SelectItem(const char16_t* key) {
  const int32_t row = FindItemRow(key);
  if (row > 0)
    SetSelectedRow(row);
}

void TreeView::SetItemText(const char16_t* key, const char16_t* text) {
  TreeItem* item = Find(key);
  if (!item)
    return;
  item->text = text ? String(text) : String();
  const int32_t row = GetRowFromId(item->rowId);
  if (row > 0)
    SetCellText(item->text, row, 1);
}

// Only images whose mask bit is set are replaced. A set bit with a null image clears that image,
// while a null image without its bit changes nothing.
void TreeView::SetItemImages(const char16_t* key, uint32_t mask, Image* image, Image* imageExpanded,
                             Image* overlay1, Image* overlay2) {
  TreeItem* item = Find(key);
  if (!item)
    return;
  if (mask & 0x1)
    item->image = image;
  if (mask & 0x2)
    item->imageExpanded = imageExpanded;
  if (mask & 0x4)
    item->overlay1 = overlay1;
  if (mask & 0x8)
    item->overlay2 = overlay2;
  RefreshItemImages(item);
}

void TreeView::SetItemImagesNamed(const char16_t* key, const char16_t* imageName, const char16_t* imageExpandedName,
                                  const char16_t* overlay1Name, const char16_t* overlay2Name) {
  Ref<NodeId> node = GetNode();
  const bool app = node && node->FindRoot(String(u"app-Application"));
  // Without an application root no name can be resolved, so the mask is 0 and the item keeps its
  // images; otherwise the null results would clear them.
  const uint32_t mask = !app ? 0
                             : (imageName ? 0x1u : 0) | (imageExpandedName ? 0x2u : 0) | (overlay1Name ? 0x4u : 0) |
                                   (overlay2Name ? 0x8u : 0);
  SetItemImages(key, mask, ResolveImage(imageName).Get(), ResolveImage(imageExpandedName).Get(),
                ResolveImage(overlay1Name).Get(), ResolveImage(overlay2Name).Get());
}

void TreeView::RefreshItemImages(TreeItem* item) {
  const int32_t row = GetRowFromId(item->rowId);
  if (row <= 0)
    return;
  // An expanded row shows its expanded image if it has one; in every other case the plain image is
  // used.
  Image* shown = IsRowExpanded(row) && item->imageExpanded ? item->imageExpanded.Get() : item->image.Get();
  SetCellImage(shown, row, 1);
  if (RowInfo* info = Row(row))
    if (info->cells.size() > 1) {
      info->cells[1].overlay1 = item->overlay1;
      info->cells[1].overlay2 = item->overlay2;
    }
  InvalidateRow(row);
}

std::vector<String> TreeView::GetSelectedKeys() {
  std::vector<String> keys;
  if (GetSelectedRow() == -1)
    return keys;
  for (int32_t row : GetSelectedRowList())
    keys.push_back(KeyAtRow(row));
  return keys;
}

void TreeView::SetSelectedKeys(const std::vector<String>& keys) {
  const std::vector<String> now = GetSelectedKeys();
  // The keys are compared position by position and without regard to case. The same keys in
  // another order count as a change and are selected anew; an equal list returns without touching
  // the selection.
  if (now.size() == keys.size()) {
    bool same = true;
    for (size_t i = 0; i < keys.size() && same; ++i)
      same = now[i].EqualsNoCase(keys[i]);
    if (same)
      return;
  }
  if (keys.empty()) {
    SetSelectedRow(-1);
    return;
  }
  ClearSelection();
  std::vector<int32_t> rows;
  for (const String& key : keys) {
    const int32_t row = FindItemRow(key.GetWChars());
    // Keys without a row are skipped. If none is left, the selection stays cleared.
    if (row > 0)
      rows.push_back(row);
  }
  if (!rows.empty())
    MarkSelection(rows);
}

void TreeView::Create() {
  Status::ClearError();
  Grid::Create();
}

void TreeView::Drop(plat::Point point, int32_t effect, DataTransfer* transfer) {
  int32_t parent = -1, before = -1;
  if (!GetDropPoint(point, parent, before))
    return;
  // Making children and the drop's handlers may release the tree.
  KeepAlive<TreeView> keep(this);
  // A drop at the start of a folded item whose children are not made yet
  // lands before its first child, made now.
  if (before > 0 && !ItemOfRowId(before))
    if (TreeItem* target = ItemOfRowId(parent); target && target->standInId == before) {
      MakeChildItems(target->key.GetWChars());
      RowInfo* info = Row(GetRowFromId(parent));
      before = info && info->node->firstChild ? info->node->firstChild->id : 0;
    }
  static const char16_t* const kEffects[] = {u"copy", u"move", u"link"};
  // The drop point names rows by their identities, which differ from their
  // places once rows were added or removed.
  Var args;
  args[u"parent"].SetStringW(parent > 0 ? KeyAtRow(GetRowFromId(parent)) : String());
  args[u"before"].SetStringW(before > 0 ? KeyAtRow(GetRowFromId(before)) : String());
  if (transfer)
    args[u"data"].SetObject(transfer);
  // Effects 0, 1 and 2 index the table, so 1 is reported as move; a value outside that range
  // becomes none.
  args[u"effect"].SetStringW(String(effect >= 0 && effect <= 2 ? kEffects[effect] : u"none"));
  SetCurrentDropEffect(effect);
  FireEvent(String(u"DropRequest"), args, false, true);
}

void TreeView::FireDragRequest(const Var& in) {
  // Indexing a Var is not a const operation, hence the cast. HasElement has already confirmed the
  // element, so reading it adds nothing to the caller's Var.
  Var rows = in.HasElement(u"Rows") ? const_cast<Var&>(in)[u"Rows"] : Var();
  Var items;
  items.Coerce(VarTypeArray);
  const int32_t n = rows.GetValueCount();
  // The items match the rows one to one, so a row without an item gives an empty key at its place.
  for (int32_t i = 0; i < n; ++i)
    items[i].SetStringW(KeyAtRow(rows[i].GetInt32()));
  Var args;
  args[u"Items"] = items;
  FireEvent(String(u"DragRequest"), args, false, true);
}

void TreeView::OnRowExpandChanged(int32_t id) {
  TreeItem* item = ItemOfRowId(id);
  if (!item)
    return;
  // An item unfolding for the first time gets its children now, before the
  // grid tells anyone it unfolded.
  if (item->standInId && IsRowExpanded(GetRowFromId(id))) {
    KeepAlive<TreeView> keep(this);
    MakeChildItems(item->key.GetWChars());
    item = ItemOfRowId(id);  // the source may have removed it
  }
  if (item)
    RefreshItemImages(item);
}

bool TreeView::InitTreeView(AttributeSet*, NodeId*) {
  SetOptions(kOptions, ~kOptions);
  return true;
}
