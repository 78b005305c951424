#include "platform/ui/internal/State.h"
namespace plat::ui {
std::unique_ptr<DisplayBackend> MakeX11Display(std::string* error) {
  if (error) *error = "X11 display not available";
  return nullptr;
}
}
