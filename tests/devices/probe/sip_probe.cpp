// A runtime program for the on-screen keyboard's tests under X: it runs the
// application named on its command line as the morvane program does and, at
// its "Init", opens a form of three fields that take the keyboard focus, as
// entry fields will: "entry" uses the QWERTY keyboard, "full" the full
// QWERTY page, "plain" no keyboard. Everything that reaches them is written
// to standard output, one line each:
//   ready <x> <y>        the form's client origin on the screen
//   <field> char <code>  a character
//   <field> Accept       Enter
//   <field> key <code>   another key down
//   SIPShow, SIPHide     the form's events
// Escape ends the program with code 0.
#include <cstdio>
#include <string>
#include <vector>

#include "host/DT_App.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Window.h"

namespace {

void Say(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

class Probe : public FormDataElementSIP {
public:
  Probe(const char16_t* name, bool usesSIP, int32_t page) {
    SetName(String(name));
    SetWindowFlags(WindowFlagTabStop, 0);
    SetStyle(usesSIP ? WindowStyleUsesSIP : 0, usesSIP ? 0 : WindowStyleUsesSIP);
    m_layout = page;
  }
  void Paint(DC* dc, const plat::Rect&) override {
    plat::Rect r;
    GetClientRect(r);
    dc->GetPlatformDC()->FillRect(r.Offset(-GetContentOffset().x, -GetContentOffset().y),
                                  plat::Color(HasFocus() ? 0xFFFFFF : 0xC0C0C0));
  }
  bool LButtonDown(const MouseInput&) override {
    SetFocus();
    return true;
  }
  bool OnChar(uint32_t ch, uint32_t) override {
    Say(Utf8(GetName()) + " char " + std::to_string(ch));
    return true;
  }
  bool OnKeyDown(uint32_t key, uint32_t data) override {
    if (key == plat::VK_ESCAPE) {
      RequestExit(0, false);
      return true;
    }
    if (key == plat::VK_RETURN) {
      Say(Utf8(GetName()) + " Accept");
      return true;
    }
    if (key == plat::VK_SHIFT || key == plat::VK_CONTROL)
      return FormDataElementSIP::OnKeyDown(key, data);
    Say(Utf8(GetName()) + " key " + std::to_string(key));
    return true;
  }
};

class FormEvents : public EventListener {
public:
  void OnEvent(EventRecord& record) override {
    String name = record.GetName();
    if (name.EqualsNoCase(u"SIPShow") || name.EqualsNoCase(u"SIPHide"))
      Say(Utf8(name));
  }
};

Ref<CommonForm> g_form;
FormEvents g_events;

void AddProbe(Form* form, const char16_t* name, bool usesSIP, int32_t page, int32_t top) {
  Ref<Probe> p(DT_NEW Probe(name, usesSIP, page));
  p->X().SetPixels(10);
  p->Y().SetPixels(top);
  p->Width().SetPixels(200);
  p->Height().SetPixels(30);
  form->ChildInsert(p.Get(), nullptr, true);
}

struct OpenProbeForm : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override {
    g_form = DT_NEW CommonForm();
    g_form->SetName(String(u"frmKeys"));
    g_form->X().SetPixels(0);
    g_form->Y().SetPixels(0);
    g_form->Width().SetPixels(240);
    g_form->Height().SetPixels(150);
    g_form->InitFromAttributes(nullptr, nullptr);
    g_form->SetCaption(String(u"Keys"));
    AddProbe(g_form.Get(), u"entry", true, 0, 10);
    AddProbe(g_form.Get(), u"full", true, 2, 50);
    AddProbe(g_form.Get(), u"plain", false, 0, 90);
    g_form->AddListener(&g_events, u"", false);
    Var result;
    g_form->Open(result, false, nullptr, String());
    Ref<Element> entry = g_form->FindElement(String(u"entry"));
    if (entry && entry->IsWindow())
      static_cast<Window*>(entry.Get())->SetFocus();
    plat::POINT origin{0, 0};
    plat::ClientToScreen(g_form->GetNativeWindow(), &origin);
    Say("ready " + std::to_string(origin.x) + " " + std::to_string(origin.y));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args(argv, argv + argc);
  SetCommandLineArguments(int(args.size()), args.data());
  static OpenProbeForm open;
  RegisterNativeEventHandler(nullptr, nullptr, u"Init", &open);
  Entrypoint(nullptr, nullptr, false, nullptr);
  int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
