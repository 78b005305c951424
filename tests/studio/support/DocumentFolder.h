// What the programs' start-up gives macros, for tests that build in-process:
// a node's folder ("{appdir}") is its document's folder, and a component's
// folder ("{comdir}") that of the component library the node belongs to (a
// device definition file).
#pragma once

#include "core/DT_String.h"
#include "repository/DT_NodeId.h"

namespace studiotest {

inline bool DocumentFolder(NodeId* node, String& out) {
  String path = node ? node->GetDocumentPath() : String();
  int slash = -1;
  if (!path.ReverseFind(u"/", path.Length() - 1, &slash))
    return false;
  out = path.Left(slash + 1);
  return true;
}

inline bool ComponentFolder(NodeId* node, String& out) {
  Ref<NodeId> library = node ? node->FindRoot(u"ComponentLibrary") : Ref<NodeId>();
  return library && DocumentFolder(library.Get(), out);
}

}  // namespace studiotest
