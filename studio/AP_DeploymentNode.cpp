// The handler of an application's deployment.
#include "studio/AP_DeploymentNode.h"
