// Start-up checks of the application tree: element names no type knows, and
// an application with nothing to run.
#include "host/DT_AppCheck.h"

#include <map>

#include "core/DT_OutStreams.h"
#include "core/DT_String.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository_XML.h"
#include "types/DT_TypeLookup.h"

bool IsDataElement(const String& type) {
  return type == u"Error" || type == u"Device" || type == u"DeviceEmulatorSkin";
}

namespace {

bool IsKnown(NodeId* node) { return bool(FindInterfaceTIForNode(node)); }

// Some elements make no object, yet are used (IsDataElement). A tree holds
// few element names, each many times: each name is looked up in the type
// information once per walk (the lookup makes texts and
// compares names without regard to case, element after element).
class UsedTypes {
public:
  bool IsUsed(NodeId* context, const String& type) {
    if (m_hasLast && type == m_last) return m_lastUsed;
    auto found = m_known.find(type);
    bool used = found != m_known.end()
                    ? found->second
                    : (m_known[type] = IsDataElement(type) || bool(FindInterfaceTI(context, type)));
    m_last = type;
    m_lastUsed = used;
    m_hasLast = true;
    return used;
  }

private:
  std::map<String, bool> m_known;
  String m_last;
  bool m_lastUsed = false;
  bool m_hasLast = false;
};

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

void ReportUnknown(NodeId* node, int& count) {
  String line = PlaceOf(node) + u": unknown element '" + node->GetType() + u"' left out";
  DebugStream().PrintLine(line.GetWChars());
  LogStream().PrintLine(line.GetWChars());
  ++count;
}

void ReportTree(NodeId* node, UsedTypes& types, int& count) {
  for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!types.IsUsed(child.Get(), child->GetType())) {
      ReportUnknown(child.Get(), count);
      continue;
    }
    ReportTree(child.Get(), types, count);
  }
}

// The same over an XML tree's nodes themselves, without a handle per node.
void ReportXmlTree(NodeId* context, Node* node, UsedTypes& types, int& count) {
  for (Node* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (!types.IsUsed(context, child->GetName())) {
      ReportUnknown(NodeId_XML::Create(child).Get(), count);
      continue;
    }
    ReportXmlTree(context, child, types, count);
  }
}

}  // namespace

int ReportUnknownElements(NodeId* application) {
  int count = 0;
  UsedTypes types;
  if (application && application->IsKindOf(u"NodeId_XML"))
    ReportXmlTree(application, static_cast<NodeId_XML*>(application)->GetNode(), types, count);
  else if (application)
    ReportTree(application, types, count);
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
