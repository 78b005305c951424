// The grid's model apart from its view: the row and column records, grown
// on demand, the row identifiers, the tree of rows and the visible counts.
// Rows carry a RowNode, their identity: a row identifier is a 32-bit number
// naming a node in the id table. Identifiers are never reused while the
// model lives, so a dead one answers -1 instead of naming another row; they
// are the persistent indices through which a view finds a row again after
// rows came or went.
//
// Every insertion or removal of rows runs between one pair of calls to its
// observer (the view): before rows go, while they are still in place, and
// after, once indices, identifiers and counts are whole again. The view
// fixes its selection, cursor, scroll range and open edit there, in one
// place, so that code run by a notice (a handler that removes more rows)
// always finds the model and the view consistent. Columns are told the same
// way. After every notice the table's consistency check runs (builds with
// the consistency checks): identifiers, indices, visible counts and the
// links of the tree of rows. Main thread only.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DT_Fatal.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

class GridColumn;

constexpr int32_t kMaxGridRow = 16777215;
constexpr int32_t kMaxGridCol = 65535;

enum GridRowFlag : uint32_t {
  RowVisible = 0x1,
  RowData = 0x2,
  RowExpanded = 0x4,
  RowNewPlaceholder = 0x8,
  RowModified = 0x10,
  RowBackColor = 0x40,
  RowTextColor = 0x80,
  RowFlashing = 0x100,
  RowCanHaveChildren = 0x200,
  RowLinkActive = 0x400,
};

enum GridColFlag : uint32_t {
  ColVisible = 0x1,
  ColEditable = 0x2,
  ColLink = 0x4,
  ColTick = 0x8,
  ColBackColor = 0x10,
  ColTextColor = 0x20,
  ColTickOn = 0x40,
  ColTickOff = 0x80,
};

enum GridCellFlag : uint32_t {
  CellTick = 0x1,
  CellDropDown = 0x2,
  CellLink = 0x4,
  CellTickPressed = 0x8,
  CellLinkPressed = 0x10,
  CellTriState = 0x20,
  CellReadOnly = 0x40,
};

struct RowNode {
  int32_t index = -1;
  int32_t id = 0;
  RowNode* parent = nullptr;
  RowNode* firstChild = nullptr;
  RowNode* nextSibling = nullptr;
  RowNode* prevSibling = nullptr;
};

struct CellInfo {
  Var value;
  Ref<Image> image, overlay1, overlay2;
  ColorRef backColor = NoColor;
  uint32_t flags = 0;
};

struct RowInfo {
  std::unique_ptr<RowNode> node;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t childCount = 0;
  uint32_t flags = 0;
  ColorRef backColor = NoColor;
  ColorRef textColor = NoColor;
  std::unique_ptr<String> tag;
  Ref<Font> font;
  std::vector<CellInfo> cells;
};

struct ColInfo {
  int32_t index = 0;
  String dataField;
  int32_t fieldIndex = -1;
  uint32_t flags = ColVisible | ColEditable;
  int32_t labelAlign = 2;
  int32_t cellAlign = 0;
  String format;
  int32_t width = 60;
  Ref<GridColumn> column;
  ColorRef backColor = NoColor, textColor = NoColor;
  String tickOnValue, tickOffValue;
  Ref<Font> font;
};

// What the view hears of changes to the rows.
class GridTableObserver {
public:
  virtual ~GridTableObserver() = default;
  // Rows first..first + count - 1 are about to go; they are still in place.
  virtual void RowsAboutToBeRemoved(int32_t first, int32_t count) = 0;
  // They went: the rows after them moved up by count.
  virtual void RowsRemoved(int32_t first, int32_t count) = 0;
  // Rows first..first + count - 1 are new: the rows from first moved down.
  virtual void RowsInserted(int32_t first, int32_t count) = 0;
  // Columns first..first + count - 1 are new, at the end.
  virtual void ColumnsInserted(int32_t first, int32_t count) = 0;
  // The columns were replaced: only column 0 and the declared ones stay,
  // renumbered in their order.
  virtual void ColumnsReplaced() = 0;
};

class GridTableModel {
public:
  // Row 0 (the labels) and column 0 (the row labels) always exist.
  explicit GridTableModel(GridTableObserver* observer);
  GridTableModel(const GridTableModel&) = delete;
  GridTableModel& operator=(const GridTableModel&) = delete;

  int32_t RowCount() const { return int32_t(m_rows.size()); }
  int32_t ColCount() const { return int32_t(m_cols.size()); }
  RowInfo* Row(int32_t row) { return row >= 0 && row < RowCount() ? &m_rows[size_t(row)] : nullptr; }
  ColInfo* Col(int32_t col) { return col >= 0 && col < ColCount() ? &m_cols[size_t(col)] : nullptr; }
  // A row (column) that exists: the caller has checked the index, and an
  // index out of range ends the program here rather than reading past the
  // table.
  RowInfo& RowAt(int32_t row) {
    DT_ASSERT_MSG(row >= 0 && row < RowCount(), "Grid row out of range");
    return m_rows[size_t(row)];
  }
  ColInfo& ColAt(int32_t col) {
    DT_ASSERT_MSG(col >= 0 && col < ColCount(), "Grid column out of range");
    return m_cols[size_t(col)];
  }
  CellInfo* Cell(int32_t row, int32_t col);
  // Appends rows (columns) up to the index; false for an index out of range.
  bool GrowRows(int32_t row);
  // Room for rows up to the index, so that growing to it in steps moves the
  // rows once.
  void ReserveRows(int32_t row) { m_rows.reserve(size_t(std::clamp(row, 0, kMaxGridRow)) + 1); }
  bool GrowCols(int32_t col);
  CellInfo* GrowCell(int32_t row, int32_t col);
  // A new row before the row (at least 1).
  bool InsertRow(int32_t before);
  // Removes a row and the rows of its subtree.
  void RemoveRowTree(int32_t row);
  // Removes the rows from the index to the end (not row 0).
  void TruncateRows(int32_t count);
  // Keeps column 0 and the declared columns (with their labels).
  void KeepDeclaredColumns();

  // The height given to new rows; rows made while it was 0 get it once known.
  void SetDefaultRowHeight(int32_t height) { m_defaultRowHeight = height; }
  int32_t GetDefaultRowHeight() const { return m_defaultRowHeight; }
  void GiveRowsTheirHeight();

  int32_t IdOfRow(int32_t row);
  int32_t RowOfId(int32_t id);

  // The tree of rows.
  void DetachRow(int32_t row);
  void AttachRow(int32_t row, int32_t parentRow);
  void ShowChildren(RowNode* node, bool show);

  // Visibility and the counts of visible rows and columns; false when the
  // flag was already so.
  bool SetRowVisible(int32_t row, bool on);
  bool SetColVisible(int32_t col, bool on);
  int32_t VisibleRows() const { return m_visibleRows; }
  int32_t VisibleCols() const { return m_visibleCols; }
  // Visible positions and indices (position 0 the labels).
  int32_t ToRowIndex(int32_t visiblePos, bool skipHeader);
  int32_t ToColIndex(int32_t visiblePos, bool skipHeader);
  int32_t ToVisibleRowPos(int32_t index);
  int32_t ToVisibleColPos(int32_t index);

  // Null when the table is whole, else which rule broke: every row's node
  // knows its index and is the one its identifier names, dead identifiers
  // name nothing, the visible counts are the visible rows and columns, and
  // the tree's links agree (parent and child, sibling both ways, child
  // counts, depths). Rows before fromRow are taken as checked when the
  // table is large (a notice leaves the rows before its first untouched).
  const char* CheckConsistency(int32_t fromRow = 0) const;

private:
  // Tells the observer, then checks the table.
  void NotifyRowsInserted(int32_t first, int32_t count);
  void NotifyRowsRemoved(int32_t first, int32_t count);
  void NotifyColumnsInserted(int32_t first, int32_t count);
  void NotifyColumnsReplaced();

  void NewRow(RowInfo& info, int32_t index);
  void SetDepths(RowNode* node, int32_t depth);
  // Removes rows first..first + count - 1 in one step (their subtrees must
  // be among them or already detached).
  void RemoveBlock(int32_t first, int32_t count);

  GridTableObserver* m_observer;  // not counted: the view owns the model
  std::vector<RowInfo> m_rows;
  std::vector<ColInfo> m_cols;
  std::vector<RowNode*> m_ids;  // by identifier - 1; null once the row is gone
  int32_t m_visibleRows = 0, m_visibleCols = 0;
  int32_t m_defaultRowHeight = 0;
  // Some row was made while the default row height was 0.
  bool m_rowsWithoutHeight = false;
};
