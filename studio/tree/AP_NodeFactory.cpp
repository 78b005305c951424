// The node-handler factory: the handler class of each element name, and the
// small handler classes whose whole behaviour is a label or an image rule.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/tree/AP_AppTransferNode.h"
#include "studio/database/AP_ColumnNode.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/deploy/AP_DeploymentNode.h"
#include "studio/forms/AP_FormNode.h"
#include "studio/library/AP_SOAPNode.h"
#include "studio/script/AP_ScriptNode.h"

#include "repository/DT_NodeId.h"
#include "system/DT_Path.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

// Classes that add their identity alone.
#define MRV_IDENTITY_NODE(Class, Base) \
  class Class : public Base {          \
    DT_OBJECT(Class, Base)             \
  };

MRV_IDENTITY_NODE(ImageNode, DefaultNode)
MRV_IDENTITY_NODE(SerialPortNode, DefaultNode)
MRV_IDENTITY_NODE(ProcessNode, DefaultNode)
MRV_IDENTITY_NODE(FileCopyNode, DefaultNode)
MRV_IDENTITY_NODE(COMAutoNode, DefaultNode)
MRV_IDENTITY_NODE(CompilerNode, DefaultNode)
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

// The Name, then " - " and the attribute's value when it is set.
String NameAnd(NodeHandler* node, const char16_t* attribute) {
  String value = node->GetAttr(attribute);
  return value.IsEmpty() ? node->GetAttr(u"Name") : node->GetAttr(u"Name") + u" - " + value;
}

class SocketServerNode : public DefaultNode {
  DT_OBJECT(SocketServerNode, DefaultNode)

public:
  String GetLabel() override { return NameAnd(this, u"Port"); }
};

// "Name - (localhost)" or "Name - Address", then " : Port" when set.
String ClientLabel(NodeHandler* node) {
  String address = node->GetAttr(u"Address"), port = node->GetAttr(u"Port");
  String label = node->GetAttr(u"Name") + u" - " + (address.IsEmpty() ? String(u"(localhost)") : address);
  return port.IsEmpty() ? label : label + u" : " + port;
}

class SocketClientNode : public DefaultNode {
  DT_OBJECT(SocketClientNode, DefaultNode)

public:
  String GetLabel() override { return ClientLabel(this); }
};

class SimpleSocketClientNode : public DefaultNode {
  DT_OBJECT(SimpleSocketClientNode, DefaultNode)

public:
  String GetLabel() override { return ClientLabel(this); }
};

class HTTPSocketClientNode : public DefaultNode {
  DT_OBJECT(HTTPSocketClientNode, DefaultNode)

public:
  String GetLabel() override { return NameAnd(this, u"authority"); }
};

// The attached file's base name.
class AttachmentNode : public DefaultNode {
  DT_OBJECT(AttachmentNode, DefaultNode)

public:
  String GetLabel() override {
    String path = GetAttr(u"Path");
    return path.IsEmpty() ? String() : Path(path).GetBaseName();
  }
};

class FolderNode : public DefaultNode {
  DT_OBJECT(FolderNode, DefaultNode)

public:
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    image = u"FolderClosedIcon";
    selectedImage = u"FolderOpenIcon";
  }
};

class MessengerNode : public DefaultNode {
  DT_OBJECT(MessengerNode, DefaultNode)

public:
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    image = u"ElementMessenger";
    selectedImage = image;
  }
};

// The image follows the group's child alignment.
class GroupNode : public FormElementNode {
  DT_OBJECT(GroupNode, FormElementNode)

public:
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    static const char16_t* const kAligns[] = {u"Left", u"Right", u"Top", u"Bottom", u"Middle", u"Center"};
    String align = GetAttr(u"ChildAlign");
    if (align.IsEmpty())
      align = u"Left";
    for (const char16_t* known : kAligns) {
      if (align.EqualsNoCase(known)) {
        image = String(u"ElementGroup") + known;
        selectedImage = image;
        return;
      }
    }
  }
};

// "Type on Event", or "Type Behavior" without an event.
class DefaultBehaviorNode : public DefaultNode {
  DT_OBJECT(DefaultBehaviorNode, DefaultNode)

public:
  String GetLabel() override {
    String type = GetAttr(u"Type"), event = GetAttr(u"Event");
    return event.IsEmpty() ? type + u" Behavior" : type + u" on " + event;
  }
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    image = String(u"Behavior") + GetAttr(u"Type");
    selectedImage = image;
  }
};

template <class T>
Ref<NodeHandler> Make() {
  return Ref<NodeHandler>(DT_NEW T());
}

struct FactoryRow {
  const char16_t* type;
  Ref<NodeHandler> (*make)();
};

// In the order they are tried; the first name equal ignoring case wins.
const FactoryRow kFactory[] = {
    {u"db-index", &Make<IndexNode>},
    {u"db-indexcolumn", &Make<IndexColumnNode>},
    {u"db-table", &Make<TableNode>},
    {u"rsc-image", &Make<ImageNode>},
    {u"rsc-attachment", &Make<AttachmentNode>},
    {u"ui-checkbox", &Make<CheckboxNode>},
    {u"ui-radiobutton", &Make<RadioButtonNode>},
    {u"ui-listbox", &Make<ListBoxNode>},
    {u"ui-treeview", &Make<TreeViewNode>},
    {u"ui-progressbar", &Make<ProgressBarNode>},
    {u"rsc-string", &Make<StringNode>},
    {u"ui-picture", &Make<PictureNode>},
    {u"ui-grid", &Make<GridNode>},
    {u"ui-combobox", &Make<ComboBoxNode>},
    {u"ui-gridcolumn", &Make<GridColumnNode>},
    {u"ui-comboboxvalue", &Make<ComboBoxValueNode>},
    {u"ui-separator", &Make<SeparatorNode>},
    {u"ui-form", &Make<FormNode>},
    {u"ui-entryfield", &Make<EntryFieldNode>},
    {u"ui-pushbutton", &Make<PushButtonNode>},
    {u"ui-group", &Make<GroupNode>},
    {u"ui-grouptab", &Make<GroupTabNode>},
    {u"sys-timer", &Make<TimerNode>},
    {u"ui-statictext", &Make<StaticTextNode>},
    {u"db-column", &Make<ColumnNode>},
    {u"ui-datepicker", &Make<DatePickerNode>},
    {u"app-folder", &Make<FolderNode>},
    {u"db-database", &Make<DatabaseNode>},
    {u"db-initsql", &Make<InitSQLNode>},
    {u"app-application", &Make<AppNode>},
    {u"sys-behavior", &Make<DefaultBehaviorNode>},
    {u"app-scriptmodule", &Make<ScriptNode>},
    {u"apptransfer", &Make<AppTransferNode>},
    {u"messenger", &Make<MessengerNode>},
    {u"comm-serialport", &Make<SerialPortNode>},
    {u"comm-socketserver", &Make<SocketServerNode>},
    {u"comm-socketclient", &Make<SocketClientNode>},
    {u"comm-simplesocketclient", &Make<SimpleSocketClientNode>},
    {u"comm-httpsocketclient", &Make<HTTPSocketClientNode>},
    {u"comm-SOAPClient", &Make<SOAPNode>},
    {u"sys-process", &Make<ProcessNode>},
    {u"sys-filecopy", &Make<FileCopyNode>},
    {u"app-deployment", &Make<DeploymentNode>},
    {u"app-comauto", &Make<COMAutoNode>},
    {u"ui-Calendar", &Make<FormElementNode>},
    {u"ui-SignatureCapture", &Make<FormElementNode>},
    {u"sys-Compiler", &Make<CompilerNode>},
};

}  // namespace

Ref<NodeHandler> StudioApp::CreateNodeHandler(NodeId* node) {
  String type = node->GetType();
  Ref<NodeHandler> handler;
  for (const FactoryRow& row : kFactory) {
    if (type.EqualsNoCase(row.type)) {
      handler = row.make();
      break;
    }
  }
  if (!handler) {
    Ref<InterfaceTI> ti = FindInterfaceTI(node, type);
    if (ti && ti->IsDerivedFrom(u"ui-COMControl"))
      handler = Make<COMControlNode>();
    else
      handler = Make<DefaultNode>();
  }
  handler->SetNode(node);
  handler->SetStudio(this);
  handler->Events().AddListener(this, String(), false);
  handler->Attach();
  return handler;
}
