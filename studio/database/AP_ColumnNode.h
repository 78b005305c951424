// The handler of a table's column: its tree label shows type and size, a key
// column shows the key image, and its options are the column dialog.
#pragma once

#include "studio/database/AP_DatabaseNode.h"

class ColumnNode : public DatabaseElementNode {
  DT_OBJECT(ColumnNode, DatabaseElementNode)

public:
  // Name, " - " and the type, then the characters of a text type.
  String GetLabel() override;
  // "ElementColumnPK" (selected too) for a key column.
  void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) override;
  bool HasOptions() override { return true; }
  // The column dialog on a copy; OK applies the eight attributes as one step.
  void ShowOptions() override;
};
