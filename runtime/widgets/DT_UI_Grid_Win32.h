// Grid (ui-Grid): a table of cells. Row 0 holds the column labels and column
// 0 the row labels; data cells start at (1, 1). A grid keeps its own cell
// values, or is bound to a recordset iterator: then it reads and writes the
// records through its own duplicate of that iterator (so reading a cell
// never moves the caller's cursor), one row per record and one column per
// field or declared ui-GridColumn.
//
// The rows, columns, row identifiers and the tree of rows are the grid's
// model (DT_UI_Grid_Model.h), which the grid owns and observes: every
// insertion or removal of rows or columns tells the grid, which fixes its
// selection, cursor, scroll range and open edit in one place. The selection
// (the selected cell and rows) is the grid's own store
// (DT_UI_Grid_Selection.h); the model's rows hold data only.
//
// Writes beyond row kMaxGridRow or column kMaxGridCol are ignored like
// negative ones: growing on demand then cannot run into the fatal
// out-of-memory path because of a typo in a script.
//
// Sources: the class and the model's notices in DT_UI_Grid_Win32.cpp, the
// model in _Model, painting, layout and scrolling in _Paint, the binding in
// _Binding, selection and editing in _Edit, mouse and keys in _Input,
// columns in _Columns, drops in _Drop, the pop-out in _PopOut, script
// members in _Members. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "db/DT_DB_RecordsetIterator.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Scrollbar.h"
#include "widgets/DT_UI_Grid_Model.h"
#include "widgets/DT_UI_Grid_Selection.h"
#include "widgets/DT_UI_Widget.h"

class GridColumn;
class GridEntryField;
class GridPopOut;
class Grid;

enum GridOption : uint32_t {
  GridColResize = 0x1,
  GridRowResize = 0x2,
  GridVScroll = 0x4,
  GridHScroll = 0x8,
  GridColLabels = 0x10,
  GridRowLabels = 0x20,
  GridTreeRootLines = 0x40,
  GridMultipleSel = 0x80,
  GridTreeLines = 0x100,
  GridRowClickFit = 0x200,
  GridColClickFit = 0x400,
  GridRowSelect = 0x800,
  GridRowIndicator = 0x1000,
  GridAllowNewRow = 0x2000,
  GridAutoEdit = 0x4000,
  GridAllowSorting = 0x8000,
  GridSnapRight = 0x10000,
  GridHGridLines = 0x20000,
  GridVGridLines = 0x40000,
  GridSolidNonCell = 0x80000,
  GridShowTreeMargin = 0x100000,
  GridAnyRowResize = 0x200000,
  GridPopout = 0x400000,
  GridBorder = 0x800000,
  GridRowClickFlash = 0x1000000,
};

enum GridStateBit : uint32_t {
  GridStateByUser = 0x1,
  GridStateVBar = 0x4,
  GridStateHBar = 0x8,
  GridStateNoRowSelect = 0x1000,
  GridStateFocusShown = 0x2000,
  GridStateNoSelectionEvents = 0x4000,
  GridStateEditing = 0x20000,
  GridStateEditorDirty = 0x40000,
  GridStateResizing = 0x100000,
  GridStateFlash = 0x400000,
  GridStateLaidOut = 0x10000000,
};

// A cell value as text: 8-bit text (as databases hand it over) is read as
// UTF-8, with Latin-1 widening for bytes that are not UTF-8.
String GridValueText(const Var& value);

// Option text: names of single bits and of presets, "|"-separated.
uint32_t ParseGridOptions(const String& text);
String FormatGridOptions(uint32_t word);

// The operations through which the binding, the tree view, the list box and
// the studio read and change the table, in their fixed order.
class GridCellInterface {
public:
  virtual ~GridCellInterface() = default;
  virtual void SetCursorRow(int32_t row) = 0;
  virtual void SetCursorCol(int32_t col) = 0;
  virtual void SetCursor(int32_t row, int32_t col) = 0;
  virtual void NextCursorRow() = 0;
  virtual void NextCursorCol() = 0;
  virtual int32_t GetSelectedRow() = 0;
  virtual void SetSelectedRow(int32_t row) = 0;
  virtual void SetRowHeight(int32_t row, const Unit& height) = 0;
  virtual void SetColWidth(int32_t col, const Unit& width) = 0;
  virtual void DeleteRow(int32_t row) = 0;
  virtual int32_t GetRowCount() = 0;
  virtual int32_t GetColCount() = 0;
  virtual void SetColTextColor(int32_t col, ColorRef color) = 0;
  virtual void SetColBackColor(int32_t col, ColorRef color) = 0;
  virtual void SetRowTextColor(int32_t row, ColorRef color) = 0;
  virtual void SetRowBackColor(int32_t row, ColorRef color) = 0;
  virtual void SetColFont(int32_t col, Font* font) = 0;
  virtual void SetRowFont(int32_t row, Font* font) = 0;
  virtual void SetColVisible(int32_t col, bool visible) = 0;
  virtual void SetRowVisible(int32_t row, bool visible) = 0;
  virtual void Reserved(uint32_t) = 0;
  virtual void FitColumn(int32_t col, const Unit& extra) = 0;
  virtual Var GetCellValue(int32_t row, int32_t col) = 0;
  virtual void SetRowParent(int32_t row, int32_t parentRow) = 0;
  virtual int32_t GetRowParent(int32_t row) = 0;
  virtual Ref<RecordsetIterator> GetBoundIterator() = 0;
  virtual void SetRowExpanded(int32_t row, bool expand, bool fire) = 0;
  virtual void SetCellText(const String& text, int32_t row, int32_t col) = 0;
  virtual void SetCellTextAtCursor(const String& text) = 0;
  virtual void SetCellImage(Image* image, int32_t row, int32_t col) = 0;
  virtual void SetCellImageAtCursor(Image* image) = 0;
  virtual void EnsureVisible(int32_t row, int32_t col) = 0;
  virtual void EnsureCursorVisible() = 0;
  virtual void Clear(bool resetSelection) = 0;
  virtual void SetOptions(uint32_t set, uint32_t clear) = 0;
  virtual uint32_t GetOptions() = 0;
};

// Where a point falls (mouse side).
struct GridHitInfo {
  int32_t resizeIndex = -1;
  int32_t x = 0, y = 0;
  plat::Rect resizeRect{};
  int32_t kind = 0;
  int32_t row = -1, col = -1;
  int32_t closestRow = -1, closestCol = -1;
  plat::Rect cellRect{};
  uint32_t flags = 0;
  bool rightButton = false;
  plat::Rect tickRect{}, linkRect{};
};

// A painted cell's parts.
struct GridCellLayout {
  plat::Rect cell{}, text{}, image{}, link{}, expand{}, treeLines{}, tick{};
  int32_t row = 0, col = 0;
  String text_;
  Font* font = nullptr;
  int32_t align = 0;
  ColorRef back = 0, fore = 0;
  bool editable = false;
};

class Grid : public Widget<FormDataElementSIP>, public GridCellInterface, public GridTableObserver {
  DT_OBJECT(Grid, Widget<FormDataElementSIP>)
  DT_SCRIPT_TYPE("ui-Grid", FormDataElementSIP)

public:
  Grid();
  ~Grid() override;

  // --- GridCellInterface ----------------------------------------------------
  void SetCursorRow(int32_t row) override { m_cursorRow = row; }
  void SetCursorCol(int32_t col) override { m_cursorCol = col; }
  void SetCursor(int32_t row, int32_t col) override {
    m_cursorRow = row;
    m_cursorCol = col;
  }
  void NextCursorRow() override { ++m_cursorRow; }
  void NextCursorCol() override { ++m_cursorCol; }
  int32_t GetSelectedRow() override { return m_selection.row; }
  void SetSelectedRow(int32_t row) override;
  void SetRowHeight(int32_t row, const Unit& height) override;
  void SetColWidth(int32_t col, const Unit& width) override;
  void DeleteRow(int32_t row) override;
  int32_t GetRowCount() override;
  int32_t GetColCount() override { return m_model.ColCount(); }
  void SetColTextColor(int32_t col, ColorRef color) override;
  void SetColBackColor(int32_t col, ColorRef color) override;
  void SetRowTextColor(int32_t row, ColorRef color) override;
  void SetRowBackColor(int32_t row, ColorRef color) override;
  void SetColFont(int32_t col, Font* font) override;
  void SetRowFont(int32_t row, Font* font) override;
  void SetColVisible(int32_t col, bool visible) override;
  void SetRowVisible(int32_t row, bool visible) override;
  void Reserved(uint32_t) override {}
  void FitColumn(int32_t col, const Unit& extra) override;
  // Fits the column to its cells in rows 0..lastRow.
  void FitColumnOver(int32_t col, const Unit& extra, int32_t lastRow);
  Var GetCellValue(int32_t row, int32_t col) override;
  // The value without committing an open edit (painting, measuring).
  Var CellValue(int32_t row, int32_t col);
  void SetRowParent(int32_t row, int32_t parentRow) override;
  int32_t GetRowParent(int32_t row) override;
  Ref<RecordsetIterator> GetBoundIterator() override { return m_bound; }
  void SetRowExpanded(int32_t row, bool expand, bool fire) override { SetRowExpandedEx(row, expand, false, fire); }
  void SetCellText(const String& text, int32_t row, int32_t col) override;
  void SetCellTextAtCursor(const String& text) override { SetCellText(text, m_cursorRow, m_cursorCol); }
  void SetCellImage(Image* image, int32_t row, int32_t col) override;
  void SetCellImageAtCursor(Image* image) override { SetCellImage(image, m_cursorRow, m_cursorCol); }
  void EnsureVisible(int32_t row, int32_t col) override;
  void EnsureCursorVisible() override { EnsureVisible(m_cursorRow, m_cursorCol); }
  void Clear(bool resetSelection) override;
  void SetOptions(uint32_t set, uint32_t clear) override;
  uint32_t GetOptions() override { return m_options; }

  // --- the model through the grid (DT_UI_Grid_Win32.cpp, _Model) --------------
  void SetOptionsText(const String& text) { SetOptions(ParseGridOptions(text), 0xFFFFFFFFu); }
  uint32_t GetGridState() const { return m_gridState; }
  int32_t RowArrayCount() const { return m_model.RowCount(); }
  RowInfo* Row(int32_t row) { return m_model.Row(row); }
  ColInfo* Col(int32_t col) { return m_model.Col(col); }
  CellInfo* Cell(int32_t row, int32_t col) { return m_model.Cell(row, col); }
  // Appends rows (columns) up to the index; false for an index out of range.
  bool GrowRows(int32_t row) { return m_model.GrowRows(row); }
  bool GrowCols(int32_t col) { return m_model.GrowCols(col); }
  CellInfo* GrowCell(int32_t row, int32_t col) { return m_model.GrowCell(row, col); }
  GridTableModel& Model() { return m_model; }
  int32_t GetIdFromRow(int32_t row) { return m_model.IdOfRow(row); }
  int32_t GetRowFromId(int32_t id) { return m_model.RowOfId(id); }
  bool IsRowExpanded(int32_t row);
  void SetRowExpandedEx(int32_t row, bool expand, bool byUser, bool fire);
  void DetachRow(int32_t row) { m_model.DetachRow(row); }
  void AttachRow(int32_t row, int32_t parentRow) { m_model.AttachRow(row, parentRow); }
  void SetRowTag(int32_t row, const String& text);
  void SetRowModified(int32_t row, bool on);
  int32_t GetLeftCol() const { return m_leftCol; }
  int32_t GetTopRow() const { return m_topRow; }
  int32_t GetSelectedCol() const { return m_selection.col; }
  int32_t GetCursorRow() const { return m_cursorRow; }
  int32_t GetCursorCol() const { return m_cursorCol; }
  int32_t GetVisibleRowCount() const { return m_model.VisibleRows(); }
  int32_t GetVisibleColCount() const { return m_model.VisibleCols(); }
  int32_t GetDefaultRowHeight() const { return m_defaultRowHeight; }
  int32_t GetVLineWidth() const { return m_vLine; }
  int32_t GetHLineWidth() const { return m_hLine; }
  // Row walks (forward or backward; visible only; data rows only; skip 0;
  // in scroll order); -1 past either end.
  int32_t StepRow(int32_t from, bool forward, bool visibleOnly, bool dataOnly, bool skipZero, bool scrollOrder);
  int32_t StepCol(int32_t from, bool forward, bool visibleOnly, bool editableOnly, bool skipZero, bool scrollOrder);
  int32_t ToRowIndex(int32_t visiblePos, bool skipHeader) { return m_model.ToRowIndex(visiblePos, skipHeader); }
  int32_t ToColIndex(int32_t visiblePos, bool skipHeader) { return m_model.ToColIndex(visiblePos, skipHeader); }
  int32_t ToVisibleRowPos(int32_t index) { return m_model.ToVisibleRowPos(index); }
  int32_t ToVisibleColPos(int32_t index) { return m_model.ToVisibleColPos(index); }
  const std::vector<int32_t>& GetSelectedRowList() const { return m_selection.Rows(); }
  bool IsRowSelected(int32_t row) const { return m_selection.Contains(row); }
  void SetRowsVisibleFlag(int32_t row, bool on);
  void SetColsVisibleFlag(int32_t col, bool on);

  // --- painting, layout, scrolling (DT_UI_Grid_Paint.cpp) -------------------
  void Create() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool live) override;
  void OnFontChanged() override;
  bool AfterLayout() override;
  int32_t CellsLeft();
  void GetCellArea(plat::Rect& out);
  plat::Rect GetCellRect(int32_t row, int32_t col, bool withLines, bool clipped);
  void CellAtPoint(int32_t x, int32_t y, GridHitInfo& hit);
  void ScrollTo(int32_t newTop, int32_t newLeft, bool updateBars);
  int32_t PageSize(bool columns, bool forward);
  void UpdateScrollBars();
  void ApplySnapRight();
  String GetCellText(int32_t row, int32_t col);
  void LayoutCell(GridCellLayout& out, int32_t row, int32_t col, const plat::Rect& cell, int32_t treeCol,
                  bool measure);
  void PaintCell(DC* dc, GridCellLayout& layout);
  // The passes of a cell (PaintCell) and of the grid (Paint), in their order.
  void PaintCellBackground(DC* dc, GridCellLayout& layout);
  void PaintSortMark(DC* dc, GridCellLayout& layout);
  void PaintCellTick(DC* dc, GridCellLayout& layout);
  void PaintCellImage(DC* dc, GridCellLayout& layout);
  void PaintCellLink(DC* dc, GridCellLayout& layout);
  void PaintTreeLines(DC* dc, GridCellLayout& layout);
  void PaintCellText(DC* dc, GridCellLayout& layout);
  struct PaintPlan;
  void PaintBackground(DC* dc, const plat::Rect& update, const PaintPlan& plan);
  void PaintCells(DC* dc, const plat::Rect& update, PaintPlan& plan);
  void PaintRowIndicators(DC* dc, const PaintPlan& plan);
  void PaintTreeMargin(DC* dc, const PaintPlan& plan);
  void PaintFocusRect(DC* dc, const plat::Rect& update);
  void PaintBorder(DC* dc, const PaintPlan& plan);
  int32_t TreeColumn();
  void InvalidateRow(int32_t row);
  void InvalidateIndicator(int32_t row);
  void InvalidateCell(int32_t row, int32_t col);
  void InvalidateColumnStrip(int32_t col);
  void PageUp();
  void PageDown();
  Scrollbar* GetVScrollBar() { return m_vBar.Get(); }
  Scrollbar* GetHScrollBar() { return m_hBar.Get(); }

  // --- binding (DT_UI_Grid_Binding.cpp) --------------------------------------
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void OnPartEvent(EventRecord& record);
  // With upkeep, the blank new row is seen to at once.
  void ResyncRows(bool upkeep = true);
  // records: the bound iterator's record count when the caller knows it
  // (counting walks every record), else -1.
  void MaintainNewRow(int32_t records = -1);
  bool IsBound() const { return m_bound.Get() != nullptr; }
  // Reads a bound cell through the grid's own iterator.
  Var ReadBoundCell(int32_t row, int32_t col);
  bool SeekBound(int32_t row);
  // Makes the rows of records 1..records, in steps between which the display
  // is read.
  void GrowBoundRows(int32_t records);
  // Writes a bound cell; false when the value was equal (nothing changed).
  bool WriteBoundCell(int32_t row, int32_t col, const Var& value);
  void SortByColumn(int32_t col, bool ctrl);
  int32_t SortStateOf(int32_t col);

  // --- selection and editing (DT_UI_Grid_Edit.cpp) ---------------------------
  void SelectCell(int32_t row, int32_t col, uint32_t keys, bool select);
  void ClearSelection();
  void MarkSelection(const std::vector<int32_t>& rows);
  void FireSelectionChanged();
  void SetSelectionEvents(bool enabled);
  bool IsEditing() const { return (m_gridState & GridStateEditing) != 0; }
  void ShowFocusCell(bool focused, bool force);
  // Where the focus rectangle of the selected cell goes now (across the
  // cells with row select); empty when the cell is hidden or scrolled away.
  plat::Rect FocusCellRect();
  void UpdateFocusCell(bool force) { ShowFocusCell(HasFocus(), force); }
  bool HasFocus() override;
  void SetFocus() override;
  void OnFocusChanged(bool gained, Element* other) override;
  void OnEnabledChanged() override;
  void GetAnchorRect(plat::Rect& out) override;
  void SetEditing(bool on, bool commit);
  void StartCellEdit(int32_t row, int32_t col);
  bool CellEditable(int32_t row, int32_t col);
  bool LinkActive(int32_t row, int32_t col);
  void LoadEditor();
  void CommitEdit();
  void PlaceEditor();
  void SetCellValue(int32_t row, int32_t col, const Var& value, bool fire, bool byUser, bool stopEdit);
  void InsertRow(int32_t before);
  void RemoveRow(int32_t row);
  void ToggleTick(int32_t row, int32_t col);
  void SetCellBackColor(ColorRef color, int32_t row, int32_t col);
  void SetCellTick(int32_t row, int32_t col, bool on);
  void SetCellTriState(int32_t row, int32_t col, bool on);
  void SetCellDropDown(int32_t row, int32_t col, bool on);
  void SetCellLink(int32_t row, int32_t col, bool on);
  void SetCellReadOnly(int32_t row, int32_t col, bool on);
  void SetRowDataRow(int32_t row, bool on);
  void SetTopRow(int32_t row);
  void SetCellOverlay(Image* image, int32_t which, int32_t row, int32_t col);
  void SetRowLinkActive(int32_t row, bool on);
  void SetRowTreeFlag(int32_t row, bool on);
  void SetTreeIndentBase(int32_t depth);
  void FitHeightToRows();
  void FitWidthToColumns();
  // The tag of the row under the mouse, else the element's own tooltip.
  void GetTooltipText(String& out) override;
  GridEntryField* GetEntryField() { return m_editor.Get(); }
  void UpdatePopOut(plat::Point point, bool hide);
  void HidePopOut(bool force);
  // The pop-out is a window of its own: it goes when the grid is hidden.
  void OnShowChanged(bool visible) override;
  GridPopOut* GetPopOut() { return m_popOut.Get(); }
  // The editor's text changed by the user.
  void OnEditorChanged();

  // --- mouse and keys (DT_UI_Grid_Input.cpp) ---------------------------------
  void HitTest(bool rightButton, int32_t x, int32_t y, GridHitInfo& hit);
  bool ButtonDown(bool rightButton, int32_t x, int32_t y, uint32_t keys);
  bool LButtonDown(const MouseInput& mouse) override { return ButtonDown(false, mouse.x, mouse.y, mouse.keys); }
  bool RButtonDown(const MouseInput& mouse) override;
  bool DoubleClick(const MouseInput& mouse) override;
  bool MouseMove(const MouseInput& mouse) override;
  void MouseLeave(const MouseInput& mouse) override;
  // Whether it shows and the pointer is over it.
  bool HasPointer();
  bool MouseWheel(double notches) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool AnimationStep(intptr_t argument) override;
  void ResizeLoop(const GridHitInfo& hit);
  bool TrackButton(const GridHitInfo& hit);
  void FireClickEvents(const GridHitInfo& hit, uint32_t keys);
  void FireClickForSelectedCell();
  bool GetDropPoint(plat::Point p, int32_t& parent, int32_t& before);

  // --- drag and drop over the grid (DT_UI_Grid_Drop.cpp) ----------------------
  void DragEnter(plat::Point point) override;
  void DragOver(plat::Point point) override;
  void DragLeave() override;
  void Drop(plat::Point point, int32_t effect, DataTransfer* transfer) override;
  // The insertion marker for a point; empty off the rows.
  plat::Rect DropMarker(plat::Point p);
  void PaintDropMarker(DC* dc);
  const plat::Rect& GetDropMarker() const { return m_drop.marker; }
  virtual void FireDragRequest(const Var& args);
  virtual void OnRowExpandChanged(int32_t id) {}

  // --- columns (DT_UI_Grid_Columns.cpp) --------------------------------------
  void ChildInserted(Element* child, Element* before) override;
  void SaveState() override;
  void LoadState() override;
  void DeclareColumn(GridColumn* column);
  void SetColumnShowLink(int32_t col, bool on);
  void SetColumnAlign(int32_t col, const String& text, bool isLabel);
  void SetColumnTick(int32_t col, bool on);
  void SetColumnTickOnValue(int32_t col, const String& text);
  void SetColumnTickOffValue(int32_t col, const String& text);
  void SetColumnFormat(int32_t col, const String& text);
  void SetColumnDataSource(int32_t col, const String& text);
  void SetColumnEditable(int32_t col, bool on);
  void SetColumnCaption(int32_t col, const String& text);
  void SetColumnWidthPixels(int32_t col, int32_t pixels);
  bool HasDeclaredColumns();

  // --- script (DT_UI_Grid_Members.cpp) ----------------------------------------
  bool InitGrid(AttributeSet* attributes, NodeId* node);

  // --- the model's notices (DT_UI_Grid_Win32.cpp) ------------------------------
  void RowsAboutToBeRemoved(int32_t first, int32_t count) override;
  void RowsRemoved(int32_t first, int32_t count) override;
  void RowsInserted(int32_t first, int32_t count) override;
  void ColumnsInserted(int32_t first, int32_t count) override;
  void ColumnsReplaced() override;

protected:
  void OnOwnEvent(EventRecord& record) override;
  void OnListenerEvent(EventRecord& record) override { OnPartEvent(record); }

private:
  friend class GridEntryField;
  void RecomputeDefaultRowHeight();
  ColorRef Scheme(const char16_t* name);
  bool RowInScroll(int32_t row) { return row == 0 || row >= m_topRow; }
  bool ColInScroll(int32_t col) { return col == 0 || col >= m_leftCol; }
  void MoveHorizontal(bool forward);
  void MoveVertical(bool forward);

  uint32_t m_gridState = 0;
  uint32_t m_options = 0;
  Ref<Scrollbar> m_hBar, m_vBar;
  Ref<GridEntryField> m_editor;
  Ref<GridPopOut> m_popOut;
  int32_t m_leftCol = 1, m_topRow = 1;
  int32_t m_vLine = 0, m_hLine = 0;
  int32_t m_cursorRow = 1, m_cursorCol = 1;
  plat::Rect m_cornerRect{}, m_borderRect{};
  plat::Rect m_focusRect{};  // where the focus rectangle was last placed
  int32_t m_defaultRowHeight = 0;
  int32_t m_treeIndentBase = 0;
  GridSelection m_selection;
  GridTableModel m_model{this};
  Ref<RecordsetIterator> m_bound;
  int32_t m_flashRow = -1;
  // Text the editor held that its number field refused; told to the user
  // once the edit has ended.
  String m_refusal;  // the message of a refused edit, shown once the edit has ended
  int32_t m_readPos = -1;
  struct DropState {
    plat::Rect marker{};
    int32_t hoverRow = -1;
    uint32_t hoverSince = 0, lastScroll = 0;
  } m_drop;  // the row the grid's iterator stands on, -1 unknown
};

// The in-place editor: a native EDIT control over the selected cell.
class GridEntryField : public Window {
  DT_OBJECT(GridEntryField, Window)

public:
  explicit GridEntryField(Grid* grid) : m_grid(grid) {}
  void CreateEditor();
  void OnCommand(uint32_t code) override;
  void OnFocusChanged(bool gained, Element* other) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  void OnCaptureCancelled() override;
  bool LButtonDown(const MouseInput& mouse) override;
  String GetText();
  void SetText(const String& text);
  void SelectAll();
  void ForgetGrid() { m_grid = nullptr; }

private:
  Grid* m_grid;  // the owner; not counted
  bool m_settingText = false;
};

// The pop-out window over a cell whose content does not fit.
class GridPopOut : public Window {
  DT_OBJECT(GridPopOut, Window)

public:
  explicit GridPopOut(Grid* grid) : m_grid(grid) {}
  void ShowAt(int32_t row, int32_t col, const plat::Rect& screen);
  void Hide();
  bool ShowsCell(int32_t row, int32_t col) { return m_row == row && m_col == col && IsVisible(false); }
  void ForgetGrid() { m_grid = nullptr; }
  void Paint(DC* dc, const plat::Rect& update) override;
  void MouseEnter(const MouseInput&) override {}
  void MouseLeave(const MouseInput& mouse) override;
  // Whether it shows and the pointer is over it.
  bool HasPointer();
  bool LButtonDown(const MouseInput& mouse) override { return Forward(mouse, 0); }
  bool RButtonDown(const MouseInput& mouse) override { return Forward(mouse, 1); }
  bool DoubleClick(const MouseInput& mouse) override { return Forward(mouse, 2); }

private:
  bool Forward(const MouseInput& mouse, int kind);
  Grid* m_grid;  // the owner; not counted
  int32_t m_row = -1, m_col = -1;
};

// A declared column of the application document: an element without a
// window, out of layout, whose members act on its column of the parent grid.
class GridColumn : public Element {
  DT_OBJECT(GridColumn, Element)
  DT_SCRIPT_TYPE("ui-GridColumn", Element)

public:
  GridColumn();
  void Create() override {}
  int32_t GetColumnIndex() const { return m_columnIndex; }
  void SetColumnIndex(int32_t index) { m_columnIndex = index; }
  // The parent grid, null when the parent is not one.
  Grid* GetGrid();

private:
  int32_t m_columnIndex = -1;
};
