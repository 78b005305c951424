// The grid's model (see DT_UI_Grid_Model.h).
#include "widgets/DT_UI_Grid_Model.h"

#include <algorithm>

#include "core/DT_Fatal.h"
#include "platform/kernel/Invariant.h"
// The declared column a column record holds is completed there.
#include "widgets/DT_UI_Grid_Win32.h"

// Holds the grid's table as an array of rows and an array of columns, with a tree laid over the
// rows, identifiers that outlast renumbering, and running counts of what is visible. Row 0 and
// column 0 hold the labels and are never removed. Rows move when the array grows or shrinks, but
// each owns a separately allocated node that stays in place, so tree links and identifiers point
// to nodes and not to rows. Inserting or removing first brings arrays, indexes and counts into
// line, then tells the observer and runs the consistency check, so the counts must be right before
// the notice.
GridTableModel::GridTableModel(GridTableObserver* observer) : m_observer(observer) {
  m_rows.emplace_back();
  NewRow(m_rows[0], 0);
  m_rows[0].flags = RowExpanded;  // hidden until the view shows its labels
  m_cols.emplace_back();
  m_cols[0].index = 0;
  // Without ColVisible the label column is not counted as visible until SetColVisible turns it on.
  m_cols[0].flags = 0;
}

// Fills in a row but neither counts it as visible nor sends a notice; the caller does both. The
// identifier is the node's place in m_ids plus one, so the first row gets 1, and as entries are
// never erased a number is not given twice.
void GridTableModel::NewRow(RowInfo& info, int32_t index) {
  info.node = std::make_unique<RowNode>();
  info.node->index = index;
  m_ids.push_back(info.node.get());
  info.node->id = int32_t(m_ids.size());
  info.height = m_defaultRowHeight;
  // Remembers that some row still has height 0, so GiveRowsTheirHeight can return at once when
  // there is none.
  m_rowsWithoutHeight = m_rowsWithoutHeight || info.height == 0;
  // The label row starts neither visible nor as a data row, which is why callers raise
  // m_visibleRows only for rows after it.
  info.flags = index == 0 ? RowExpanded : (RowVisible | RowData | RowExpanded);
}

void GridTableModel::GiveRowsTheirHeight() {
  // Only rows made before the default height was known can lack one: looking
  // at every row on each write would make filling a table quadratic.
  if (!m_rowsWithoutHeight || m_defaultRowHeight == 0)
    return;
  // Zero stands for a height not yet given, so rows that already have one keep it.
  for (RowInfo& r : m_rows)
    if (r.height == 0)
      r.height = m_defaultRowHeight;
  m_rowsWithoutHeight = false;
}

// Makes sure that the row exists, and is also true if it already did; an index outside the limits
// changes nothing. With 3 rows, GrowRows(5) adds rows 3, 4 and 5 and sends one notice with first 3
// and count 3. Row pointers taken before the call may be stale after it, while node pointers stay
// good.
bool GridTableModel::GrowRows(int32_t row) {
  if (row < 0 || row > kMaxGridRow)
    return false;
  const int32_t first = RowCount();
  if (row < first)
    return true;
  // Room grows by doubling at least: rows added one at a time (a tree
  // filled item by item) would otherwise move every row at each one.
  if (size_t(row) + 1 > m_rows.capacity())
    m_rows.reserve(std::max(size_t(row) + 1, m_rows.capacity() * 2));
  while (RowCount() <= row) {
    m_rows.emplace_back();
    // The row is already in the array, so its index is one less than the count. NewRow made it
    // visible, hence the counter that follows.
    NewRow(m_rows.back(), RowCount() - 1);
    ++m_visibleRows;
  }
  // Sent once for the whole range, when each new row is complete, so the observer does not see a
  // half-grown table.
  NotifyRowsInserted(first, RowCount() - first);
  return true;
}

// The counterpart of GrowRows for columns, with the same answers. The cells of the rows are not
// extended; GrowCell does that for one row when it is needed.
bool GridTableModel::GrowCols(int32_t col) {
  if (col < 0 || col > kMaxGridCol)
    return false;
  const int32_t first = ColCount();
  if (col < first)
    return true;
  while (ColCount() <= col) {
    m_cols.emplace_back();
    // A new column counts as visible from the start, so the counter rises with each one.
    m_cols.back().index = ColCount() - 1;
    ++m_visibleCols;
  }
  NotifyColumnsInserted(first, ColCount() - first);
  return true;
}

// Never grows anything. A row stores cells only as far as it has been filled, so null is a normal
// answer even when both the row and the column exist.
CellInfo* GridTableModel::Cell(int32_t row, int32_t col) {
  RowInfo* r = Row(row);
  if (!r || col < 0 || col >= int32_t(r->cells.size()))
    return nullptr;
  return &r->cells[size_t(col)];
}

CellInfo* GridTableModel::GrowCell(int32_t row, int32_t col) {
  if (!GrowRows(row) || !GrowCols(col))
    return nullptr;
  // Taken after the growth, because GrowRows may have moved the rows.
  RowInfo& r = m_rows[size_t(row)];
  // Extends this row alone: for column 4, a row with 2 cells gets 5. That may move its cells, so
  // cell pointers taken earlier must not be kept.
  if (int32_t(r.cells.size()) <= col)
    r.cells.resize(size_t(col) + 1);
  return &r.cells[size_t(col)];
}

// Inserts only in front of an existing row after the labels; adding at the end is the work of
// GrowRows. With 4 rows, InsertRow(2) turns old rows 2 and 3 into 3 and 4. The new row has no
// parent and so starts at the top level.
bool GridTableModel::InsertRow(int32_t before) {
  if (before < 1 || before >= RowCount())
    return false;
  RowInfo info;
  NewRow(info, before);
  m_rows.insert(m_rows.begin() + before, std::move(info));
  // Nodes carry their own index, and both the tree and the identifiers find rows through it, so
  // each row that moved must be renumbered.
  for (int32_t i = before + 1; i < RowCount(); ++i)
    m_rows[size_t(i)].node->index = i;
  ++m_visibleRows;
  NotifyRowsInserted(before, 1);
  return true;
}

// Zero is never a row's identifier, so it can stand for no row.
int32_t GridTableModel::IdOfRow(int32_t row) {
  RowInfo* r = Row(row);
  return r ? r->node->id : 0;
}

// The identifier leads straight to its slot without a search. The slot is null once the row has
// been removed, so an old identifier gives -1 and not some other row.
int32_t GridTableModel::RowOfId(int32_t id) {
  if (id <= 0 || id > int32_t(m_ids.size()) || !m_ids[size_t(id) - 1])
    return -1;
  return m_ids[size_t(id) - 1]->index;
}

// True only if the state really changed. The flag and the counter change together here, so code
// that flipped the flag directly would upset the mapping of visible positions.
bool GridTableModel::SetRowVisible(int32_t row, bool on) {
  RowInfo* r = Row(row);
  if (!r || ((r->flags & RowVisible) != 0) == on)
    return false;
  r->flags = on ? (r->flags | RowVisible) : (r->flags & ~RowVisible);
  m_visibleRows += on ? 1 : -1;
  return true;
}

// Works as SetRowVisible does, with the counter of visible columns.
bool GridTableModel::SetColVisible(int32_t col, bool on) {
  ColInfo* c = Col(col);
  if (!c || ((c->flags & ColVisible) != 0) == on)
    return false;
  c->flags = on ? (c->flags | ColVisible) : (c->flags & ~ColVisible);
  m_visibleCols += on ? 1 : -1;
  return true;
}

// --- the tree of rows ---------------------------------------------------------------

void GridTableModel::DetachRow(int32_t row) {
  // Takes the row out of its parent's list while its own children stay below it. Depths are not
  // touched, so the caller must attach the row again or remove it.
  RowInfo* r = Row(row);
  if (!r)
    return;
  RowNode* n = r->node.get();
  if (n->parent) {
    // Without a previous sibling the row is its parent's first child, so the parent's link moves
    // on to the next one.
    if (n->prevSibling)
      n->prevSibling->nextSibling = n->nextSibling;
    else
      n->parent->firstChild = n->nextSibling;
    if (n->nextSibling)
      n->nextSibling->prevSibling = n->prevSibling;
    m_rows[size_t(n->parent->index)].childCount--;
  }
  n->parent = n->nextSibling = n->prevSibling = nullptr;
}

// Sets the depth of a whole subtree: a node at 2 puts its children at 3 and theirs at 4. It
// recurses once for each level of the tree.
void GridTableModel::SetDepths(RowNode* node, int32_t depth) {
  m_rows[size_t(node->index)].depth = depth;
  for (RowNode* c = node->firstChild; c; c = c->nextSibling)
    SetDepths(c, depth + 1);
}

// Expects a row that has been detached, and a parent that does not lie below that row, since the
// walk over depths would then go round in a circle. A parent that is not a row, or is the row
// itself, leaves the row at the top level.
void GridTableModel::AttachRow(int32_t row, int32_t parentRow) {
  RowInfo* r = Row(row);
  if (!r)
    return;
  RowNode* n = r->node.get();
  RowInfo* p = Row(parentRow);
  if (!p || parentRow == row) {
    SetDepths(n, 0);
    return;
  }
  n->parent = p->node.get();
  RowNode* after = nullptr;
  // Siblings are kept in row order, so the nearest child of the same parent above this row is the
  // one to follow. With the parent at 2 and children at 3 and 6, row 5 goes after 3 and before 6.
  // If none is found, the row becomes the first child.
  for (int32_t i = row - 1; i > parentRow; --i)
    if (m_rows[size_t(i)].node->parent == n->parent) {
      after = m_rows[size_t(i)].node.get();
      break;
    }
  if (after) {
    n->prevSibling = after;
    n->nextSibling = after->nextSibling;
    if (after->nextSibling)
      after->nextSibling->prevSibling = n;
    after->nextSibling = n;
  } else {
    n->nextSibling = n->parent->firstChild;
    if (n->nextSibling)
      n->nextSibling->prevSibling = n;
    n->parent->firstChild = n;
  }
  p->childCount++;
  SetDepths(n, p->depth + 1);
  // One collapsed ancestor at any height is enough to hide the row. SetRowVisible is used so that
  // the counter follows.
  for (RowNode* a = n->parent; a; a = a->parent)
    if (!(m_rows[size_t(a->index)].flags & RowExpanded)) {
      SetRowVisible(row, false);
      break;
    }
}

// Showing stops at a collapsed child: the child appears, but the rows below it are left as they
// are. Hiding goes all the way down. The expanded flags are not changed, so showing again brings
// back the same rows as before.
void GridTableModel::ShowChildren(RowNode* node, bool show) {
  for (RowNode* c = node->firstChild; c; c = c->nextSibling) {
    SetRowVisible(c->index, show);
    const bool below = show && (m_rows[size_t(c->index)].flags & RowExpanded);
    if (below || !show)
      ShowChildren(c, below);
  }
}

// --- visible positions --------------------------------------------------------------

int32_t GridTableModel::ToRowIndex(int32_t visiblePos, bool skipHeader) {
  // With nothing hidden, positions and indexes are the same, which saves the walk.
  if (m_visibleRows == RowCount())
    return visiblePos;
  // Starting at -1 gives the first visible row position 0; when the header is skipped, counting
  // starts so that the first visible row after it is 1. With only row 2 hidden among five,
  // position 2 would be row 3.
  int32_t seen = skipHeader ? 0 : -1;
  for (int32_t i = skipHeader ? 1 : 0; i < RowCount(); ++i)
    if ((m_rows[size_t(i)].flags & RowVisible) && ++seen == visiblePos)
      return i;
  // A position past the last visible row gives the last row of the table, even if that row is
  // hidden.
  return RowCount() - 1;
}

int32_t GridTableModel::ToColIndex(int32_t visiblePos, bool skipHeader) {
  if (m_visibleCols == ColCount())
    return visiblePos;
  // Counts in the same way as ToRowIndex, over the columns.
  int32_t seen = skipHeader ? 0 : -1;
  for (int32_t i = skipHeader ? 1 : 0; i < ColCount(); ++i)
    if ((m_cols[size_t(i)].flags & ColVisible) && ++seen == visiblePos)
      return i;
  return ColCount() - 1;
}

int32_t GridTableModel::ToVisibleRowPos(int32_t index) {
  if (m_visibleRows == RowCount())
    return index;
  int32_t pos = index;
  // Takes one off for each hidden row from 1 up to the index: with only row 2 hidden, row 4 is at
  // position 3. A hidden row gets the position of the visible row before it. Row 0 is not
  // examined, so it keeps position 0 even when hidden.
  for (int32_t i = std::min(index, RowCount() - 1); i >= 1; --i)
    if (!(m_rows[size_t(i)].flags & RowVisible))
      --pos;
  return pos == RowCount() ? -1 : pos;
}

int32_t GridTableModel::ToVisibleColPos(int32_t index) {
  if (m_visibleCols == ColCount())
    return index;
  int32_t pos = index;
  // As for rows, the label column is left out of the count of hidden ones.
  for (int32_t i = std::min(index, ColCount() - 1); i >= 1; --i)
    if (!(m_cols[size_t(i)].flags & ColVisible))
      --pos;
  return pos == ColCount() ? -1 : pos;
}

// --- removing rows ------------------------------------------------------------------

void GridTableModel::RemoveBlock(int32_t first, int32_t count) {
  // The caller must already have detached the block from any parent that stays, because only links
  // to children outside it are mended here. The label row can never be part of a block.
  DT_ASSERT_MSG(first >= 1 && count >= 1 && first + count <= RowCount(), "Rows out of range");
  // Told while the rows and their cells can still be read; the second notice comes when they are
  // gone.
  if (m_observer)
    m_observer->RowsAboutToBeRemoved(first, count);
  const int32_t end = first + count;
  // Gathered first and cut afterwards, because clearing nextSibling during the walk would lose the
  // rest of the list. Node pointers remain valid while the array shifts.
  std::vector<RowNode*> orphans;
  for (int32_t i = first; i < end; ++i) {
    RowInfo& r = m_rows[size_t(i)];
    if (r.flags & RowVisible)
      --m_visibleRows;
    // Children outside the block (the caller detached the block's root)
    // become top-level rows; links inside the block die with it.
    for (RowNode* c = r.node->firstChild; c; c = c->nextSibling)
      if (c->index < first || c->index >= end)
        orphans.push_back(c);
    // The slot is emptied and not erased, since erasing it would shift the identifiers of the rows
    // that follow.
    m_ids[size_t(r.node->id) - 1] = nullptr;
  }
  // Their sibling links led to rows that go: cut them, and their depths
  // count from the top again.
  for (RowNode* c : orphans) {
    c->parent = c->prevSibling = c->nextSibling = nullptr;
    // Must come before the erase: SetDepths finds rows by node index, which matches the array only
    // until then.
    SetDepths(c, 0);
  }
  m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
  for (int32_t i = first; i < RowCount(); ++i)
    m_rows[size_t(i)].node->index = i;
  NotifyRowsRemoved(first, count);
}

void GridTableModel::RemoveRowTree(int32_t row) {
  RowInfo* r = Row(row);
  if (!r || row == 0)
    return;
  // A subtree whose rows follow its row without a gap goes in one step (a
  // row at a time would move and renumber the rows after it each time).
  int32_t end = row + 1, count = 1;
  bool before = false;
  // Walks the subtree without recursion, noting the last row it reaches and counting its nodes,
  // with the row itself as the first.
  std::vector<const RowNode*> pending{r->node.get()};
  while (!pending.empty()) {
    const RowNode* n = pending.back();
    pending.pop_back();
    end = std::max(end, n->index + 1);
    before = before || n->index < row;
    for (const RowNode* c = n->firstChild; c; c = c->nextSibling, ++count)
      pending.push_back(c);
  }
  // The subtree is one block only if nothing in it lies above the row and its span equals its
  // count. Row 3 with descendants 4, 5 and 6 spans 7 - 3 = 4 rows and counts 4; with just 4 and 6
  // the span is still 4 but the count is 3.
  if (before || end - row != count) {
    while (r->node->firstChild) {
      RemoveRowTree(r->node->firstChild->index);
      r = Row(row);
    }
    DetachRow(row);
    RemoveBlock(row, 1);
    return;
  }
  DetachRow(row);
  RemoveBlock(row, count);
}

void GridTableModel::TruncateRows(int32_t count) {
  // The label row always stays, so a count of 0 or less is taken as 1.
  count = std::max(1, count);
  if (count >= RowCount())
    return;
  // Links from the rows kept into the rows that go are cut first.
  for (int32_t i = count; i < RowCount(); ++i) {
    RowNode* n = m_rows[size_t(i)].node.get();
    // A row whose parent goes as well needs no detaching, as that link disappears with the block.
    // Detaching also lowers the child count of the parent that stays.
    if (n->parent && n->parent->index < count)
      DetachRow(i);
  }
  RemoveBlock(count, RowCount() - count);
}

void GridTableModel::KeepDeclaredColumns() {
  // Drops the columns that have no declared column, except the label column, and closes the gaps.
  // If only 1 and 3 of columns 1 to 3 are declared, 3 becomes 2 and its label moves with it. Only
  // the label row's cells are rearranged.
  std::vector<ColInfo> kept;
  std::vector<CellInfo> labels;
  for (int32_t i = 0; i < ColCount(); ++i) {
    ColInfo& c = m_cols[size_t(i)];
    if (i != 0 && !c.column)
      continue;
    kept.push_back(std::move(c));
    // The label row may hold fewer cells than there are columns; an empty cell keeps the later
    // labels in step with their columns.
    labels.push_back(i < int32_t(m_rows[0].cells.size()) ? m_rows[0].cells[size_t(i)] : CellInfo());
  }
  m_cols = std::move(kept);
  m_rows[0].cells = std::move(labels);
  // Counted afresh, since the dropped columns may have been visible or hidden.
  m_visibleCols = 0;
  for (int32_t i = 0; i < ColCount(); ++i) {
    m_cols[size_t(i)].index = i;
    if (m_cols[size_t(i)].flags & ColVisible)
      ++m_visibleCols;
  }
  NotifyColumnsReplaced();
}

// --- notices and the consistency check ----------------------------------------------

void GridTableModel::NotifyRowsInserted(int32_t first, int32_t count) {
  // The observer comes first, so the check also covers whatever the observer did to the table.
  if (m_observer)
    m_observer->RowsInserted(first, count);
  MRV_ASSERT_CONSISTENT(CheckConsistency(first));
}

void GridTableModel::NotifyRowsRemoved(int32_t first, int32_t count) {
  if (m_observer)
    m_observer->RowsRemoved(first, count);
  MRV_ASSERT_CONSISTENT(CheckConsistency(first));
}

void GridTableModel::NotifyColumnsInserted(int32_t first, int32_t count) {
  if (m_observer)
    m_observer->ColumnsInserted(first, count);
  // Passing the row count means that a large table has no rows checked, as a change of columns
  // leaves their links alone; the columns are still checked.
  MRV_ASSERT_CONSISTENT(CheckConsistency(RowCount()));
}

void GridTableModel::NotifyColumnsReplaced() {
  if (m_observer)
    m_observer->ColumnsReplaced();
  MRV_ASSERT_CONSISTENT(CheckConsistency(RowCount()));
}

// Gives null when the table is sound, otherwise a text naming the first rule found broken. It only
// reads.
const char* GridTableModel::CheckConsistency(int32_t fromRow) const {
  // Up to this many rows (and identifiers ever given, which are never given
  // again) the whole table is checked after every notice; beyond it, the
  // rows a notice touched and the ancestors of the first of them, whose child
  // counts and links it may have changed. Filling a large table a step at a
  // time would otherwise check it whole at every step: a tree of 20,000
  // items took seconds to fill, and a small one slowed down with every row
  // the grid had ever held.
  constexpr int32_t kWholeTable = 2000;
  // Both limits must hold: a table of 1,500 rows that has given out 9,000 identifiers is over 4 *
  // 2000 = 8,000 and gets the partial check.
  const bool whole = RowCount() <= kWholeTable && m_ids.size() <= size_t(4 * kWholeTable);
  const int32_t from = whole ? 0 : std::clamp(fromRow, 0, RowCount());
  if (m_rows.empty() || m_cols.empty())
    return "the label row or column is missing";
  // The order of the tests matters: the node must exist before it is read, and a parent's index
  // must be in range before it is used on the array.
  auto checkRow = [&](int32_t i) -> const char* {
    const RowInfo& r = m_rows[size_t(i)];
    const RowNode* n = r.node.get();
    if (!n)
      return "a row has no node";
    if (n->index != i)
      return "a row's node holds another index";
    if (n->id <= 0 || n->id > int32_t(m_ids.size()) || m_ids[size_t(n->id) - 1] != n)
      return "a row's identifier names another row";
    if (n->parent) {
      // Comparing the node as well as the index catches a parent whose index belongs to a
      // different row.
      if (n->parent->index < 0 || n->parent->index >= RowCount() || m_rows[size_t(n->parent->index)].node.get() != n->parent)
        return "a row's parent is not a row of the table";
      if (r.depth != m_rows[size_t(n->parent->index)].depth + 1)
        return "a child's depth is not one below its parent's";
    } else if (n->prevSibling || n->nextSibling) {
      return "a row without a parent has siblings";
    }
    if (n->prevSibling && (n->prevSibling->nextSibling != n || n->prevSibling->parent != n->parent))
      return "sibling links disagree";
    if (n->nextSibling && (n->nextSibling->prevSibling != n || n->nextSibling->parent != n->parent))
      return "sibling links disagree";
    if (n->firstChild && n->firstChild->prevSibling)
      return "a first child has a previous sibling";
    int32_t children = 0;
    // The walk stops one past the expected number, so a circular list ends too: with a child count
    // of 2 and five linked children it stops at 3, which the comparison below reports.
    for (const RowNode* c = n->firstChild; c && children <= r.childCount; c = c->nextSibling, ++children)
      if (c->parent != n)
        return "a child names another parent";
    if (children != r.childCount)
      return "a row's child count is not the number of its children";
    return nullptr;
  };
  // Ancestors above the first row checked are followed up the tree; those at or after it are
  // covered by the loop that follows.
  if (!whole && from < RowCount()) {
    int32_t steps = 0;  // a cycle of parents is reported, not followed for ever
    for (const RowNode* up = m_rows[size_t(from)].node ? m_rows[size_t(from)].node->parent : nullptr;
         up && up->index >= 0 && up->index < from; up = up->parent) {
      if (++steps > RowCount())
        return "a row's parents make a cycle";
      if (const char* broken = checkRow(up->index))
        return broken;
    }
  }
  for (int32_t i = from; i < RowCount(); ++i)
    if (const char* broken = checkRow(i))
      return broken;
  if (whole) {
    int32_t live = 0;
    for (size_t id = 0; id < m_ids.size(); ++id)
      if (const RowNode* n = m_ids[id]) {
        ++live;
        if (n->id != int32_t(id) + 1)
          return "an identifier names a node of another identifier";
      }
    // Each row has already been matched to its own slot, so equal totals mean that no slot is left
    // over from a removed row.
    if (live != RowCount())
      return "the live identifiers are not the rows";
    // The position functions take a short cut when this counter equals the row count, so a wrong
    // counter would make them answer wrongly without any other sign.
    int32_t visible = 0;
    for (const RowInfo& r : m_rows)
      visible += (r.flags & RowVisible) ? 1 : 0;
    if (visible != m_visibleRows)
      return "the visible row count is not the number of visible rows";
  }
  // Columns are checked completely at each notice, whatever the number of rows.
  int32_t visibleCols = 0;
  for (int32_t i = 0; i < ColCount(); ++i) {
    if (m_cols[size_t(i)].index != i)
      return "a column holds another index";
    visibleCols += (m_cols[size_t(i)].flags & ColVisible) ? 1 : 0;
  }
  if (visibleCols != m_visibleCols)
    return "the visible column count is not the number of visible columns";
  return nullptr;
}
