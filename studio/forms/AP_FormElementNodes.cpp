// The handlers of form elements whose whole behaviour is their identity or an
// image rule, and the element names each one handles.
#include "studio/forms/AP_FormNode.h"
#include "studio/tree/AP_NodeFactory.h"

namespace {

// Classes that add their identity alone.
#define MRV_IDENTITY_NODE(Class, Base) \
  class Class : public Base {          \
    DT_OBJECT(Class, Base)             \
  };

// Gives each form element type of the document a handler and registers it under the type's name.
// Most handlers are empty classes made by the macro: their behaviour is all FormElementNode's, and
// the class only lets other code tell them apart by kind. GroupNode alone adds behaviour, choosing
// its tree image from an attribute. The classes are local to this file, so the registrations at
// the end are the only way to them.
MRV_IDENTITY_NODE(CheckboxNode, FormElementNode)
MRV_IDENTITY_NODE(RadioButtonNode, FormElementNode)
MRV_IDENTITY_NODE(ListBoxNode, FormElementNode)
MRV_IDENTITY_NODE(TreeViewNode, FormElementNode)
MRV_IDENTITY_NODE(ProgressBarNode, FormElementNode)
MRV_IDENTITY_NODE(StringNode, FormElementNode)
MRV_IDENTITY_NODE(PictureNode, FormElementNode)
MRV_IDENTITY_NODE(GridNode, FormElementNode)
MRV_IDENTITY_NODE(ComboBoxNode, FormElementNode)
MRV_IDENTITY_NODE(GridColumnNode, FormElementNode)
MRV_IDENTITY_NODE(ComboBoxValueNode, FormElementNode)
MRV_IDENTITY_NODE(SeparatorNode, FormElementNode)
MRV_IDENTITY_NODE(EntryFieldNode, FormElementNode)
MRV_IDENTITY_NODE(PushButtonNode, FormElementNode)
MRV_IDENTITY_NODE(GroupTabNode, FormElementNode)
MRV_IDENTITY_NODE(TimerNode, FormElementNode)
MRV_IDENTITY_NODE(StaticTextNode, FormElementNode)
MRV_IDENTITY_NODE(DatePickerNode, FormElementNode)
MRV_IDENTITY_NODE(COMControlNode, FormElementNode)

#undef MRV_IDENTITY_NODE

// The image follows the group's child alignment.
class GroupNode : public FormElementNode {
  DT_OBJECT(GroupNode, FormElementNode)

public:
  // The last two names are left as the caller passed them. With an alignment that is not in the
  // table, so are the first two.
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    static const char16_t* const kAligns[] = {u"Left", u"Right", u"Top", u"Bottom", u"Middle", u"Center"};
    String align = GetAttr(u"ChildAlign");
    // A group that states no alignment is shown like one aligned left.
    if (align.IsEmpty())
      align = u"Left";
    for (const char16_t* known : kAligns) {
      if (align.EqualsNoCase(known)) {
        // The name is built from the table's spelling, not the attribute's, so both "LEFT" and
        // "left" give ElementGroupLeft.
        image = String(u"ElementGroup") + known;
        selectedImage = image;
        return;
      }
    }
  }
};

}  // namespace

// A new element type needs both its class above and a line here; a class without one would never
// be created.
MRV_NODE_HANDLER(u"ui-checkbox", CheckboxNode);
MRV_NODE_HANDLER(u"ui-radiobutton", RadioButtonNode);
MRV_NODE_HANDLER(u"ui-listbox", ListBoxNode);
MRV_NODE_HANDLER(u"ui-treeview", TreeViewNode);
MRV_NODE_HANDLER(u"ui-progressbar", ProgressBarNode);
MRV_NODE_HANDLER(u"rsc-string", StringNode);
MRV_NODE_HANDLER(u"ui-picture", PictureNode);
MRV_NODE_HANDLER(u"ui-grid", GridNode);
MRV_NODE_HANDLER(u"ui-combobox", ComboBoxNode);
MRV_NODE_HANDLER(u"ui-gridcolumn", GridColumnNode);
MRV_NODE_HANDLER(u"ui-comboboxvalue", ComboBoxValueNode);
MRV_NODE_HANDLER(u"ui-separator", SeparatorNode);
MRV_NODE_HANDLER(u"ui-entryfield", EntryFieldNode);
MRV_NODE_HANDLER(u"ui-pushbutton", PushButtonNode);
MRV_NODE_HANDLER(u"ui-group", GroupNode);
MRV_NODE_HANDLER(u"ui-grouptab", GroupTabNode);
MRV_NODE_HANDLER(u"sys-timer", TimerNode);
MRV_NODE_HANDLER(u"ui-statictext", StaticTextNode);
MRV_NODE_HANDLER(u"ui-datepicker", DatePickerNode);
// These two types use the common handler directly, so they cannot be told apart by kind, only by
// their node's type.
MRV_NODE_HANDLER(u"ui-Calendar", FormElementNode);
MRV_NODE_HANDLER(u"ui-SignatureCapture", FormElementNode);
// Controls of the automation host that have no class of their own.
static const bool g_comControlNodes = RegisterNodeHandlerForBase(u"ui-COMControl", &MakeHandlerOf<COMControlNode>);
