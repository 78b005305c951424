// The Insert drop-down: generated, each time it opens, for the node selected
// in the project tree, one command per toolbox type that node may contain.
// The generated definition lives in the repository under one fixed identity;
// each build removes the previous one first.
// Main thread only.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class NodeId;

// The fixed identity of the generated Insert definition.
extern const char16_t kInsertMenuGuid[];

// One toolbox entry: a script type and the name of its image.
struct InsertableType {
  String type;
  String image;
};
// The toolbox of the studio's main form, in toolbox order (its buttons that
// name a type to insert).
std::vector<InsertableType> GetInsertableTypes();

// Builds the Insert definition for the selected node (null: nothing or
// several nodes selected) and answers its root in the repository; the fixed
// text when nothing can be inserted there.
Ref<NodeId> BuildInsertMenu(NodeId* selected, const std::vector<InsertableType>& toolbox);
Ref<NodeId> BuildEmptyInsertMenu();
