#include "platform/ui/internal/State.h"
namespace plat::ui { void RegisterMessageBoxClasses() {} void InstallMessageBoxPresenter(bool) {} }
