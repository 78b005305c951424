#include "platform/ui/internal/State.h"
namespace plat::ui { void RegisterEditClass() {} }
