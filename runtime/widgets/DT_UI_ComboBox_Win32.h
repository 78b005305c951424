// ComboBox (ui-ComboBox): shows one item of a list of (caption, data) items
// and lets the user pick another from a drop-down list. Items come from the
// element's ui-ComboBoxValue children, from a query on the application's
// default database (dataQuery, dataColumn, dataCaption) and from scripts
// (insertItem). Its value is the selected item's data, so forms bind it to a
// record field like any other field. An editable combo box keeps a text of
// its own, which need not be any item's data.
//
// The drop-down list (ComboDropDown) is a top-level pop-up of the element's
// HAL, realised on first use and reused; while it is open the combo box is
// pressed (ComboPressed) and the application runs nested wait steps until a
// press ends the list.
//
// Model here and in _Win32.cpp; painting, natural size and geometry in
// _Paint; mouse and keys in _Input; the list in _DropDown; script members in
// _Members. Main thread only.
#pragma once

#include <vector>

#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_Scrollbar.h"
#include "widgets/DT_UI_Widget.h"

enum ComboFlags : uint32_t {
  ComboRefreshEdit = 0x1,  // the edit text must follow the selection
  ComboPressed = 0x2,      // the drop-down list is open
  ComboEditable = 0x4,
};

class ComboBox;

// A colour of the scheme by its name, as the window's HAL has it.
ColorRef ComboSchemeColor(Window* w, const char16_t* name);

// The list window. Items occupy whole rows of the owner's font height below
// a one-pixel border; a vertical scroll bar appears when not all fit.
class ComboDropDown : public Widget<Window> {
  DT_OBJECT(ComboDropDown, Widget<Window>)

public:
  explicit ComboDropDown(ComboBox* owner) : m_owner(owner) {}

  // Opens the list next to the owner and runs wait steps until it closes.
  void Run();
  void Close() { m_open = false; }
  bool IsOpen() const { return m_open; }
  // The owner has gone: the list forgets it.
  void Detach() { m_owner = nullptr; }
  int32_t GetHotIndex() const { return m_hot; }
  int32_t GetTopIndex() const { return m_top; }
  void SetHotItem(int32_t index);
  // The item under a point of the client area, or -1.
  int32_t ItemAtPointer(plat::Point p);
  plat::Rect ItemRect(int32_t index);
  Scrollbar* GetScrollbar() const { return m_scrollBar.Get(); }

  void Paint(DC* dc, const plat::Rect& update) override;
  bool MouseMove(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;
  bool LButtonUp(const MouseInput& mouse) override;

protected:
  void OnListenerEvent(EventRecord& record) override;

private:
  int32_t RowHeight();
  void ScrollTo(int32_t top);

  ComboBox* m_owner;  // cleared by the owner's destructor
  int32_t m_hot = -1;
  int32_t m_top = 0;
  Ref<Scrollbar> m_scrollBar;
  bool m_open = false;
  bool m_realised = false;
};

// Where a list opens: above or below the combo box, whole rows, inside the
// work area. Pure arithmetic, so the rule is tested apart from any window.
struct DropDownPlacement {
  plat::Rect rect;
  bool down = true;
  bool scrollBar = false;
};
// full height for `items` rows of `rowHeight` pixels; with a limit other than
// -1 below it, only the whole rows that fit (plus the 2-pixel border).
int32_t DropDownHeight(int32_t items, int32_t rowHeight, int32_t limit);
// owner: the combo box's client rectangle mapped to the host (top-left and
// bottom-left corners); width: the list's width.
DropDownPlacement PlaceDropDown(const plat::Rect& owner, const plat::Rect& workArea, int32_t items, int32_t rowHeight,
                                int32_t width);

// The edit control of an editable combo box: a native "EDIT" child laid on
// the combo box's edit rectangle (the layout leaves it where it is put). Its
// keys go to the combo box; a change of its text is the user's own, so a text
// set by the program is not reported as one.
class ComboEntryFieldHandler : public Window {
  DT_OBJECT(ComboEntryFieldHandler, Window)

public:
  explicit ComboEntryFieldHandler(ComboBox* owner) : m_owner(owner) {}
  // Makes the native control; false with the window system's error.
  bool CreateEdit();
  void Detach() { m_owner = nullptr; }
  // Sets the text without reporting a change.
  void SetText(const String& text);
  String GetText();

  void GetOuterRect(plat::Rect& out) override;
  void OnLayoutMoved() override;
  void OnCommand(uint32_t code) override;
  void OnFocusChanged(bool gained, Element* other) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;
  void MouseEnter(const MouseInput& mouse) override { Invalidate(); }
  void MouseLeave(const MouseInput& mouse) override { Invalidate(); }

private:
  ComboBox* m_owner;  // cleared by the owner's destructor
  bool m_settingText = false;
};

class ComboBox : public Widget<FormDataElementSIP> {
  DT_OBJECT(ComboBox, Widget<FormDataElementSIP>)
  DT_SCRIPT_TYPE("ui-ComboBox", FormDataElementSIP)

public:
  struct Item {
    String caption;
    Var data;  // Uninit when none was given
  };

  ComboBox();
  ~ComboBox() override;

  // --- the item operations --------------------------------------------------
  // Appends; the first item of an empty selection becomes selected (not by
  // the user). The new item's index.
  int32_t AppendItem(const String& caption, const Var& data);
  int32_t GetSelectedIndex() const { return m_selected; }
  void SelectIndex(int32_t index) { ChangeSelection(index, false); }
  int32_t GetItemCount() const { return int32_t(m_items.size()); }
  void ClearItems();
  String GetItemCaption(int32_t index) const;
  Var GetItemValue(int32_t index) const;
  // Selects index (-1: none) and fires "SelectionChange"; nothing for an
  // index outside -1..count-1 or the current one.
  void ChangeSelection(int32_t index, bool byUser);

  // Loads the children's items and the query's rows (none in the designer).
  // Without a default database while a query is set: DT_ERR_NO_DEFAULT_DB.
  void LoadItems(bool clear);
  // Opens the list and returns when it has closed.
  void OpenDropDown();

  // --- model ------------------------------------------------------------------
  uint32_t GetComboFlags() const { return m_comboFlags; }
  bool IsEditable() const { return (m_comboFlags & ComboEditable) != 0; }
  void SetEditable(bool on);
  const String& GetInitialValue() const { return m_initialValue; }
  void SetInitialValue(const String& text) { m_initialValue = text; }
  const String& GetDataQuery() const { return m_dataQuery; }
  const String& GetDataColumn() const { return m_dataColumn; }
  const String& GetDataCaption() const { return m_dataCaption; }
  // Each stores the text and reloads the items.
  void SetDataQuery(const String& text);
  void SetDataColumn(const String& text);
  void SetDataCaption(const String& text);
  const String& GetEditText() const { return m_editText; }
  ComboDropDown* GetDropDown() const { return m_dropDown.Get(); }
  bool InitComboBox(AttributeSet* attributes, NodeId* node);

  // The inner rectangle's parts: the arrow button and the edit area.
  void ComboRects(plat::Rect& button, plat::Rect& edit);
  // The widest caption in the combo box's font, looking only while below max.
  int32_t WidestCaption(int32_t max);
  int32_t FontHeight();

  // --- Element and Window -------------------------------------------------------
  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void OnAddedToForm() override;
  void RefreshData() override { LoadItems(true); }
  void Paint(DC* dc, const plat::Rect& update) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool MouseMove(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;
  void OnShowChanged(bool visible) override;
  void OnEnabledChanged() override;
  void OnFontChanged() override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;

  // Creates, shows or hides the edit control as `editable` says, and gives it
  // the selection's text when that must follow.
  void SyncEditField();
  // The edit control's text changed by the user.
  void OnEditChanged(const String& text);
  ComboEntryFieldHandler* GetEditField() const { return m_editField.Get(); }

private:
  std::vector<Item> m_items;
  Ref<ComboDropDown> m_dropDown;
  int32_t m_selected = -1;
  uint32_t m_comboFlags = ComboRefreshEdit;
  String m_initialValue;
  String m_dataQuery;
  String m_dataColumn;
  String m_dataCaption;
  // An editable combo box's text (kept also before its edit control exists).
  String m_editText;
  Ref<ComboEntryFieldHandler> m_editField;
};
