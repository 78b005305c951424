// The handler of a table's column.
#include "studio/database/AP_ColumnNode.h"
#include "studio/tree/AP_NodeFactory.h"

#include "core/DT_Util.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/tree/AP_Action.h"
#include "studio/database/AP_ColumnDialog.h"

String ColumnNode::GetLabel() {
  return columndialog::LabelOf(GetAttr(u"Name"), GetAttr(u"type"), GetAttr(u"characters"));
}

void ColumnNode::GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) {
  DatabaseElementNode::GetImages(image, selectedImage, overlay1, overlay2);
  // The base class runs first, so a key column replaces both images but keeps the overlays set
  // there.
  if (ParseBool(GetAttr(u"isPrimaryKey").GetWChars())) image = selectedImage = u"ElementColumnPK";
}

void ColumnNode::ShowOptions() {
  // The dialog writes into what it is given, so it gets a copy; the real node changes through the
  // action alone.
  Ref<Node> copy = GetNode() ? GetNode()->Duplicate(true) : nullptr;
  if (!copy || !ShowColumnDialog(copy.Get())) return;
  // The list must match what the dialog writes at close. An attribute missing here would be edited
  // on the copy and then lost.
  ApplyAttributesFrom(GetNode(), copy.Get(), {u"Name", u"type", u"characters", u"scale", u"precision", u"isPrimaryKey",
                                     u"isAutoIncrement", u"caption"});
}

MRV_NODE_HANDLER(u"db-column", ColumnNode);
