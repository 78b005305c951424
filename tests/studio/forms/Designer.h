// A form's design page opened in-process on the headless display, as the
// studio opens it: the type library read in its tree form, the script engine,
// the studio's own document (its design page group), a skinless stand-in for
// the device the emulator shows when the application names none, and the
// application given as text. Used by the designer's tests and benchmarks;
// the caller starts the framework on the headless display first.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptEngine.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/forms/AP_FormNode.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

namespace designtest {

inline std::string ReadText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The repository, type library, script engine, the studio's document and
// the device; false with the reason when a part cannot be had.
inline bool StartStudioGround(std::string* error) {
  Repository::Init();
  if (!InitTypeInfoFromTree(ReadHiveXml(ReadText(MORVANE_ROOT_DIR "/resources/typelib.xml"), "typelib.xml", error)))
    return false;
  if (!InitScriptEngine()) {
    *error = "no script engine";
    return false;
  }
  if (!Repository::LoadXmlDocument(String(MORVANE_ROOT_DIR "/studio/resources/studio.xml"), 7, nullptr, nullptr)) {
    *error = "the studio's document did not load";
    return false;
  }
  Ref<Document> device = Document::Create();
  device->SetXmlText(String(u"<Root GUID=\"B0E1B0E1B0E1B0E1B0E1B0E1B0E1B100\"><Device GUID=\"") +
                     String(DeviceEmulator::kDesktopDevice) + String(u"\" Name=\"BENCH\" Model=\"Bench\" Skin=\"\"/></Root>"));
  Repository::AddXmlDocument(device.Get(), 7, nullptr, nullptr);
  return true;
}

// What StartStudioGround set up, taken down again.
inline void StopStudioGround() {
  TermScriptEngine();
  TermTypeInfo();
  DispatchQueuedEvents();
  Repository::Term();
}

// The studio with one application and the design page of its first form,
// in a 1000 x 800 frame.
struct Designer {
  Ref<NodeId> app;
  Ref<StudioApp> studio;
  Ref<CommonForm> frame;
  Ref<Element> container;
  FormNode* form = nullptr;

  // False with the reason when the page could not be opened.
  bool Open(const std::string& xml, std::string* error) {
    app = Repository::LoadXmlBytes(xml.data(), xml.size(), 7, nullptr, nullptr);
    studio = DT_NEW StudioApp();
    if (!app || !studio->OpenApplication(app.Get(), false)) {
      *error = "the application did not open";
      return false;
    }
    frame = DT_NEW CommonForm();
    frame->InitFromAttributes(nullptr, nullptr);
    frame->Width().SetPixels(1000);
    frame->Height().SetPixels(800);
    Ref<Object> group = CreateInstanceByType(nullptr, u"ui-Group", Var(), nullptr);
    if (!group || !group->IsKindOf(u"Element")) {
      *error = "no group";
      return false;
    }
    container = static_cast<Element*>(group.Get());
    SetElementText(container.Get(), u"width", u"100%");
    SetElementText(container.Get(), u"height", u"100%");
    frame->ChildInsert(container.Get(), nullptr, true);
    Var result;
    frame->Open(result, false, nullptr, String());
    Ref<NodeId> formNode = app->GetFirstChild();
    NodeHandler* handler = formNode ? studio->GetNodeHandler(formNode.Get()) : nullptr;
    if (!handler || !handler->IsKindOf(u"FormNode")) {
      *error = "no form node";
      return false;
    }
    form = static_cast<FormNode*>(handler);
    Ref<List<String>> selection = DT_NEW List<String>();
    selection->AddTail(GuidTextOf(formNode.Get()));
    form->OpenDesign(selection.Get(), container.Get());
    if (!form->GetDesignForm()) {
      *error = "no design form";
      return false;
    }
    return true;
  }
  // Everything let go, the page closed first.
  void Close() {
    if (form)
      form->CloseDesign();
    form = nullptr;
    if (frame)
      frame->Destroy();
    frame = nullptr;
    container = nullptr;
    studio = nullptr;
    app = nullptr;
  }
};

}  // namespace designtest
