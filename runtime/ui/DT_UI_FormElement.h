// The three thin layers between Window and the widgets. FormElement adds
// what every field of a form has: a tooltip and an accelerator text.
// FormDataElement binds the field's value to a column of the form's data
// source and to a named setting, with a transfer mode and the blank-is-NULL
// rule; the form carries out the transfers. FormDataElementSIP adds the
// on-screen keyboard's type and layout.
#pragma once

#include "ui/DT_UI_Window.h"

class FormElement : public Window {
  DT_OBJECT(FormElement, Window)
  DT_SCRIPT_TYPE("ui-FormElement", Window)

public:
  FormElement() = default;
  virtual void GetTooltipTitle(String& out) { out = m_tooltipTitle; }
  virtual void GetTooltipText(String& out) { out = m_tooltipText; }
  const String& GetAccelerator() const { return m_accelerator; }
  void SetAccelerator(const String& text);
  void SetTooltipTitle(const String& text) { m_tooltipTitle = text; }
  void SetTooltipText(const String& text) { m_tooltipText = text; }
  bool IsFirstField();
  void SetFirstField(bool on);
  bool InitFormElement(AttributeSet* attributes);

protected:
  String m_tooltipTitle;
  String m_tooltipText;
  String m_accelerator;
};

enum DataFlags : uint32_t {
  DataFlagEnabled = 0x1,
  DataFlagAvailable = 0x2,
  DataFlagRead = 0x4,
  DataFlagWrite = 0x8,
  DataFlagBound = 0x10,
  DataFlagBlankIsNull = 0x20,
};

class FormDataElement : public FormElement {
  DT_OBJECT(FormDataElement, FormElement)
  DT_SCRIPT_TYPE("ui-FormDataElement", FormElement)

public:
  FormDataElement() = default;
  bool IsEnabled() override;
  uint32_t GetDataFlags() const { return m_dataFlags; }
  void SetDataFlags(uint32_t set, uint32_t clear) { m_dataFlags = set | (m_dataFlags & ~clear); }
  const String& GetDataSource() const { return m_dataSource; }
  void SetDataSource(const String& text);
  const String& GetSetting() const { return m_setting; }
  void SetSetting(const String& text) { m_setting = text; }
  void SetDataAvailable(bool on);
  bool InitFormDataElement(AttributeSet* attributes);
  // A field the user did not change writes back what it read. A load keeps
  // the value read from the data source and the value the element shows for
  // it; a save of an element that is not marked changed and still shows
  // that value writes the value read (a combo box showing its first item
  // for a value it does not list, a check box showing 7 as ticked, an empty
  // field for NULL), else the element's value. Nothing is kept for a load
  // that found no value. True when out is the value read.
  void NoteLoaded(const Var& read);
  bool GetValueToSave(Var& out);
  // Touched: marked changed, or showing a value other than the one its last
  // load gave it (typed, set by a script), or never loaded.
  bool IsTouched();
  // Whether v is what the last load read (nothing, for a load that found no value).
  bool HoldsRead(const Var& v) const;

protected:
  uint32_t m_dataFlags = 0;
  String m_dataSource;
  String m_setting;
  Var m_readValue;
  Var m_shownValue;
  bool m_readKept = false;
  bool m_loaded = false;
};

class FormDataElementSIP : public FormDataElement {
  DT_OBJECT(FormDataElementSIP, FormDataElement)
  DT_SCRIPT_TYPE("ui-FormDataElementSIP", FormDataElement)

public:
  FormDataElementSIP() = default;
  bool IsNumeric() const { return m_numeric != 0; }
  void SetNumeric(bool on) { m_numeric = on ? 1 : 0; }
  int32_t GetSIPLayout() const { return m_layout; }
  bool InitFormDataElementSIP(AttributeSet* attributes);

protected:
  int32_t m_numeric = 0;
  int32_t m_layout = 0;
};

// Reads the ui-Window attributes (visible, enabled, focus and key flags,
// caption, BkColor).
bool WindowInitFromAttributes(Window* w, AttributeSet* a);
