// Calendar (ui-Calendar): one month as a grid of days, marking in each day
// the hours that appointments added by scripts take; a click on a day fires
// "DayClicked" with its date. Geometry, painting and hit tests are the month
// view's (DT_UI_MonthView.h); the calendar owns its month, options, colours
// and appointments, and the three mark arrays built from them lazily.
//
// Marking walks only the hours that fall inside the three months shown (the
// month before, the shown one, the month after), so an appointment of any
// length costs at most their hours and never stalls a repaint.
//
// Model here; painting in _Paint; the mouse in _Input; script members in _Members.
// The calendar holds no data value. Main thread only.
#pragma once

#include <map>

#include "ui/DT_UI_FormElement.h"
#include "widgets/DT_UI_MonthView.h"
#include "widgets/DT_UI_Widget.h"

class Calendar : public Widget<FormDataElement> {
  DT_OBJECT(Calendar, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-Calendar", FormDataElement)

public:
  struct Appointment {
    DateTime start;
    int32_t minutes = 0;
    String title;
    String description;
  };
  enum ColorSlot { DayColor, OtherDayColor, HeaderColor, GridColor, BorderColor, TodayColor, HoursColor, ColorCount };

  Calendar();
  ~Calendar() override;

  const DateTime& GetMonthDate() const { return m_monthDate; }
  void SetMonthDate(const DateTime& date);
  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t options);
  ColorRef GetColor(int32_t slot) const { return m_colors[slot]; }
  void SetColor(int32_t slot, ColorRef color);
  // Adds or replaces the appointment of the key (case ignored).
  void AddAppointment(const String& key, const Appointment& a);
  void RemoveAppointment(const String& key);
  void RemoveAllAppointments();
  size_t GetAppointmentCount() const { return m_appointments.size(); }
  // The record the month view works on, for this calendar.
  MonthViewParams Params(const plat::Rect& clip);
  // Rebuilds the mark arrays when appointments or the month changed.
  void RebuildMarks();
  bool InitCalendar(AttributeSet* attributes, NodeId* node);

  // Option words: "Grid|DayHeader|..." in bit order.
  static uint32_t ParseOptions(const String& text);
  static String FormatOptions(uint32_t options);

  // --- Element and Window ------------------------------------------------------
  void Create() override;
  void GetValue(Var&) override {}
  void SetValue(const Var&) override {}
  void Paint(DC* dc, const plat::Rect& update) override;
  bool LButtonDown(const MouseInput& mouse) override;

private:
  struct NoCase {
    bool operator()(const String& a, const String& b) const { return CompareNoCase(a.GetWChars(), b.GetWChars()) < 0; }
  };
  void Changed();

  DateTime m_monthDate;
  DateTime m_pressedDate;
  uint32_t m_options = 0;
  bool m_marksDirty = true;
  ColorRef m_colors[ColorCount];
  std::map<String, Appointment, NoCase> m_appointments;
  uint32_t m_current[31] = {};
  uint32_t m_previous[31] = {};
  uint32_t m_next[31] = {};
};
