// A Morvane process for the drag-and-drop tests on an X server: one form
// whose single element either starts a drag when pressed or takes drops, as
// the widgets will. What happens is printed, one line per event.
//
//   dnd_probe source text|row <x> <y>   drags its transfer; prints "drag <effect index>"
//   dnd_probe target <formats> <x> <y>  prints "drop <effect index> <what arrived>" per drop
//   dnd_probe target <formats> <x> <y> <file> <ms>
//       a busy target: takes no input (XDND messages included) once ready
//       until the file exists, and then for ms milliseconds more
//
// Both print "ready" once their form is shown and end after one drag or one
// drop (or after 30 seconds).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_DropSource_Win32.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

bool g_done = false;

class Pad : public FormDataElementSIP {
public:
  void Paint(DC* dc, const plat::Rect&) override {
    plat::Rect r;
    GetClientRect(r);
    dc->GetPlatformDC()->FillRect(r, plat::Color(0x00C0C0));
  }
  bool LButtonDown(const MouseInput&) override {
    if (!transfer)
      return false;
    int32_t effect = StartDrag(transfer.Get(), u"cml");
    printf("drag %d\n", effect);
    fflush(stdout);
    g_done = true;
    return true;
  }
  void Drop(plat::Point, int32_t effect, DataTransfer* dt) override {
    std::string line = "drop " + std::to_string(effect);
    Var v;
    if (dt->HasFormat(u"text") && dt->GetData(u"text", v))
      line += " text=" + Utf8(v.GetStringW());
    if (dt->HasFormat(u"files") && dt->GetData(u"files", v) && v.IsArray()) {
      line += " files=";
      for (int32_t i = 0; i < v.AsArray()->GetValueCount(); ++i)
        line += (i ? "|" : "") + Utf8(v.AsArray()->GetValue(i).GetStringW());
    }
    if (dt->HasFormat(u"object:Row")) {
      if (dt->GetData(u"object:Row", v))
        line += " row=" + Utf8(v.GetElementStringW(u"id", u"?")) + "/" + Utf8(v.GetElementStringW(u"name", u"?"));
      else
        line += " row=unreadable";
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    SetCurrentDropEffect(effect);
    g_done = true;
  }
  Ref<DataTransfer> transfer;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5)
    return 2;
  std::string mode = argv[1], what = argv[2];
  std::string error;
  if (!plat::OpenDisplay(&error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  StartOpenForms();

  Ref<CommonForm> form(DT_NEW CommonForm());
  form->SetName(String(u"frm"));
  form->X().SetPixels(atoi(argv[3]));
  form->Y().SetPixels(atoi(argv[4]));
  form->Width().SetPixels(200);
  form->Height().SetPixels(150);
  form->InitFromAttributes(nullptr, nullptr);
  form->SetCaption(mode == "source" ? u"DndSource" : u"DndTarget");
  Ref<Pad> pad(DT_NEW Pad());
  pad->X().SetPixels(0);
  pad->Y().SetPixels(0);
  pad->Width().SetPixels(200);
  pad->Height().SetPixels(150);
  form->ChildInsert(pad.Get(), nullptr, true);
  if (mode == "source") {
    pad->transfer = DT_NEW DataTransfer();
    Var v;
    if (what == "row") {
      v.SetArrayCopy(nullptr);
      v.AsArray()->Append(String(u"id")).SetInt32(7);
      v.AsArray()->Append(String(u"name")).SetStringW(u"seven");
      pad->transfer->SetData(u"object:Row", v);
    } else {
      v.SetStringW(u"Gr\u00fc\u00dfe from Morvane");
      pad->transfer->SetData(u"text", v);
    }
  } else {
    pad->SetDropFormats(String::FromUtf8(what.c_str()));
  }
  using Clock = std::chrono::steady_clock;
  const std::string holdFile = argc > 6 ? argv[5] : "";
  const auto holdMore = std::chrono::milliseconds(argc > 6 ? atoi(argv[6]) : 0);
  Clock::time_point busyUntil = Clock::time_point::max();
  Var result;
  form->Open(result, false, nullptr, String());
  bool announced = false;
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (!g_done && Clock::now() < end) {
    if (busyUntil == Clock::time_point::max() && (holdFile.empty() || access(holdFile.c_str(), F_OK) == 0))
      busyUntil = Clock::now() + holdMore;
    if (!announced || Clock::now() >= busyUntil) {
      DispatchQueuedEvents();
      PumpWindowInput(nullptr);
    }
    // Ready once the server has the form on screen (and so its drop target).
    if (!announced && form->GetNativeWindow() && plat::IsWindowVisible(form->GetNativeWindow())) {
      plat::FlushDisplay();
      printf("ready\n");
      fflush(stdout);
      announced = true;
    }
    usleep(5000);
  }
  form->Destroy();
  StopOpenForms();
  SetUIHAL(nullptr);
  Window::TermWindowModule();
  plat::CloseDisplay();
  TermEvents();
  return g_done ? 0 : 3;
}
