// The handler of a script module.
#pragma once

#include "studio/AP_DefaultNode.h"

class ScriptNode : public DefaultNode {
  DT_OBJECT(ScriptNode, DefaultNode)
};
