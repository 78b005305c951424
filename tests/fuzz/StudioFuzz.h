// What the studio's fuzz targets share: a controller over the type library's
// tree form, with message boxes answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "host/DT_IPCQueue.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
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

// The fuzzer's bytes decoded as a value from outside, as the studio's
// message readers decode them; false when they are none.
inline bool DecodeOutsideValue(const uint8_t* data, size_t size, Var& value) {
  Buffer in;
  in.Associate(const_cast<uint8_t*>(data), int32_t(size));
  bool decoded = value.Deserialize(in);
  in.Associate(nullptr, 0);
  Status::ClearError(true);
  if (decoded)
    MakeOutsideValue(value);
  return decoded;
}

}  // namespace studiofuzz
