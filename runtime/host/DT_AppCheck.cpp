// Start-up checks of the application tree: element names no type knows, and
// an application with nothing to run.
#include "host/DT_AppCheck.h"

#include "core/DT_OutStreams.h"
#include "core/DT_String.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository_XML.h"
#include "types/DT_TypeLookup.h"

namespace {

bool IsKnown(NodeId* node) { return bool(FindInterfaceTIForNode(node)); }

// Some nodes make no object, yet are used: an "Error" is a message template
// of the error list, which the error formatter reads wherever it stands; a
// "Device" and a "DeviceEmulatorSkin" are read by the emulated HAL.
bool IsUsed(NodeId* node) {
  const String type = node->GetType();
  return type == u"Error" || type == u"Device" || type == u"DeviceEmulatorSkin" || IsKnown(node);
}

// "document:line" for a node of an XML document; hive nodes have neither.
String PlaceOf(NodeId* node) {
  String path = node->GetDocumentPath();
  String place = path.IsEmpty() ? String(u"application hive") : path;
  if (node->IsKindOf(u"NodeId_XML")) {
    int32_t line = static_cast<NodeId_XML*>(node)->GetNode()->Line();
    if (line > 0) {
      String number;
      number.Format(u":%d", line);
      place += number;
    }
  }
  return place;
}

void ReportTree(NodeId* node, int& count) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!IsUsed(child.Get())) {
      String line = PlaceOf(child.Get()) + u": unknown element '" + child->GetType() + u"' left out";
      DebugStream().PrintLine(line.GetWChars());
      LogStream().PrintLine(line.GetWChars());
      ++count;
      continue;
    }
    ReportTree(child.Get(), count);
  }
}

}  // namespace

int ReportUnknownElements(NodeId* application) {
  int count = 0;
  if (application)
    ReportTree(application, count);
  return count;
}

bool HasSomethingToRun(NodeId* application) {
  if (!application)
    return false;
  for (Ref<NodeId> child = application->GetFirstChild(); child; child = child->GetNextSibling())
    if (IsKnown(child.Get()))
      return true;
  return false;
}
