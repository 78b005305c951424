// The script members of ui-Grid and ui-GridColumn. Optional row and column
// arguments default to the cursor cell, or to the selected cell for the
// attribute methods.
#include "core/DT_Status.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "widgets/DT_UI_Grid_Win32.h"
#include "values/DT_VarDisplay.h"

namespace {

// Connects scripts to the grid and its columns. Each native gets its object as an untyped pointer,
// turns script values into plain arguments, calls the Grid and writes any answer into the output
// value; the table at the end binds script names to these functions. Column natives keep nothing
// themselves: they ask the column for its grid and index, then read the grid's column record or
// call a grid setter, so a column outside a grid ignores writes and reads as a default. Two Grid
// methods used from here, for selection and start-up, follow the natives.
Grid* G(void* self) { return static_cast<Grid*>(static_cast<Object*>(self)); }
// The pointer passes through Object* because a void* may only be cast back to the type it came
// from; the second cast then applies any base class offset. Nothing checks the kind of object, so
// a native must be registered for the matching element type.
GridColumn* GC(void* self) { return static_cast<GridColumn*>(static_cast<Object*>(self)); }

// Gives the fallback both for an argument that is absent and for one that is present but
// uninitialised, so a script may pass an unset variable as if it had left the argument out.
int32_t Arg(const Var& named, const char16_t* name, int32_t fallback) {
  if (!named.HasElement(name))
    return fallback;
  // The non-const index operator can add an element, as the functions that build results rely on;
  // testing HasElement first keeps the caller's arguments unchanged.
  const Var& v = const_cast<Var&>(named)[name];
  return VarIsUninit(v) ? fallback : v.GetInt32();
}

Var Text(const String& s) {
  Var v;
  v.SetStringW(s);
  return v;
}

// Looks for the application node above the grid's own node first and then above its form's node,
// and gives null if neither leads to one.
Ref<NodeId> AppRoot(Grid* grid) {
  const String type(u"app-Application");
  if (Ref<NodeId> node = grid->GetNode())
    if (Ref<NodeId> root = node->FindRoot(type))
      return root;
  // Reached both when the grid has no node and when its node has no application above it.
  if (Ref<Element> form = grid->GetForm(false))
    if (Ref<NodeId> node = form->GetNode())
      return node->FindRoot(type);
  return nullptr;
}

// Accepts an Image object or the name of an image resource. Other types, objects of another kind
// and names that cannot be resolved all give null, so callers need just one test.
Ref<Image> ImageFrom(Grid* grid, const Var& v) {
  if (v.GetType() == VarTypeObject) {
    Ref<Object> o = v.GetObject();
    // The kind is tested before the cast, since static_cast would accept an object of another
    // class.
    return o && o->IsKindOf(u"Image") ? Ref<Image>(static_cast<Image*>(o.Get())) : Ref<Image>();
  }
  if (!VarIsText(v))
    return nullptr;
  Ref<NodeId> root = AppRoot(grid);
  Ref<Image> image = root ? CreateImageFromResource(root.Get(), v.GetStringW(), Unit(), Unit()) : Ref<Image>();
  // Cleared whatever the lookup gave, so an unknown image name ends as a null image and not as an
  // error left pending for the script.
  Status::ClearError();
  return image;
}

// Takes a Font object or a text specification, in the same way as ImageFrom; anything else gives
// null, which the font setters then receive as their font.
Ref<Font> FontFrom(const Var& v) {
  if (v.GetType() == VarTypeObject) {
    Ref<Object> o = v.GetObject();
    return o && o->IsKindOf(u"Font") ? Ref<Font>(static_cast<Font*>(o.Get())) : Ref<Font>();
  }
  if (VarIsText(v))
    return Font::FromSpec(v.GetStringW());
  return nullptr;
}

Object* GridCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Grid(); }
bool GridInit(void* self, AttributeSet* a, NodeId* node) { return G(self)->InitGrid(a, node); }

// Options cross to the script as text in both directions, so a script can read them, edit the text
// and put it back.
void GetOptions(void* self, Var& out) { out.SetStringW(FormatGridOptions(G(self)->GetOptions())); }
void PutOptions(void* self, const Var& in) { G(self)->SetOptionsText(in.GetStringW()); }
void GetSelectedRowP(void* self, Var& out) { out.SetInt32(G(self)->GetSelectedRow()); }
void PutSelectedRowP(void* self, const Var& in) { G(self)->SetSelectedRow(in.GetInt32()); }
void GetRowCountP(void* self, Var& out) { out.SetInt32(G(self)->GetRowCount()); }
void GetColumnCountP(void* self, Var& out) { out.SetInt32(G(self)->GetColCount()); }

void GetSelection(void* self, Var& out) {
  const std::vector<int32_t>& rows = G(self)->GetSelectedRowList();
  // Coerced before the loop so that an empty selection still reads as an array, with no elements.
  out.Coerce(VarTypeArray);
  for (size_t i = 0; i < rows.size(); ++i)
    out[int32_t(i)].SetInt32(rows[i]);
}

// Replaces the selection. Negative rows and rows at or above RowArrayCount() are dropped, and the
// order of the rest is kept: with a count of 5, the list 7, 2, -1, 3 becomes 2, 3 and row 2 is the
// selected row. The old selection is gone even if no row of the new one is usable.
void PutSelection(void* self, const Var& in) {
  Grid* g = G(self);
  g->ClearSelection();
  // Indexing needs a Var that is not const, so the elements are read from a copy.
  Var copy = in;
  const int32_t n = copy.GetValueCount();
  std::vector<int32_t> taken;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t row = copy[i].GetInt32();
    if (row < 0 || row >= g->RowArrayCount())
      continue;
    taken.push_back(row);
  }
  // MarkSelection reads the first element of the list, so it must not be called with an empty one.
  if (!taken.empty())
    g->MarkSelection(taken);
}

// A missing text argument writes an empty string and does not leave the cell alone. Other values
// go through VarDisplayText, so numbers are written as they are displayed.
void SetCellTextM(void* self, Var& named, Var&, Var&) {
  Grid* g = G(self);
  g->SetCellText((named.HasElement(u"text") ? VarDisplayText(named[u"text"]) : String()), Arg(named, u"row", g->GetCursorRow()),
                 Arg(named, u"col", g->GetCursorCol()));
}

void GetCellTextM(void* self, Var& named, Var&, Var& result) {
  Grid* g = G(self);
  const int32_t row = Arg(named, u"row", g->GetCursorRow()), col = Arg(named, u"col", g->GetCursorCol());
  // The text the cell shows: a column's format expanded over its record.
  result.SetStringW(g->GetCellText(row, col));
}

// imageName wins over image when both are given, and either may hold a name or an object because
// ImageFrom accepts both. Without a usable image the cell keeps the one it has; clearing an image
// goes through SetCellAttributesM, which stores null.
void SetCellImageM(void* self, Var& named, Var&, Var&) {
  Grid* g = G(self);
  Var v = named.HasElement(u"imageName") ? named[u"imageName"] : named.HasElement(u"image") ? named[u"image"] : Var();
  Ref<Image> image = ImageFrom(g, v);
  if (!image)
    return;
  g->SetCellImage(image.Get(), Arg(named, u"row", g->GetCursorRow()), Arg(named, u"col", g->GetCursorCol()));
}

void SetCellBackgroundColorM(void* self, Var& named, Var&, Var&) {
  Grid* g = G(self);
  g->SetCellBackColor(ParseColor(named.GetElementString(u"color", u"")), Arg(named, u"row", g->GetCursorRow()),
                      Arg(named, u"col", g->GetCursorCol()));
}

// Without a row or column argument and without a selected cell the index is -1, and the result
// stays as it was handed in. Otherwise the result always holds the value, while the other
// attributes are added only if the cell has a record.
void GetCellAttributesM(void* self, Var& named, Var&, Var& result) {
  Grid* g = G(self);
  const int32_t row = Arg(named, u"row", g->GetSelectedRow()), col = Arg(named, u"col", g->GetSelectedCol());
  if (row == -1 || col == -1)
    return;
  result.Coerce(VarTypeJSObj);
  result[u"value"] = g->GetCellValue(row, col);
  CellInfo* cell = g->Cell(row, col);
  if (!cell)
    return;
  // The colour and the images are left out when unset, so a script can test for their presence;
  // the four flags are always written once there is a record.
  if (cell->backColor != NoColor)
    result[u"bkColor"].SetStringW(FormatColor(cell->backColor));
  result[u"isTick"].SetBool((cell->flags & CellTick) != 0);
  result[u"isTriState"].SetBool((cell->flags & CellTriState) != 0);
  result[u"isLink"].SetBool((cell->flags & CellLink) != 0);
  result[u"isDropDown"].SetBool((cell->flags & CellDropDown) != 0);
  if (cell->image)
    result[u"image"].SetObject(cell->image.Get());
  if (cell->overlay1)
    result[u"imageOverlay1"].SetObject(cell->overlay1.Get());
  if (cell->overlay2)
    result[u"imageOverlay2"].SetObject(cell->overlay2.Get());
}

// Changes only the attributes named in attrs and leaves the others as they are. The defaults are
// those of GetCellAttributesM, and a call without a cell or without attrs does nothing.
void SetCellAttributesM(void* self, Var& named, Var&, Var&) {
  Grid* g = G(self);
  const int32_t row = Arg(named, u"row", g->GetSelectedRow()), col = Arg(named, u"col", g->GetSelectedCol());
  if (row == -1 || col == -1 || !named.HasElement(u"attrs"))
    return;
  Var& attrs = named[u"attrs"];
  if (attrs.HasElement(u"value"))
    g->SetCellValue(row, col, attrs[u"value"], true, false, true);
  // The record is fetched after the value is written, so a pointer taken earlier cannot be left
  // stale by that write. Without a record the remaining attributes are not stored.
  CellInfo* cell = g->Cell(row, col);
  if (!cell)
    return;
  if (attrs.HasElement(u"bkColor"))
    cell->backColor = ParseColor(attrs.GetElementString(u"bkColor", u""));
  // Each name is paired with the one bit it controls: true sets the bit, false clears it, and a
  // name missing from attrs leaves it alone.
  const struct {
    const char16_t* name;
    uint32_t bit;
  } bools[] = {{u"isTick", CellTick}, {u"isTristate", CellTriState}, {u"isLink", CellLink}, {u"isDropDown", CellDropDown}};
  for (const auto& b : bools)
    if (attrs.HasElement(b.name))
      cell->flags = attrs.GetElementBool(b.name, false) ? (cell->flags | b.bit) : (cell->flags & ~b.bit);
  // Pointers to members let one loop serve the three image slots of the record.
  const struct {
    const char16_t* name;
    Ref<Image> CellInfo::*slot;
  } images[] = {{u"image", &CellInfo::image}, {u"imageOverlay1", &CellInfo::overlay1}, {u"imageOverlay2", &CellInfo::overlay2}};
  for (const auto& i : images)
    if (attrs.HasElement(i.name)) {
      // Unlike in SetCellImageM, a null or an object that is not an Image empties the slot. Names
      // of resources are not looked up here.
      Ref<Object> o = attrs.GetElementObject(i.name);
      cell->*(i.slot) = o && o->IsKindOf(u"Image") ? Ref<Image>(static_cast<Image*>(o.Get())) : Ref<Image>();
    }
  // The colour, flags and images were written straight into the record and not through grid
  // setters, so the redraw has to be asked for here.
  g->InvalidateCell(row, col);
}

void SetRowBackgroundColorM(void* self, Var& named, Var&, Var&) {
  Grid* g = G(self);
  g->SetRowBackColor(Arg(named, u"row", g->GetCursorRow()), ParseColor(named.GetElementString(u"color", u"")));
}

void ClearCellsM(void* self, Var&, Var&, Var&) { G(self)->Clear(true); }
void DeleteRowM(void* self, Var& named, Var&, Var&) { G(self)->DeleteRow(Arg(named, u"row", G(self)->GetCursorRow())); }
void InsertRowM(void* self, Var& named, Var&, Var&) { G(self)->InsertRow(Arg(named, u"rowBefore", -1)); }
// Both arguments default to -1, not to the cursor row. In the model's AttachRow a parent that is
// not a row means the top level.
void SetRowParentM(void* self, Var& named, Var&, Var&) {
  G(self)->SetRowParent(Arg(named, u"row", -1), Arg(named, u"parentRow", -1));
}
void GetRowParentM(void* self, Var& named, Var&, Var& result) {
  result.SetInt32(G(self)->GetRowParent(Arg(named, u"row", G(self)->GetCursorRow())));
}

// Which selects the link to follow: 0 first child, 1 last child, 2 next sibling, anything else
// previous sibling. The row has no cursor default, and a missing row or relation answers -1.
template <int Which>
void RowRelationM(void* self, Var& named, Var&, Var& result) {
  RowInfo* r = G(self)->Row(Arg(named, u"row", -1));
  RowNode* n = nullptr;
  if (r) {
    // A node keeps no link to its last child, so case 1 walks the whole list of children; a row
    // without children leaves n null.
    if (Which == 0)
      n = r->node->firstChild;
    else if (Which == 1)
      for (n = r->node->firstChild; n && n->nextSibling; n = n->nextSibling) {
      }
    else if (Which == 2)
      n = r->node->nextSibling;
    else
      n = r->node->prevSibling;
  }
  // The model renumbers nodes when rows are inserted or removed, so the node's index is the
  // current row number.
  result.SetInt32(n ? n->index : -1);
}

void SetRowExpandedM(void* self, Var& named, Var&, Var&) {
  const Var& expand = named[u"expand"];  // omitted: expanded
  G(self)->SetRowExpandedEx(Arg(named, u"row", -1), expand.GetType() == VarTypeUninit || expand.GetBool(), false, true);
}
// The reference from FontFrom is a temporary that lives until the end of the statement, so the raw
// pointer is held for the whole call. A missing font is passed on as null.
void SetRowFontM(void* self, Var& named, Var&, Var&) {
  G(self)->SetRowFont(Arg(named, u"row", -1), FontFrom(named.HasElement(u"font") ? named[u"font"] : Var()).Get());
}
void SetColFontM(void* self, Var& named, Var&, Var&) {
  G(self)->SetColFont(Arg(named, u"col", -1), FontFrom(named.HasElement(u"font") ? named[u"font"] : Var()).Get());
}
void SetColWidthM(void* self, Var& named, Var&, Var&) {
  G(self)->SetColWidth(Arg(named, u"col", -1), Unit::FromText(named.GetElementString(u"width", u"")));
}
// Answers with a number, while the width property of a column answers with text. A column without
// a record leaves the result untouched.
void GetColWidthM(void* self, Var& named, Var&, Var& result) {
  if (ColInfo* c = G(self)->Col(Arg(named, u"col", -1)))
    result.SetInt32(c->width);
}
void PageUpM(void* self, Var&, Var&, Var&) { G(self)->PageUp(); }
void PageDownM(void* self, Var&, Var&, Var&) { G(self)->PageDown(); }
// The argument is called column here, not col as in the other column methods.
void FitColumnM(void* self, Var& named, Var&, Var&) { G(self)->FitColumn(Arg(named, u"column", -1), Unit()); }
void StartCellEditM(void* self, Var& named, Var&, Var&) {
  G(self)->StartCellEdit(Arg(named, u"row", -1), Arg(named, u"col", -1));
}
// The model numbers its identifiers from 1, so the default of 0 names no row.
void GetRowFromIDM(void* self, Var& named, Var&, Var& result) { result.SetInt32(G(self)->GetRowFromId(Arg(named, u"id", 0))); }
void GetIDFromRowM(void* self, Var& named, Var&, Var& result) { result.SetInt32(G(self)->GetIdFromRow(Arg(named, u"row", -1))); }

// --- ui-GridColumn ---------------------------------------------------------------------------

Object* ColumnCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW GridColumn(); }

// The column record of a column in a grid, grown up to it; null otherwise.
ColInfo* ColumnRecord(void* self, bool grow) {
  // A null grid or a negative index means that the column is not placed in a grid.
  GridColumn* c = GC(self);
  Grid* g = c->GetGrid();
  const int32_t i = c->GetColumnIndex();
  if (!g || i < 0)
    return nullptr;
  // Growing may add columns and move the records, so merely reading a property that grows can
  // change the table, and record pointers taken earlier no longer hold. Without growing, an index
  // past the last column yields null.
  if (grow)
    g->GrowCols(i);
  return g->Col(i);
}

// The caption is not in the column record: it is the value of the column's cell in row 0, the
// label row.
void ColCaptionGet(void* self, Var& out) {
  GridColumn* c = GC(self);
  Grid* g = c->GetGrid();
  out.SetStringW(g && c->GetColumnIndex() >= 0 ? GridValueText(g->GetCellValue(0, c->GetColumnIndex())) : String());
}

// The setter is a template argument, so each text property gets its own plain function for the
// table below. A put on a column outside a grid is dropped without an error.
template <void (Grid::*Setter)(int32_t, const String&)>
void ColTextPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  if (Grid* g = c->GetGrid(); g && c->GetColumnIndex() >= 0)
    (g->*Setter)(c->GetColumnIndex(), in.GetStringW());
}

// A caption shows a number as every element shows one.
void ColCaptionPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  if (Grid* g = c->GetGrid(); g && c->GetColumnIndex() >= 0)
    g->SetColumnCaption(c->GetColumnIndex(), VarDisplayText(in));
}

// The same pattern as ColTextPut for properties that are on or off.
template <void (Grid::*Setter)(int32_t, bool)>
void ColBoolPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  if (Grid* g = c->GetGrid(); g && c->GetColumnIndex() >= 0)
    (g->*Setter)(c->GetColumnIndex(), in.GetBool());
}

// Reads one bit of the record's flags, and false when there is no record.
template <uint32_t Bit>
void ColBitGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, true);
  out.SetBool(r && (r->flags & Bit));
}

// Field is a pointer to a String member of the record, so one getter serves every text property
// that is stored as it was put.
template <String ColInfo::*Field>
void ColStringGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, true);
  out.SetStringW(r ? r->*Field : String());
}

// Does not grow the table: a column that has no record yet reads as an empty string.
void ColDataSourceGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, false);
  out.SetStringW(r ? r->dataField : String());
}

// Label chooses between the alignment of the caption and that of the cells. It is read as the
// number in the record, or 0 without one.
template <bool Label>
void ColAlignGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, false);
  out.SetUInt32(r ? uint32_t(Label ? r->labelAlign : r->cellAlign) : 0);
}

// Only text is accepted; a value of another type leaves the alignment as it is.
template <bool Label>
void ColAlignPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  Grid* g = c->GetGrid();
  if (!g || c->GetColumnIndex() < 0 || !VarIsText(in))
    return;
  g->SetColumnAlign(c->GetColumnIndex(), in.GetStringW(), Label);
}

// The record stores visibility, so the bit is inverted. A column outside a grid counts as hidden,
// while one whose record is made by this read starts out visible.
void ColHiddenGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, true);
  out.SetBool(!r || !(r->flags & ColVisible));
}

void ColHiddenPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  if (Grid* g = c->GetGrid(); g && c->GetColumnIndex() >= 0)
    g->SetColVisible(c->GetColumnIndex(), !in.GetBool());
}

// Gives the width as decimal text without a unit, so 120 reads as "120" and a column without a
// record as "0".
void ColWidthGet(void* self, Var& out) {
  ColInfo* r = ColumnRecord(self, false);
  String s;
  s.Format(u"%d", r ? r->width : 0);
  out.SetStringW(s);
}

void ColWidthPut(void* self, const Var& in) {
  GridColumn* c = GC(self);
  if (Grid* g = c->GetGrid(); g && c->GetColumnIndex() >= 0)
    g->SetColWidth(c->GetColumnIndex(), Unit::FromText(in.GetStringW()));
}

}  // namespace

// The rows of a selection put by a script, in its order; the first becomes
// the selected row.
void Grid::MarkSelection(const std::vector<int32_t>& rows) {
  // The rows selected until now are redrawn before the list is replaced, because afterwards
  // nothing here names them.
  for (int32_t row : m_selection.Rows())
    InvalidateRow(row);
  m_selection.SetRows(rows);
  for (int32_t row : rows)
    InvalidateRow(row);
  // Needs at least one row; PutSelection checks that before it calls.
  m_selection.row = rows.front();
  EnsureVisible(m_selection.row, m_leftCol);
  // Fired last, so a handler that reads the selection sees the finished state.
  FireSelectionChanged();
}

bool Grid::InitGrid(AttributeSet* a, NodeId* node) {
  // The attribute is applied before the compatibility test, so the border added below holds
  // whatever the attribute says.
  if (a && a->Has(String(u"Options")))
    SetOptionsText(a->GetString(String(u"Options"), String()));
  // Applications built for older runtimes always get the border.
  if (GetCompatibilityFlags() & 0x4)
    SetOptions(GridBorder, 0);
  (void)node;
  // There is no failing path: a null attribute set or a missing attribute just leaves the options
  // as they were.
  return true;
}

// A property is registered as its name with -~get and -~put; one with a getter alone, such as
// rowCount, has no native that writes it. Creation and start-up use ~ctor and ~init.
DT_NATIVE_BEGIN(UiGrid)
  DT_NATIVE(u"ui-Grid", u"~ctor", GridCtor);
  DT_NATIVE(u"ui-Grid", u"~init", GridInit);
  DT_NATIVE(u"ui-Grid", u"options-~get", GetOptions);
  DT_NATIVE(u"ui-Grid", u"options-~put", PutOptions);
  DT_NATIVE(u"ui-Grid", u"selectedRow-~get", GetSelectedRowP);
  DT_NATIVE(u"ui-Grid", u"selectedRow-~put", PutSelectedRowP);
  DT_NATIVE(u"ui-Grid", u"selection-~get", GetSelection);
  DT_NATIVE(u"ui-Grid", u"selection-~put", PutSelection);
  DT_NATIVE(u"ui-Grid", u"rowCount-~get", GetRowCountP);
  DT_NATIVE(u"ui-Grid", u"columnCount-~get", GetColumnCountP);
  DT_NATIVE(u"ui-Grid", u"setCellText", SetCellTextM);
  DT_NATIVE(u"ui-Grid", u"setCellImage", SetCellImageM);
  DT_NATIVE(u"ui-Grid", u"setCellBackgroundColor", SetCellBackgroundColorM);
  DT_NATIVE(u"ui-Grid", u"getCellText", GetCellTextM);
  DT_NATIVE(u"ui-Grid", u"getCellAttributes", GetCellAttributesM);
  DT_NATIVE(u"ui-Grid", u"setCellAttributes", SetCellAttributesM);
  DT_NATIVE(u"ui-Grid", u"setRowBackgroundColor", SetRowBackgroundColorM);
  DT_NATIVE(u"ui-Grid", u"clearCells", ClearCellsM);
  DT_NATIVE(u"ui-Grid", u"deleteRow", DeleteRowM);
  DT_NATIVE(u"ui-Grid", u"insertRow", InsertRowM);
  DT_NATIVE(u"ui-Grid", u"setRowParent", SetRowParentM);
  DT_NATIVE(u"ui-Grid", u"getRowParent", GetRowParentM);
  // The numbers must match the branches in RowRelationM, since nothing else ties them to the
  // script names.
  DT_NATIVE(u"ui-Grid", u"getRowFirstChild", RowRelationM<0>);
  DT_NATIVE(u"ui-Grid", u"getRowLastChild", RowRelationM<1>);
  DT_NATIVE(u"ui-Grid", u"getRowNextSibling", RowRelationM<2>);
  DT_NATIVE(u"ui-Grid", u"getRowPreviousSibling", RowRelationM<3>);
  DT_NATIVE(u"ui-Grid", u"setRowExpanded", SetRowExpandedM);
  DT_NATIVE(u"ui-Grid", u"setRowFont", SetRowFontM);
  DT_NATIVE(u"ui-Grid", u"setColFont", SetColFontM);
  DT_NATIVE(u"ui-Grid", u"setColWidth", SetColWidthM);
  DT_NATIVE(u"ui-Grid", u"getColWidth", GetColWidthM);
  DT_NATIVE(u"ui-Grid", u"pageUp", PageUpM);
  DT_NATIVE(u"ui-Grid", u"pageDown", PageDownM);
  DT_NATIVE(u"ui-Grid", u"fitColumn", FitColumnM);
  DT_NATIVE(u"ui-Grid", u"startCellEdit", StartCellEditM);
  DT_NATIVE(u"ui-Grid", u"getRowFromID", GetRowFromIDM);
  DT_NATIVE(u"ui-Grid", u"getIDFromRow", GetIDFromRowM);
  DT_NATIVE(u"ui-GridColumn", u"~ctor", ColumnCtor);
  DT_NATIVE(u"ui-GridColumn", u"caption-~get", ColCaptionGet);
  // The caption has a put of its own because it is formatted for display; the other text
  // properties share ColTextPut.
  DT_NATIVE(u"ui-GridColumn", u"caption-~put", ColCaptionPut);
  DT_NATIVE(u"ui-GridColumn", u"dataSource-~get", ColDataSourceGet);
  DT_NATIVE(u"ui-GridColumn", u"dataSource-~put", ColTextPut<&Grid::SetColumnDataSource>);
  DT_NATIVE(u"ui-GridColumn", u"editable-~get", ColBitGet<ColEditable>);
  DT_NATIVE(u"ui-GridColumn", u"editable-~put", ColBoolPut<&Grid::SetColumnEditable>);
  DT_NATIVE(u"ui-GridColumn", u"showLink-~get", ColBitGet<ColLink>);
  DT_NATIVE(u"ui-GridColumn", u"showLink-~put", ColBoolPut<&Grid::SetColumnShowLink>);
  DT_NATIVE(u"ui-GridColumn", u"tick-~get", ColBitGet<ColTick>);
  DT_NATIVE(u"ui-GridColumn", u"tick-~put", ColBoolPut<&Grid::SetColumnTick>);
  DT_NATIVE(u"ui-GridColumn", u"tickOnValue-~get", ColStringGet<&ColInfo::tickOnValue>);
  DT_NATIVE(u"ui-GridColumn", u"tickOnValue-~put", ColTextPut<&Grid::SetColumnTickOnValue>);
  DT_NATIVE(u"ui-GridColumn", u"tickOffValue-~get", ColStringGet<&ColInfo::tickOffValue>);
  DT_NATIVE(u"ui-GridColumn", u"tickOffValue-~put", ColTextPut<&Grid::SetColumnTickOffValue>);
  DT_NATIVE(u"ui-GridColumn", u"format-~get", ColStringGet<&ColInfo::format>);
  DT_NATIVE(u"ui-GridColumn", u"format-~put", ColTextPut<&Grid::SetColumnFormat>);
  DT_NATIVE(u"ui-GridColumn", u"labelAlign-~get", ColAlignGet<true>);
  DT_NATIVE(u"ui-GridColumn", u"labelAlign-~put", ColAlignPut<true>);
  DT_NATIVE(u"ui-GridColumn", u"cellAlign-~get", ColAlignGet<false>);
  DT_NATIVE(u"ui-GridColumn", u"cellAlign-~put", ColAlignPut<false>);
  // Hidden has its own pair because it is the opposite of the stored bit, which ColBitGet would
  // return as it stands.
  DT_NATIVE(u"ui-GridColumn", u"hidden-~get", ColHiddenGet);
  DT_NATIVE(u"ui-GridColumn", u"hidden-~put", ColHiddenPut);
  DT_NATIVE(u"ui-GridColumn", u"width-~get", ColWidthGet);
  DT_NATIVE(u"ui-GridColumn", u"width-~put", ColWidthPut);
DT_NATIVE_END(UiGrid)
