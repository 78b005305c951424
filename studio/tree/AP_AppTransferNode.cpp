// Receiving an application from a debugged process.
#include "studio/tree/AP_AppTransferNode.h"
#include "studio/tree/AP_NodeFactory.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "core/DT_KeepAlive.h"

#include "comm/DT_Sock_Client.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_XML.h"
#include "values/DT_Buffer.h"
#include "values/DT_Var.h"

AppTransferNode::AppTransferNode() = default;

// Ends the registration made in Start, so the connection does not deliver events to a destroyed
// item.
AppTransferNode::~AppTransferNode() { EventListener::DetachAll(); }

String AppTransferNode::GetLabel() {
  String label = String(u"Receiving ") + GetAttr(u"Name");
  if (m_percent > 0) {
    String part;
    part.Format(u" (%d%%)", m_percent);
    label += part;
  }
  return label;
}

void AppTransferNode::GetImages(String& image, String& selectedImage, String&, String&) {
  image = u"ElementApplicationTransfer";
  selectedImage = image;
}

void AppTransferNode::Start(SocketClient* connection) {
  if (!connection)
    return;
  // Listening starts before the request is posted, so neither progress nor the answer can arrive
  // unheard.
  connection->AddListener(this, String(), false);
  Var request;
  request[u"Type"].SetStringW(u"DebugAppTransfer");
  connection->PostVar(request, String());
}

void AppTransferNode::OnEvent(EventRecord& record) { OnConnectionEvent(record.GetName(), record.GetArgs()); }

void AppTransferNode::OnConnectionEvent(const String& name, const Var& args) {
  KeepAlive<AppTransferNode> keep(this);  // removing the tree item may drop the last reference
  if (name.EqualsNoCase(u"DataReceived")) {
    Var data = const_cast<Var&>(args).ElementByName(u"Data");
    Ref<Object> source = args.GetElementObject(u"SourceClient");
    // Data of other types on the same connection is ignored here. The source is kind-tested before
    // the cast, so Receive may be handed a null connection.
    if (data.GetElementStringW(u"Type", u"").EqualsNoCase(u"debugapp"))
      Receive(data, source && source->IsKindOf(u"SocketClient") ? static_cast<SocketClient*>(source.Get()) : nullptr);
  } else if (name.EqualsNoCase(u"ReadProgress")) {
    m_percent = args.GetElementInt32(u"PercentComplete", 0);
    RefreshTreeItem();
  }
}

// Works in a fixed order: parse the document, take the placeholder item out of the tree, then
// either report the error or add the document to the repository, open it and start its session.
// The item goes whether or not the parsing worked.
void AppTransferNode::Receive(const Var& data, SocketClient* source) {
  StudioApp* studio = GetStudio();
  // Status decides below whether the transfer succeeded, so an error left from earlier work must
  // not count against it.
  Status::ClearError(true);
  Ref<Document> document = Document::Create();
  Ref<Buffer> bytes = const_cast<Var&>(data).ElementByName(u"Doc").GetBlob();
  // Reading goes through a copy, rewound to its start; a message without a "Doc" blob leaves it
  // null and counts as unreadable.
  Ref<Buffer> in(bytes ? Buffer::CopyFrom(*bytes) : nullptr);
  if (in)
    in->Seek(0, 0);
  // Parsing alone is not enough: a well-formed document whose root is not app-Application is
  // refused too.
  bool read = in && document->SerializeIn(*in) && document->GetRoot() &&
              document->GetRoot()->GetName().EqualsNoCase(u"app-Application");
  if (studio && GetNode())
    studio::RemoveTreeItem(GetNode(), studio);
  // The general message is set only when the parser left no error, so a more exact one is kept.
  if (!read && Status::IsOK())
    Status::SetError(u"DT_ERR_GENERAL", u"The application sent for debugging could not be read.", 1);
  Ref<NodeId> root = read ? Repository::AddXmlDocument(document.Get(), AddCreate | AddModify, nullptr, nullptr) : nullptr;
  // Covers both a failed read and a failed repository add. Without a studio there is nowhere to
  // show the error, so it is cleared rather than left pending for later code.
  if (!Status::IsOK() || !root) {
    if (studio)
      studio::ShowStatusError(studio);
    else
      Status::ClearError(true);
    return;
  }
  if (!studio)
    return;
  if (AppNode* app = studio::OpenApplication(root.Get(), false, studio))
    app->Go(source, false, 0);
}

MRV_NODE_HANDLER(u"apptransfer", AppTransferNode);
