// The handler of a script module.
#include "studio/AP_ScriptNode.h"
