// The handler of a web-service client.
#pragma once

#include "studio/AP_DefaultNode.h"

class SOAPNode : public DefaultNode {
  DT_OBJECT(SOAPNode, DefaultNode)
};
