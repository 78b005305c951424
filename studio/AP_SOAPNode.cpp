// The handler of a web-service client.
#include "studio/AP_SOAPNode.h"
