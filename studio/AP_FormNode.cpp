// Handlers of forms and form elements.
#include "studio/AP_FormNode.h"
