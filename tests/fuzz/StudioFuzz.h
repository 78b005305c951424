// What the studio's fuzz targets share: a controller over the type library's
// tree form, with message boxes answered.
#pragma once

#include <string>

#include "HiveBuild.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Repository.h"
#include "studio/AP_App.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"

namespace studiofuzz {

inline int Answer(const char*, const char*, uint32_t, void*) { return plat::IdOk; }

// The controller, made on first use.
inline StudioApp& Studio() {
  static Ref<StudioApp> studio = [] {
    std::string error;
    InitEvents();
    Repository::Init();
    InitTypeInfoFromTree(ReadHiveXmlFile(MORVANE_ROOT_DIR "/resources/typelib.xml", &error));
    plat::SetMessageBoxHook(Answer, nullptr);
    return Ref<StudioApp>(DT_NEW StudioApp());
  }();
  return *studio;
}

}  // namespace studiofuzz
