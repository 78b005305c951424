// Registration of the classes the window system provides itself.
#include <mutex>

#include "platform/ui/internal/State.h"

namespace plat::ui {

void RegisterEditClass();
void RegisterMessageBoxClasses();

void RegisterBuiltinClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEditClass();
    RegisterMessageBoxClasses();
  });
}

}  // namespace plat::ui
