// Nodes on the clipboard and in drags: fragment text, paste and drop.
//
// A fragment is an XML document whose root (MorvaneDocument when the studio
// writes it, any name when it is read) wraps deep copies of the nodes, with
// the comments and processing instructions that stood with them. The
// same text goes to the clipboard and travels as a drag's "text"; a drag
// also carries the nodes' identities ("object:StudioMoveRequest") so that a
// drop with the move effect moves the nodes themselves. Text from the
// clipboard and from drops comes from any program: it is parsed by the
// bounded parser and its nodes are inserted as data.
// Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "studio/tree/AP_NodeEdit.h"

class DataTransfer;

// The fragment of the nodes, in list order (identities without a node add
// nothing).
String MakeFragmentText(IdList& ids);
// The fragment of one detached node (a new node dragged from the toolbox).
String MakeFragmentTextOf(Node* node);
// A transfer holding the fragment ("text") and the identities as the move
// request.
Ref<DataTransfer> CreateNodeDataTransfer(IdList& ids);
// Puts the fragment of the topmost listed nodes on the clipboard; with cut,
// then deletes them as one undo step.
void CopyNodesToClipboard(IdList& ids, bool cut);
// Inserts the clipboard's text at the point.
void PasteFromClipboard(const InsertionPoint& where);
// Parses the fragment and inserts its root's children at the point as one
// undo step; the new identities, or null (a text that does not parse shows
// the parser's message and leaves no history entry).
Ref<IdList> InsertFragmentText(const String& text, const InsertionPoint& where);
// A drop: "move" moves the nodes of a move request; "copy" inserts a
// fragment, or image files as image resources (and, in a form, pictures
// showing them). Anything else does nothing.
void DropData(const String& effect, DataTransfer* data, const InsertionPoint& where);
