// A stand-in for the studio's form designer in the designer tests. It runs a
// document as the morvane program does and, once the application has
// started, does what the designer does on its design page: opens the form
// "frmHost" (which holds the ui-DeviceEmulator "Emulator" in design mode)
// and the form "frmDesign" on the emulator's device. It answers the
// emulator's requests as the designer would: a selection request selects
// the elements (a form with 0xB0, the others 0x1B0, the first one primary)
// and sets the insertion point (a selected container, or the selected
// element in its container); a size request runs the size drag. The
// document's scripts print the events they receive.
//
// Given select=<names>, it selects those elements of frmDesign itself once
// the forms are shown (as a selection made in the studio's project tree
// does), without an insertion point, and prints "shown" when they have been
// painted; given shot=<path> as well, it then writes the screen to that PNG
// file and ends the run.
//
//   emulator_designer _file=<document> [absolute] [select=<name,...> [shot=<path>]]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "host/DT_Timer.h"
#include "host/DT_App.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include "platform/ui/Display.h"

namespace {

bool g_absolute = false;
std::string g_select, g_shot;

class Designer : public EventListener {
public:
  void Start() {
    Ref<PlatformApp> app = GetPlatformApp();
    Ref<NodeId> root = app ? app->GetNode() : nullptr;
    Ref<NodeId> hostNode = root ? root->FindNamed(String(u"frmHost")) : nullptr;
    Ref<NodeId> designNode = root ? root->FindNamed(String(u"frmDesign")) : nullptr;
    if (!hostNode || !designNode) {
      fprintf(stderr, "designer: the document lacks frmHost or frmDesign\n");
      return;
    }
    m_host = OpenForm(hostNode.Get(), nullptr, nullptr, String());
    if (!m_host)
      return;
    Var result;
    m_host->Open(result, false, nullptr, String());
    Ref<Element> found = m_host->FindElement(String(u"Emulator"));
    if (!found || !found->IsKindOf(u"DeviceEmulator")) {
      fprintf(stderr, "designer: frmHost holds no Emulator\n");
      return;
    }
    m_emulator = static_cast<DeviceEmulator*>(found.Get());
    m_emulator->SetAbsoluteMode(g_absolute);
    m_emulator->AddListener(this, u"", false);
    Ref<HAL> hal = m_emulator->GetDeviceHAL();
    Var args;
    args[u"HAL"].SetObject(hal.Get());
    Ref<Object> made = CreateInstanceFromNode(designNode.Get(), args, true);
    if (!made || !made->IsKindOf(u"CommonForm")) {
      fprintf(stderr, "designer: frmDesign was not made\n");
      return;
    }
    m_design = static_cast<CommonForm*>(made.Get());
    Var ignored;
    m_design->Open(ignored, false, nullptr, String());
    if (!g_select.empty())
      m_timer = AddTimer(300, 300, this, 0);
  }

  // The selection named on the command line, then (a step later, once
  // painted) the picture.
  void OnTimer() {
    DesignHook* hook = m_emulator ? m_emulator->GetDesignHook() : nullptr;
    if (!hook || !m_design)
      return;
    if (!m_selected) {
      std::vector<DesignHook::Item> items;
      size_t from = 0;
      while (from <= g_select.size()) {
        size_t to = g_select.find(',', from);
        if (to == std::string::npos)
          to = g_select.size();
        String name = String::FromUtf8(g_select.substr(from, to - from).c_str());
        Ref<Element> e = name.EqualsNoCase(u"frmDesign") ? Ref<Element>(m_design.Get()) : m_design->FindElement(name);
        if (e)
          items.push_back(DesignHook::Item{e, (e->IsForm() ? 0xB0u : 0x1B0u) | (items.empty() ? DesignPrimary : 0u)});
        from = to + 1;
      }
      hook->SetSelection(items);
      hook->ClearInsertionPoint();
      m_selected = true;
      return;
    }
    RemoveTimer(m_timer);
    m_timer = -1;
    if (!g_shot.empty()) {
      plat::FlushDisplay();
      plat::WriteScreenPng(g_shot.c_str());
    }
    printf("shown\n");
    fflush(stdout);
    if (!g_shot.empty())
      RequestExit(0, false);
  }

  void OnEvent(EventRecord& record) override {
    if (record.GetName().EqualsNoCase(u"Timer")) {
      OnTimer();
      return;
    }
    DesignHook* hook = m_emulator ? m_emulator->GetDesignHook() : nullptr;
    if (!hook)
      return;
    if (record.GetName().EqualsNoCase(u"SelectionRequest")) {
      Var args(record.GetArgs());
      Ref<VarArray> list = args[u"Selection"].AsArray();
      std::vector<DesignHook::Item> items;
      for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
        Ref<Object> o = list->GetValue(i).GetObject();
        if (!o || !o->IsKindOf(u"Window"))
          continue;
        Element* e = static_cast<Element*>(o.Get());
        uint32_t flags = e->IsForm() ? 0xB0u : 0x1B0u;
        if (items.empty())
          flags |= DesignPrimary;
        items.push_back(DesignHook::Item{Ref<Element>(e), flags});
      }
      hook->SetSelection(items);
      if (g_absolute || items.empty()) {
        hook->ClearInsertionPoint();
      } else if (items.front().element->IsKindOf(u"ParentWindow")) {
        hook->SetInsertionPoint(items.front().element.Get(), nullptr);
      } else {
        Element* parent = items.front().element->GetParent();
        while (parent && !parent->IsKindOf(u"ParentWindow"))
          parent = parent->GetParent();
        hook->SetInsertionPoint(parent, items.front().element.Get());
      }
    } else if (record.GetName().EqualsNoCase(u"SizeRequested")) {
      hook->SizeDrag(uint32_t(record.GetArgs().GetElementInt32(u"Options", 0)));
    }
  }

  void Stop() {
    if (m_timer >= 0)
      RemoveTimer(m_timer);
    m_timer = -1;
    if (m_emulator)
      m_emulator->RemoveListener(this, u"");
    DetachAll();
    m_design.Release();
    m_host.Release();
    m_emulator.Release();
  }

private:
  Ref<CommonForm> m_host, m_design;
  Ref<DeviceEmulator> m_emulator;
  int32_t m_timer = -1;
  bool m_selected = false;
};

Designer* g_designer = nullptr;

struct OnInit : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override { g_designer->Start(); }
};

struct OnTerm : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override { g_designer->Stop(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "absolute") == 0)
      g_absolute = true;
    else if (std::strncmp(argv[i], "select=", 7) == 0)
      g_select = argv[i] + 7;
    else if (std::strncmp(argv[i], "shot=", 5) == 0)
      g_shot = argv[i] + 5;
    else
      args.push_back(argv[i]);
  }
  SetCommandLineArguments(int(args.size()), args.data());
  SetDefaultApplicationAllowed(false);
  static OnInit init;
  static OnTerm term;
  RegisterNativeEventHandler(nullptr, nullptr, u"Init", &init);
  RegisterNativeEventHandler(nullptr, nullptr, u"Term", &term);
  g_designer = new Designer();
  Entrypoint(nullptr, nullptr, false, nullptr);
  const int code = GetReturnCode();
  fflush(nullptr);
  _exit(code);
}
