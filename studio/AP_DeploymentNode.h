// The handler of an application's deployment.
#pragma once

#include "studio/AP_DefaultNode.h"

class DeploymentNode : public DefaultNode {
  DT_OBJECT(DeploymentNode, DefaultNode)

public:
  String GetContextName() override { return u"AppDepl"; }
};
