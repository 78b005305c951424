// The date picker's field: its value, display text, size and face (see
// DT_UI_DateTimePicker_Win32.h).
#include "widgets/DT_UI_DateTimePicker_Win32.h"

#include "core/DT_KeepAlive.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeId.h"
#include "types/DT_Macro.h"
#include "ui/DT_UI_Utility.h"

namespace {

const char16_t* const kDefaultFormat = u"{this.DayNum=%02d} / {this.MonthNum=%02d} / {this.YearNum=%02d}";

// Today at midnight, local time.
DateTime Today() { return DateTime::Now().DateOnly(); }

}  // namespace

// Moves a date to another month and keeps its time of day. The first of the month is tried before
// the real day, as day 31 might not exist there: 31 January 2024 moved to February finds 29 days
// and gives 29 February.
DateTime WithYearMonth(const DateTime& date, int32_t year, int32_t month) {
  SystemTime st = date.ToSystemTime();
  SystemTime first = st;
  first.wYear = uint16_t(year);
  first.wMonth = uint16_t(month);
  first.wDay = 1;
  DateTime probe;
  probe.SetSystemTime(first);
  // An invalid probe is handed back as the result, so callers get an invalid date for a year or
  // month that can't be represented.
  if (!probe.IsValid())
    return probe;
  st.wYear = uint16_t(year);
  st.wMonth = uint16_t(month);
  if (st.wDay > probe.DaysInMonth())
    st.wDay = uint16_t(probe.DaysInMonth());
  DateTime out;
  out.SetSystemTime(st);
  return out;
}

DateTimePicker::DateTimePicker() : m_value(Today()), m_format(kDefaultFormat) {}

DateTimePicker::~DateTimePicker() {
  // The attributes' event source must drop this listener before the picker is gone.
  ListenToNode(false);
  if (m_dropDown)
    m_dropDown->Detach();
}

void DateTimePicker::ListenToNode(bool on) {
  Ref<NodeId> node = GetNode();
  Ref<AttributeSet> attributes = node ? node->GetAttributes() : nullptr;
  // Repeated calls change nothing, so a listener isn't added twice. Without attributes m_listening
  // stays as it was, and a later call can still register.
  if (on == m_listening || !attributes)
    return;
  if (on)
    attributes->Events().AddListener(this, u"NodeModification", true);
  else
    attributes->Events().RemoveListener(this, u"NodeModification");
  m_listening = on;
}

void DateTimePicker::OnListenerEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"NodeModification"))
    return;
  Ref<VarArray> changes = record.GetArgs().AsArray();
  // One event can carry several changes; those that don't concern the format attribute are passed
  // over.
  for (int32_t i = 0; changes && i < changes->GetValueCount(); ++i) {
    Var& change = changes->GetElement(i).value;
    if (change.IsArray() && change[u"Type"].GetStringW().EqualsNoCase(u"AttrChange") &&
        change[u"Attr"].GetStringW().EqualsNoCase(u"format")) {
      // A removed attribute (an undone edit takes back the format it
      // added) leaves the field its default form, as a field built without
      // the attribute has.
      const Var& format = change[u"Val"];
      SetFormat(VarIsUninit(format) || VarIsNull(format) ? String(kDefaultFormat) : format.GetStringW());
      // SetFormat() only repaints, but the natural width is measured from formatted text, so a new
      // format also needs a new layout.
      RequestLayout();
    }
  }
}

void DateTimePicker::SetDate(const DateTime& date) {
  m_value = date;
  Invalidate();
}

void DateTimePicker::SetFormat(const String& format) {
  m_format = format;
  Invalidate();
}

// The context holds plain pointers to the node and the date, so both must stay alive until
// Expand() returns; the local reference sees to that for the node.
String DateTimePicker::DisplayText(const DateTime& date) {
  Ref<NodeId> node = GetNode();
  MacroContext context;
  context.scope = node.Get();
  context.date = &date;
  MacroExpander expander;
  return expander.Expand(m_format, &context);
}

void DateTimePicker::GetValue(Var& out) { out.SetDateTime(m_value.GetSeconds()); }

void DateTimePicker::SetValue(const Var& in) {
  // Empty input means no date and is not converted, so Paint() shows "(No Date)". Setting a value
  // here neither marks the field dirty nor fires an event, unlike a choice from the drop-down.
  if (VarIsUninit(in) || VarIsNull(in) || (VarIsText(in) && in.GetStringW().IsEmpty()))
    m_value = DateTime::FromSeconds(DateTime::Invalid);
  else
    m_value = DateTime::FromSeconds(in.GetDateTime());
  Invalidate();
}

void DateTimePicker::Create() {
  SetWindowFlags(0xC02, 0);
  FormDataElement::Create();
  if (!m_dropDown)
    m_dropDown = DT_NEW DatePickerDropDown(this);
  SetCursorKind(plat::CursorHand, false);
  ListenToNode(true);
}

bool DateTimePicker::GetNaturalWidth(double& out, double) {
  // The current date is measured instead of the value, so a field without a date still gets a
  // width that fits one. The 22 pixels are added for what surrounds the text.
  const String text = DisplayText(DateTime::Now());
  Ref<Font> font = GetFont();
  const plat::Rect r = MeasureText(&text, font.Get(), 0, false, false);
  out = r.right - r.left + 22;
  return true;
}

bool DateTimePicker::GetNaturalHeight(double& out, double) {
  Ref<Font> font = GetFont();
  // Without a font a text height of 16 is assumed, giving 20 pixels.
  out = (font ? font->GetTextMetrics().height : 16) + 4;
  return true;
}

void DateTimePicker::Paint(DC* dc, const plat::Rect&) {
  plat::Rect client, content;
  GetClientRect(client);
  content = client;
  const bool enabled = IsEnabled();
  // The button stays pressed while the drop-down is open, as m_dropped is set for just that time.
  DrawButtonFace(*dc, client,
                 FaceDropDown | (enabled ? FaceEnabled : 0) | (HasFocus() ? FaceFocused : 0) |
                     (m_dropped ? FacePressed : 0),
                 NoColor, &content);
  plat::DC* p = dc->GetPlatformDC();
  Ref<Font> font = GetFont();
  plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  const ColorRef text = SchemeColor(ColorIdPushbuttonText);
  p->SetTextColor(enabled ? (font ? font->GetColor(text) : text) : SchemeColor(ColorIdPushbuttonTextDisabled));
  p->SetBkMode(plat::BkMode::Transparent);
  const uint32_t line = plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix;
  if (!m_value.IsValid())
    dc->DrawText(String(u"(No Date)"), content, line | plat::DtCenter);
  else
    dc->DrawText(DisplayText(m_value), content, line);
  p->SelectFont(previous);
}

bool DateTimePicker::LButtonDown(const MouseInput&) {
  OpenDropDown();
  return true;
}

// Shows the drop-down and blocks until it closes. Only a choice, which includes None, changes the
// value; a press outside leaves value and dirty state alone.
void DateTimePicker::OpenDropDown() {
  if (!m_dropDown)
    return;
  // The drop-down's loop dispatches events; their handlers may remove the picker.
  KeepAlive<DateTimePicker> keep(this);
  if (CanTakeFocus())
    SetFocus();
  m_dropped = true;
  Invalidate();
  DateTime chosen;
  const bool choice = m_dropDown->Run(chosen);
  m_dropped = false;
  if (CanTakeFocus())
    SetFocus();
  Invalidate();
  if (!choice)
    return;
  // The value and the dirty mark are set before the event, so a SelectionChange handler reads the
  // new date.
  m_value = chosen;
  SetDirty(true);
  FireEvent(String(u"SelectionChange"), Var(), false, false);
}

bool DateTimePicker::InitDatePicker(AttributeSet* a, NodeId*) {
  // A missing Format keeps the default from the constructor, while one that is present but empty
  // replaces it.
  if (a && a->Has(String(u"Format")))
    m_format = a->GetString(String(u"Format"), String());
  // This applies even to a picker without attributes, so it stands outside the test above.
  SetDataFlags(DataFlagBlankIsNull, 0);
  return true;
}
