// The node-handler factory: the registered handler class of each element
// name, and the small handler classes of nodes outside every designer whose
// whole behaviour is a label or an image rule.
#include "studio/tree/AP_NodeFactory.h"

#include "core/DT_StaticRegistry.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_DefaultNode.h"
#include "system/DT_Path.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

namespace {

// Classes that add their identity alone.
#define MRV_IDENTITY_NODE(Class, Base) \
  class Class : public Base {          \
    DT_OBJECT(Class, Base)             \
  };

// These classes take their label and images from DefaultNode; being separate classes gives
// IsKindOf, and through it FindUp, a name to test for.
MRV_IDENTITY_NODE(ImageNode, DefaultNode)
MRV_IDENTITY_NODE(SerialPortNode, DefaultNode)
MRV_IDENTITY_NODE(ProcessNode, DefaultNode)
MRV_IDENTITY_NODE(FileCopyNode, DefaultNode)
MRV_IDENTITY_NODE(COMAutoNode, DefaultNode)
MRV_IDENTITY_NODE(CompilerNode, DefaultNode)

#undef MRV_IDENTITY_NODE

// The Name, then " - " and the attribute's value when it is set.
String NameAnd(NodeHandler* node, const char16_t* attribute) {
  // GetAttr answers an empty text for an absent attribute, so absent and empty are treated alike.
  // With Name "Main" and Port "80" the label is "Main - 80"; without a port it is "Main", with no
  // dangling dash.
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
  // Shared by both socket client classes, so their labels stay the same in form. Name "Feed" with
  // no Address and Port "80" gives "Feed - (localhost) : 80"; with neither it gives "Feed -
  // (localhost)".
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
  // The attribute is passed in lower case here, and a node without it shows its name alone, not
  // the "(localhost)" of the other clients.
  String GetLabel() override { return NameAnd(this, u"authority"); }
};

// The attached file's base name.
class AttachmentNode : public DefaultNode {
  DT_OBJECT(AttachmentNode, DefaultNode)

public:
  String GetLabel() override {
    // Without a Path the label is empty; neither the node's name nor the base's "(unknown)" stands
    // in for it.
    String path = GetAttr(u"Path");
    return path.IsEmpty() ? String() : Path(path).GetBaseName();
  }
};

class FolderNode : public DefaultNode {
  DT_OBJECT(FolderNode, DefaultNode)

public:
  // The two overlay parameters are unnamed because they are not touched: the caller keeps whatever
  // it passed in.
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

// "Type on Event", or "Type Behavior" without an event.
class DefaultBehaviorNode : public DefaultNode {
  DT_OBJECT(DefaultBehaviorNode, DefaultNode)

public:
  // Type "Move" with Event "Click" reads "Move on Click"; with no event it reads "Move Behavior".
  String GetLabel() override {
    String type = GetAttr(u"Type"), event = GetAttr(u"Event");
    return event.IsEmpty() ? type + u" Behavior" : type + u" on " + event;
  }
  void GetImages(String& image, String& selectedImage, String&, String&) override {
    // The image name is put together from the node's own Type, so "Move" asks for "BehaviorMove".
    // A new behavior type therefore needs an image of that name, not a change here.
    image = String(u"Behavior") + GetAttr(u"Type");
    selectedImage = image;
  }
};

using FactoryRows = StaticRegistry<NodeHandlerMaker>;

// Makers by element name, and makers by a base interface; built while static
// objects are initialised, hence made on first use.
FactoryRows& Rows() {
  static FactoryRows rows("node handler factory");
  return rows;
}

// Kept apart from Rows() so that MakeNodeHandler can try every exact element name before any base
// interface, and so that an interface name cannot collide with an element name.
FactoryRows& BaseRows() {
  static FactoryRows rows("node handler factory (base interfaces)");
  return rows;
}

}  // namespace

// The result is constant: it exists so that MRV_NODE_HANDLER can run this call as the initialiser
// of a static bool.
bool RegisterNodeHandler(const char16_t* type, NodeHandlerMaker make) {
  Rows().AddOnce(type, make);
  return true;
}

bool RegisterNodeHandlerForBase(const char16_t* baseInterface, NodeHandlerMaker make) {
  BaseRows().AddOnce(baseInterface, make);
  return true;
}

// The node must not be null, as its type is read at once. It serves only to choose the class: the
// handler comes back without node, parent or studio, which the caller sets before calling Attach.
Ref<NodeHandler> MakeNodeHandler(NodeId* node) {
  String type = node->GetType();
  if (NodeHandlerMaker make = Rows().Find(type))
    return make();
  // With no base registered, the type information is not looked up at all. A type without
  // interface information skips the search too and falls through to DefaultNode.
  if (!BaseRows().Rows().empty()) {
    if (Ref<InterfaceTI> ti = FindInterfaceTI(node, type)) {
      // The first row that fits wins, not the nearest base. When registered interfaces derive from
      // one another, the order of the rows decides which handler a node gets.
      for (const FactoryRows::Row& row : BaseRows().Rows()) {
        if (ti->IsDerivedFrom(row.name))
          return row.value();
      }
    }
  }
  return MakeHandlerOf<DefaultNode>();
}

// The macro names its variable after the source line it stands on, so each registration needs a
// line of its own; two on one line would define the same variable twice.
MRV_NODE_HANDLER(u"rsc-image", ImageNode);
MRV_NODE_HANDLER(u"rsc-attachment", AttachmentNode);
MRV_NODE_HANDLER(u"app-folder", FolderNode);
MRV_NODE_HANDLER(u"sys-behavior", DefaultBehaviorNode);
MRV_NODE_HANDLER(u"messenger", MessengerNode);
MRV_NODE_HANDLER(u"comm-serialport", SerialPortNode);
MRV_NODE_HANDLER(u"comm-socketserver", SocketServerNode);
MRV_NODE_HANDLER(u"comm-socketclient", SocketClientNode);
MRV_NODE_HANDLER(u"comm-simplesocketclient", SimpleSocketClientNode);
MRV_NODE_HANDLER(u"comm-httpsocketclient", HTTPSocketClientNode);
MRV_NODE_HANDLER(u"sys-process", ProcessNode);
MRV_NODE_HANDLER(u"sys-filecopy", FileCopyNode);
MRV_NODE_HANDLER(u"app-comauto", COMAutoNode);
MRV_NODE_HANDLER(u"sys-Compiler", CompilerNode);
