// Handlers of forms and of the elements placed on them.
#pragma once

#include "studio/AP_DefaultNode.h"

// The base of every element that lives on a form.
class FormElementNode : public DefaultNode {
  DT_OBJECT(FormElementNode, DefaultNode)
};

// A form.
class FormNode : public FormElementNode {
  DT_OBJECT(FormNode, FormElementNode)
};
