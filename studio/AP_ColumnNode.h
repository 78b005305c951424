// The handler of a table's column.
#pragma once

#include "studio/AP_DatabaseNode.h"

class ColumnNode : public DatabaseElementNode {
  DT_OBJECT(ColumnNode, DatabaseElementNode)

public:
  // A column's label is not the element's Name alone.
  String GetLabel() override { return DefaultNode::GetLabel(); }
};
