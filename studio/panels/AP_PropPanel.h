// The Properties panel: the properties of the selected nodes as a sheet
// grouped by category, every edit written back as one undoable action.
//
// The panel owns no document data: each Rebuild makes every row again from
// the selected nodes (identity texts, reached through the controller's map of
// node handlers) and their type information. The sheet's grid has five
// columns; row 0 holds the labels and data rows start at 1:
//   0  category label, property name, or a mask member's value
//   1  the value ("true"/"false" on mask member rows); only this one is edited
//   2  hidden: qualified name, "category.name" or the name alone
//   3  hidden: on mask member rows the owning row's index
//   4  hidden: the editor kind ("string", "ref", "mask", "path", "dir", "font",
//      "color", "datalink", "formpage" or empty)
// "General" (properties without a category) comes first, "Custom" (attributes
// the node's type does not declare) last.
//
// The value editors, the choice popup and the custom-property commands live
// in AP_PropEditors.cpp. Main thread only.
#pragma once

#include <vector>

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "studio/AP_Studio.h"

class Element;
class Form;
class Grid;
class NodeHandler;
class NodeId;
class PropertyTI;
class Var;

// One choice of the value popup.
struct ChoiceEntry {
  String caption;
  String result;
  String tooltip;
};

class PropPanel : public Object, public EventListener {
  DT_OBJECT(PropPanel, Object)

public:
  PropPanel();
  ~PropPanel() override;

  // Finds the grid grdProperties in the container (its absence is fatal),
  // sets it up as a property sheet and listens to it, to the toolbar's
  // pbNewProperty and pbDelProperty and to the controller.
  void Init(Element* container, const String& name);
  void SetVisible(bool visible);
  // Fills the sheet for the nodes (identity texts; null empties it).
  void Rebuild(List<String>* selection, bool keepCurrentRow);
  // Writes one property of every selected node as one undoable action, then
  // announces "ValueChanged" {Name, Category, Value} on Events(), queued.
  void SetValue(const String& name, const String& category, const String& value, bool keepEmpty);
  // Turns the edit of a row into SetValue (mask rows join their ticks).
  void CommitRow(int32_t row, const String& value);
  // Shows a changed attribute of a selected node (declared properties only).
  void OnAttributeChanged(NodeId* node, const String& attribute);
  Ref<PropertyTI> GetRowProperty(int32_t row);
  void OnEvent(EventRecord& record) override;

  EventSource& Events() { return m_events; }
  Grid* GetGrid() const { return m_grid.Get(); }
  // A value still being typed in a cell goes into the document, as leaving
  // the cell puts it there: every save, run and build does this first.
  void CommitTyping();
  Element* GetContainer() const { return m_container.Get(); }
  List<String>* GetSelection() const { return m_selection.Get(); }
  int32_t GetFirstCustomRow() const { return m_firstCustomRow; }
  // The controller whose node handlers the panel reaches (by default the
  // process's own, taken at Init).
  void SetStudio(StudioApp* studio) { m_studio = studio; }
  // The handler of a selected identity text; null for an empty text or a
  // node the studio has no handler for.
  NodeHandler* HandlerOf(const String& guidText) const;

  // --- value editors (AP_PropEditors.cpp) -------------------------------------
  void EditText(int32_t row);
  void EditReference(int32_t row);
  void EditPath(int32_t row);
  void EditDirectory(int32_t row);
  void EditFont(int32_t row);
  void EditColor(int32_t row);
  void EditDataLink(int32_t row);
  void EditFormPage(int32_t row);
  // What the drop-down of a reference row offers: the property's type and,
  // sorted by caption, the constants of an enumeration or the names of the
  // application's nodes of that element type (none for rsc-Image, which has
  // its picker). False when the selected nodes disagree about the type or
  // none has it.
  bool GetReferenceChoices(int32_t row, String& type, std::vector<ChoiceEntry>& entries);
  // The page names the page filters panel knows for its form, sorted.
  std::vector<ChoiceEntry> GetPageChoices();
  // The popup of the entries, a reset entry first when its caption is not
  // empty: at least as wide as the value column, at most 400 pixels high.
  Ref<Form> MakeChoicePopup(const std::vector<ChoiceEntry>& entries, const String& resetCaption);
  // Shows that popup and commits the chosen entry; the reset entry clears
  // the value.
  void ShowChoicePopup(int32_t row, const std::vector<ChoiceEntry>& entries, const String& resetCaption);
  // Appends a flat closing button to the popup; width in pixels, -1 for 100%.
  static void AddPopupButton(Element* popup, const String& caption, const String& result, const String& tooltip,
                             int32_t width);
  // An empty custom attribute on every selected node, its value cell made
  // current. A name the document cannot store is refused with a message and
  // answered false.
  bool AddCustomProperty(const String& name);
  void RemoveCustomProperty(const String& name);
  void UpdateDeleteButton();
  // The default font of the selection: that of the nearest form above the
  // first selected node that has one ("face;height;weight;style;colour"),
  // empty without a form.
  String GetDefaultFont();

  // One collected property: the common value of the selected nodes (empty
  // when they differ), name, category and type information (null for a
  // custom attribute).
  struct PropertyRow;

private:
  // A category row and, below it, the rows of its properties in order.
  void AddCategory(const String& label, const std::vector<const PropertyRow*>& rows);
  void AddPropertyRow(const PropertyRow& row, int32_t parent);
  void OpenEditor(int32_t row);
  void OnNewPropertyClicked();
  void OnDeletePropertyClicked();
  String CellText(int32_t row, int32_t col);
  // The node of the first selected identity that has a handler, or null.
  NodeId* SelectionNode() const;
  // The data row whose qualified name (column 2) equals the text, or -1.
  int32_t FindRow(const String& qualified);

  StudioApp* m_studio = nullptr;
  Ref<Element> m_container;
  Ref<Grid> m_grid;
  Ref<List<String>> m_selection;
  int32_t m_firstCustomRow = -1;
  EventSource m_events;
};

// The panel of the studio's main form, made when the form opens and let go
// at the studio's end; null before and after, and in tests that make their
// own.
PropPanel* GetPropPanel();
void SetPropPanel(PropPanel* panel);

// Category (before the first ".", empty without one) and name.
void SplitQualifiedName(const String& qualified, String& category, String& name);
// The property of the script type whose name and category both equal the
// given ones ignoring case; null otherwise.
Ref<PropertyTI> FindPropertyTI(const String& typeName, const String& name, const String& category);
// Ascending by caption ignoring case; of captions equal ignoring case the
// later one goes after the ordered entries.
void SortEntriesByCaption(std::vector<ChoiceEntry>& entries);
// Whether a tick cell's value reads as ticked: true, or a text "true", "1"
// or "-1" (ignoring case); what the grid writes when the user ticks and what
// the panels write themselves.
bool TickReadsOn(const Var& value);
// Whether the name can be stored as a custom attribute: an XML name without a
// colon, and not one the document reserves ("GUID").
bool IsStorableAttributeName(const String& name);

// Opens one of the studio's own dialogs modally with the text in its field
// (when given) and answers the field's text; false when the dialog is
// missing or was cancelled. The form's caption is set when given.
bool AskStudioText(StudioApp* studio, const char16_t* formName, const char16_t* field, String& text,
                   const String& caption = String());

// frmMain "AfterOpen": the panel is made on grpPanelProperties; "Term" lets
// it go.
void OnPropPanelFormOpened(EventRecord& event);
void OnPropPanelTerm(EventRecord& event);
// tvDoc "SelectionChanged": the Properties and page filters panels follow
// the project tree's selection.
void OnProjectSelectionChanged(EventRecord& event);
