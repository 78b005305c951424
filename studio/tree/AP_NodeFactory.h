// The node-handler factory. Each handler class registers the element names
// it handles beside its own code (MRV_NODE_HANDLER) while static objects are
// initialised, so the factory names no area above the tree; the controller
// asks it for the handler of each node it adds to the tree.
#pragma once

#include "core/DT_Ref.h"
#include "studio/tree/AP_NodeHandler.h"

class NodeId;

using NodeHandlerMaker = Ref<NodeHandler> (*)();

template <class T>
Ref<NodeHandler> MakeHandlerOf() {
  return Ref<NodeHandler>(DT_NEW T());
}

// The class of the element name (compared ignoring case). A name registered
// twice stops the program at start-up: which class it gets would depend on
// the order the linker put the files in.
bool RegisterNodeHandler(const char16_t* type, NodeHandlerMaker make);
// The class of the elements whose interface derives from that interface and
// whose name has no class of its own.
bool RegisterNodeHandlerForBase(const char16_t* baseInterface, NodeHandlerMaker make);

// A new handler for the node, not yet attached: the class its element name
// was registered with, else that of a base its interface derives from, else
// DefaultNode.
Ref<NodeHandler> MakeNodeHandler(NodeId* node);

#define MRV_NODE_HANDLER_CAT2(a, b) a##b
#define MRV_NODE_HANDLER_CAT(a, b) MRV_NODE_HANDLER_CAT2(a, b)
// Registers Class as the handler of the element name.
#define MRV_NODE_HANDLER(type, Class)                                  \
  static const bool MRV_NODE_HANDLER_CAT(g_nodeHandler_, __LINE__) = \
      RegisterNodeHandler(type, &MakeHandlerOf<Class>)
