// The progress dialog of long operations: nothing shows during the first
// 200 ms, and updates are drawn at most once per 200 ms. The clock is the
// timer service's, so that tests can run it.
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_Timer.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/ui/Input.h"

namespace {

constexpr uint32_t kProgressDelayMs = 200;

// Both clocks count in milliseconds; the system's own stands in while there is no timer queue.
uint32_t Now() {
  TimerQueue* timers = GetTimerQueue();
  return timers ? timers->Now() : plat::TickCount();
}

void SetMainCursor(uint32_t kind) {
  Ref<Element> form = StudioApp::GetMainForm();
  if (form && form->IsKindOf(u"Window"))
    static_cast<Window*>(form.Get())->SetCursorKind(kind, true);
}

}  // namespace

void StudioApp::SetProgress(const String& text, int32_t position) {
  m_progressText = text;
  m_progressPos = position;
  UpdateProgress();
}

void StudioApp::SetProgressPos(int32_t position) {
  m_progressPos = position;
  UpdateProgress();
}

void StudioApp::UpdateProgress() {
  // The first call only starts the clock, so an operation that ends within the delay never shows a
  // form.
  if (!m_progressUnderWay) {
    m_progressUnderWay = true;
    m_progressTick = Now();
  }
  // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
  if (uint32_t(Now() - m_progressTick) < kProgressDelayMs)
    return;
  // The form is made once and kept; EndProgress closes it without dropping it.
  if (!m_progressForm) {
    Ref<Object> made = ShowStudioForm(u"frmProgress", nullptr);
    if (made && made->IsKindOf(u"Form"))
      m_progressForm = static_cast<Form*>(made.Get());
  }
  if (m_progressForm) {
    if (Ref<Element> text = m_progressForm->FindElement(u"txt1"))
      SetElementText(text.Get(), u"caption", m_progressText);
    if (Ref<Element> bar = m_progressForm->FindElement(u"pbar1")) {
      Var value;
      value.SetInt32(m_progressPos);
      bar->SetValue(value);
    }
    if (!m_progressForm->IsKindOf(u"Window") || !static_cast<Window*>(m_progressForm.Get())->IsVisible(false)) {
      Var result;
      m_progressForm->Open(result, false, nullptr, String());
    }
  }
  SetMainCursor(plat::CursorWait);
  // Lets queued events run so that the form can be drawn. Handlers may therefore run in the middle
  // of the long operation.
  if (Ref<PlatformApp> app = GetPlatformApp())
    app->Wait(0);
  ++m_progressDraws;
  // Taken after the drawing, so the time it took does not count towards the next interval.
  m_progressTick = Now();
}

void StudioApp::EndProgress() {
  if (m_progressForm && m_progressForm->IsKindOf(u"Window") &&
      static_cast<Window*>(m_progressForm.Get())->IsVisible(false))
    m_progressForm->Close();
  SetMainCursor(plat::CursorArrow);
  // Makes the next operation wait out the delay again.
  m_progressUnderWay = false;
  m_progressTick = 0;
}
