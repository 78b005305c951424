// EntryField (ui-EntryField): the editable text field of forms. The field
// paints its background and frame; the text is edited by an "EDIT" control
// owned by a child EntryFieldHandler, two pixels inside the frame. The EDIT
// window is subclassed to the common window procedure, so its keys, focus
// and notifications come back to the handler, which hands them to the field.
// The field's value is its text.
//
// While the program sets the text (EntrySettingText) the EDIT's change
// notifications raise neither "Modified" nor the changed flag. A style put
// after creation rebuilds the EDIT window and keeps the text and font. A
// password field shows '*' and never copies or cuts its text (the EDIT
// refuses). Main thread only.
//
// Model, creation and keys here; painting in _Paint, script members in
// _Members.
#pragma once

#include "widgets/DT_UI_Widget.h"

enum EntryFlags : uint32_t {
  EntrySettingText = 0x1,
  EntryPassword = 0x4,
  EntryNumberOnly = 0x10,
  EntrySelectAllOnFocus = 0x20,
};

class EntryField;

// The child that owns the EDIT window and speaks for the field.
class EntryFieldHandler : public Window {
  DT_OBJECT(EntryFieldHandler, Window)

public:
  explicit EntryFieldHandler(EntryField* owner) : m_owner(owner) {}
  EntryField* GetOwner() const { return m_owner; }
  void Forget() { m_owner = nullptr; }

  void OnLayoutMoved() override;
  void GetOuterRect(plat::Rect& out) override;
  void OnCommand(uint32_t code) override;
  void OnFocusChanged(bool gained, Element* other) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;
  void MouseEnter(const MouseInput& mouse) override;
  void MouseLeave(const MouseInput& mouse) override;

private:
  EntryField* m_owner;  // plain: the field outlives its handler's use of it
};

class EntryField : public Widget<FormDataElementSIP> {
  DT_OBJECT(EntryField, Widget<FormDataElementSIP>)
  DT_SCRIPT_TYPE("ui-EntryField", FormDataElementSIP)

public:
  EntryField() = default;
  ~EntryField() override;

  // --- the edit operations ---------------------------------------------------
  void SelectAll();
  void LimitText(int32_t count);
  void ReplaceSelection(const String& text);

  // --- Element and Window --------------------------------------------------
  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void GetScrollTargetRect(plat::Rect& out) override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnCommand(uint32_t code) override;
  bool OnKeyDown(uint32_t key, uint32_t keyData) override;
  bool OnChar(uint32_t ch, uint32_t keyData) override;
  void OnFontChanged() override;
  void OnEnabledChanged() override;

  // --- model ---------------------------------------------------------------
  uint32_t GetEditStyle() const { return m_editStyle; }
  // Replaces the style bits of the mask; rebuilds the EDIT window when the
  // style changed and the field has been created.
  void SetEditStyle(uint32_t set, uint32_t mask);
  uint32_t GetEntryFlags() const { return m_entryFlags; }
  void SetEntryFlags(uint32_t set, uint32_t clear) { m_entryFlags = (m_entryFlags & ~clear) | set; }
  void SetPassword(bool on);
  int32_t GetMaxLength() const { return m_maxLength; }
  void SetMaxLength(int32_t length);
  String GetText();
  EntryFieldHandler* GetHandler() const { return m_handler.Get(); }
  plat::HWND GetEditWindow() const { return m_handler ? m_handler->GetNativeWindow() : nullptr; }
  bool InitEntryField(AttributeSet* attributes);

private:
  void BuildEdit();

  Ref<EntryFieldHandler> m_handler;
  uint32_t m_editStyle = 0;
  uint32_t m_entryFlags = 0;
  int32_t m_maxLength = 0;
  String m_caption;
};
