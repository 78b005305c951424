// HiveRecordNode: a hive record as a source node.
#include "repository/DT_HiveRecordNode.h"

// Presents a record's name field as an extra attribute at index 0, so count, name and text must
// agree on the same shift of the stored pairs.
std::shared_ptr<HiveRecordNode> HiveRecordNode::Create(HiveHeader* hive, uint32_t record) {
  if (!hive || record == kHiveNone)
    return nullptr;
  return std::shared_ptr<HiveRecordNode>(new HiveRecordNode(hive, record));
}

uint32_t HiveRecordNode::GetAttributeCount() const {
  return Image().GetAttrCount(m_record) + (HasName() ? 1 : 0);
}

std::u16string HiveRecordNode::GetAttributeName(uint32_t index) const {
  if (HasName()) {
    if (index == 0)
      return u"Name";
    // With a name present, index 1 reads stored pair 0; without one, index 0 does.
    --index;
  }
  return Image().GetText(Image().GetAttrName(m_record, index));
}

std::u16string HiveRecordNode::GetAttributeText(uint32_t index) const {
  if (HasName()) {
    if (index == 0)
      return Image().GetFieldText(m_record, kHiveRecName);
    --index;
  }
  return Image().GetText(Image().GetAttrValue(m_record, index));
}
