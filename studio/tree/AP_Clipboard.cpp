/*
 * Turns tree nodes into XML fragment text and back, for the clipboard and for drags. Outgoing
 * nodes are wrapped under one root and written as text; a drag adds the list of their identities.
 * Incoming text is parsed and the children of its root go in through an undoable action, whereas a
 * move drop ignores the text and works from the identities. Dropped image files become new nodes
 * by the same kind of action. Failures travel in the shared Status, so the entry points clear it
 * before the work it is to judge, and showing an error clears it again.
 */
#include "studio/tree/AP_Clipboard.h"

#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "platform/ui/Clipboard.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_Action.h"
#include "studio/tree/AP_Action_DeleteNode.h"
#include "studio/tree/AP_Action_MoveNode.h"
#include "studio/dialogs/AP_Common.h"
#include "system/DT_Path.h"
#include "ui/DT_UI_DropSource_Win32.h"

namespace {

// The error box with the pending status error as "Message ID: <id>", a blank
// line and its text; the status cleared.
void ShowStatusMessage() {
  // The message has to be fetched first, since ClearError discards it.
  studio::ShowError(Status::GetErrorMessage());
  Status::ClearError(true);
}

constexpr const char16_t* kMoveRequest = u"object:StudioMoveRequest";
// Compared without regard to case and with the leading dot, so "Logo.GIF" is accepted.
constexpr const char16_t* kImageTypes[] = {u".ico", u".bmp", u".jpg", u".jpeg", u".gif"};

bool IsImageFile(const String& path) {
  String extension = Path(path).GetExtension();
  for (const char16_t* type : kImageTypes) {
    if (extension.EqualsNoCase(type))
      return true;
  }
  return false;
}

// Whether the node is a form or lies inside one.
bool InForm(NodeId* node) { return node && node->FindRoot(u"ui-Form"); }

// The folder of the application file that holds the node ("" before its
// first save).
String ApplicationFolder(NodeId* node) {
  Ref<NodeId> app = ApplicationOf(node);
  String path = app ? app->GetDocumentPath() : String();
  return path.IsEmpty() ? String() : Path(path).GetDirectory();
}

// One undo step adding the single node.
Ref<IdList> AddOne(Ref<Node> node, const InsertionPoint& where) {
  // Action_AddNodes inserts the children of the node it is given, so a single node needs a root
  // around it.
  Ref<Node> wrapper = Node::Create(u"MorvaneDocument");
  if (!wrapper->InsertChild(node.Get(), nullptr, false))
    return nullptr;
  Ref<Action_AddNodes> action = DT_NEW Action_AddNodes(wrapper.Get(), where, true, true);
  PerformAction(action);
  // Read only after PerformAction, because the identities come from running the action.
  return action->GetNewNodes();
}

// Handles the files one by one and skips those of other types. Each AddOne is its own history
// entry, so two images dropped into a form take four undo steps, and outside a form two.
void DropImageFiles(const Var& files, const InsertionPoint& where) {
  Ref<VarArray> list = files.AsArray();
  if (!list)
    return;
  Ref<NodeId> parent = NodeIdFromGuidText(where.parent);
  // Image paths are stored relative to this folder; it is empty while the application has no file
  // yet.
  String folder = ApplicationFolder(parent.Get());
  for (int32_t i = 0; i < list->GetValueCount(); ++i) {
    String path = list->GetValue(i).GetStringW();
    if (!IsImageFile(path))
      continue;
    // For "logo.gif" the resource is asked to be named "imglogo" and the picture "pctlogo".
    String base = Path(path).GetBaseName();
    Ref<Node> image = Node::Create(u"rsc-Image");
    image->SetString(u"path", MakeRelativePath(path, folder));
    image->SetString(u"name", String(u"img") + base);
    Ref<IdList> added = AddOne(image, where);
    if (!InForm(parent.Get()) || !added || added->IsEmpty())
      continue;
    // The picture shows the image under the name it finally got.
    Ref<NodeId> imageNode = NodeIdFromGuidText(added->GetHead()->value);
    if (!imageNode)
      continue;
    Ref<Node> picture = Node::Create(u"ui-Picture");
    picture->SetString(u"image", imageNode->GetAttribute(u"Name", String()));
    picture->SetString(u"name", String(u"pct") + base);
    AddOne(picture, where);
  }
}

}  // namespace

namespace {

String FragmentText(const Document& fragment) {
  return String(u"<?xml version=\"1.0\"?>\r\n") + fragment.GetXmlText();
}

}  // namespace

// Nested nodes are not filtered out at this point; CopyNodesToClipboard reduces its list to the
// topmost ones before calling.
String MakeFragmentText(IdList& ids) {
  std::vector<Ref<NodeId>> nodes;
  for (IdList::Node* n = ids.GetHead(); n; n = n->next)
    if (Ref<NodeId> node = NodeIdFromGuidText(n->value))
      nodes.push_back(node);
  return FragmentText(*MakeFragment(nodes));
}

// A null node still gives a well-formed fragment, with an empty root.
String MakeFragmentTextOf(Node* node) {
  Ref<Document> fragment = Document::Create();
  Ref<Node> root = Node::Create(u"MorvaneDocument");
  fragment->SetRoot(root.Get());
  if (node)
    root->InsertChild(node, nullptr, true);
  return FragmentText(*fragment);
}

Ref<DataTransfer> CreateNodeDataTransfer(IdList& ids) {
  Ref<DataTransfer> transfer = DT_NEW DataTransfer();
  Var text;
  text.SetStringW(MakeFragmentText(ids));
  transfer->SetData(u"text", text);
  Var request;
  // Identities are stored under indices from 0 in list order, the array that the move branch of
  // DropData reads back.
  int32_t i = 0;
  for (IdList::Node* n = ids.GetHead(); n; n = n->next)
    request[i++].SetStringW(n->value);
  transfer->SetData(kMoveRequest, request);
  return transfer;
}

// The same reduced list is used for the text and for the deletion, so a cut removes just the nodes
// it wrote, and a node below another listed one is not handled twice.
void CopyNodesToClipboard(IdList& ids, bool cut) {
  std::vector<Ref<NodeId>> nodes;
  CollectTopmostNodes(ids, nodes);
  if (nodes.empty())
    return;
  Ref<IdList> topmost = DT_NEW IdList();
  for (const Ref<NodeId>& node : nodes)
    topmost->AddTail(GuidTextOf(node.Get()));
  String text = MakeFragmentText(*topmost);
  // The clipboard is written before anything is deleted; if that fails, a cut leaves the nodes in
  // place.
  if (!plat::SetClipboardText(std::u16string(text.GetWChars(), size_t(text.Length())))) {
    if (!Status::IsOK())
      ShowStatusMessage();
    return;
  }
  if (cut)
    PerformAction(DT_NEW Action_DeleteNode(topmost, true));
}

void PasteFromClipboard(const InsertionPoint& where) {
  Status::ClearError(true);
  std::u16string text;
  bool read = plat::GetClipboardText(&text);
  // A pending error is shown, whereas a clipboard that simply yields no text ends the paste
  // silently.
  if (!Status::IsOK()) {
    ShowStatusMessage();
    return;
  }
  if (read)
    InsertFragmentText(String(text.data(), int(text.size())), where);
}

Ref<IdList> InsertFragmentText(const String& text, const InsertionPoint& where) {
  // The text is parsed as the characters it holds: nothing is narrowed, so
  // text beyond Latin-1 arrives whole.
  Status::ClearError(true);
  Ref<Document> document = Document::Create();
  if (!document->ParseString(text) || !Status::IsOK() || !document->GetRoot()) {
    // When parsing failed without setting a status, the parser's own last error is put there, so
    // that ShowStatusMessage has something to show.
    if (Status::IsOK())
      Status::SetError(u"DT_ERR_XML_SYNTAX", document->GetLastError());
    ShowStatusMessage();
    return nullptr;
  }
  Ref<Action_AddNodes> action = DT_NEW Action_AddNodes(document->GetRoot(), where, true, true);
  PerformAction(action);
  return action->GetNewNodes();
}

// The effect chooses the branch, and within "copy" text wins over files: once text was read, the
// files are not looked at, even if the text did not parse.
void DropData(const String& effect, DataTransfer* data, const InsertionPoint& where) {
  if (!data)
    return;
  if (effect.EqualsNoCase(u"move")) {
    Var request;
    if (!data->HasFormat(kMoveRequest) || !data->GetData(kMoveRequest, request))
      return;
    Ref<VarArray> list = request.AsArray();
    if (!list)
      return;
    Ref<IdList> ids = DT_NEW IdList();
    for (int32_t i = 0; i < list->GetValueCount(); ++i)
      ids->AddTail(list->GetValue(i).GetStringW());
    PerformAction(DT_NEW Action_MoveNode(ids, where));
    return;
  }
  if (!effect.EqualsNoCase(u"copy"))
    return;
  Var value;
  if (data->HasFormat(u"text") && data->GetData(u"text", value)) {
    // A text that did not parse was shown already; the drop reports copy
    // only when nodes went in.
    Ref<IdList> added = InsertFragmentText(value.GetStringW(), where);
    // InsertFragmentText can return a list while the action left an error, so both are tested
    // before copy is reported to the drag source.
    if (added && Status::IsOK())
      SetCurrentDropEffect(DropEffectCopy);
    // Leaves no error pending for whatever runs after the drop.
    Status::ClearError(true);
    return;
  }
  if (data->HasFormat(u"files") && data->GetData(u"files", value))
    DropImageFiles(value, where);
}
