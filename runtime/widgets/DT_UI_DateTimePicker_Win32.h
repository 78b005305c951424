// DateTimePicker (ui-DatePicker): a data field holding one date (or none,
// DateTime::Invalid, shown as "(No Date)"), drawn as text on a drop-down
// button face. A click opens a month calendar in a pop-up of its own: the
// year buttons and the month strip move the month shown and keep it open; a
// day, "Today" or "None" closes it with a choice ("SelectionChange" once); a
// press outside closes it without one. A press counts only when released
// over the part it started on.
//
// A year or month step onto a day the target month lacks (29 February, the
// 31st of a 30-day month) takes that month's last day.
//
// Model and the field here; the drop-down in _DropDown; script members in
// _Members. Main thread only.
#pragma once

#include "ui/DT_UI_FormElement.h"
#include "widgets/DT_UI_MonthView.h"
#include "widgets/DT_UI_Widget.h"

class DateTimePicker;

// The drop-down's parts, laid out from the client rectangle and the font's
// average character width and height.
struct DatePickerLayout {
  plat::Rect today, previousYear, year, nextYear, none, months, days;
};
DatePickerLayout ComputeDatePickerLayout(const plat::Rect& client, int32_t charWidth, int32_t charHeight);
// The date with another year and month; a day the month lacks becomes its
// last day.
DateTime WithYearMonth(const DateTime& date, int32_t year, int32_t month);

class DatePickerDropDown : public Widget<Window> {
  DT_OBJECT(DatePickerDropDown, Widget<Window>)

public:
  enum Part { PartNone, PartNextYear, PartPreviousYear, PartToday, PartMonth, PartClear, PartDay };

  explicit DatePickerDropDown(DateTimePicker* owner) : m_owner(owner) {}
  // Opens next to the field and runs wait steps until it closes; whether a
  // choice was made, and which (in `selected`).
  bool Run(DateTime& selected);
  void Detach() { m_owner = nullptr; }
  bool IsRunning() const { return m_running; }
  DatePickerLayout Layout();

  void Paint(DC* dc, const plat::Rect& update) override;
  bool MouseMove(const MouseInput&) override { return true; }
  bool LButtonDown(const MouseInput& mouse) override;
  bool LButtonUp(const MouseInput&) override { return true; }

private:
  MonthViewParams DayGrid(const DatePickerLayout& l, const plat::Rect& clip, uint32_t options);

  DateTimePicker* m_owner;  // cleared by the owner's destructor
  Part m_pressed = PartNone;
  int32_t m_hotMonth = -1;
  DateTime m_hotDate;
  DateTime m_selected;
  bool m_running = false;
  bool m_chosen = false;
  bool m_realised = false;
};

class DateTimePicker : public Widget<FormDataElement> {
  DT_OBJECT(DateTimePicker, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-DatePicker", FormDataElement)

public:
  DateTimePicker();
  ~DateTimePicker() override;

  const DateTime& GetDate() const { return m_value; }
  void SetDate(const DateTime& date);
  const String& GetFormat() const { return m_format; }
  void SetFormat(const String& format);
  // The text shown: the format with "this." names taken from the date.
  String DisplayText(const DateTime& date);
  bool IsDropped() const { return m_dropped; }
  DatePickerDropDown* GetDropDown() const { return m_dropDown.Get(); }
  // Opens the drop-down; a choice is stored and announced.
  void OpenDropDown();
  bool InitDatePicker(AttributeSet* attributes, NodeId* node);

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void Paint(DC* dc, const plat::Rect& update) override;
  bool LButtonDown(const MouseInput& mouse) override;

protected:
  // A change of the node's "format" attribute (the studio's designer edits
  // it) becomes the template at once.
  void OnListenerEvent(EventRecord& record) override;

private:
  void ListenToNode(bool on);

  DateTime m_value;
  String m_format;
  Ref<DatePickerDropDown> m_dropDown;
  bool m_dropped = false;
  bool m_listening = false;
};
