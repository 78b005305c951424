// HiveRecordNode: one node record of an attached hive seen as a HiveSourceNode,
// so that a tree in a hive can be read by the type-information layer and
// rewritten by the hive builder. It keeps the hive loaded while it lives.
#pragma once

#include <memory>

#include "repository/DT_HiveHeader.h"

class HiveRecordNode : public HiveSourceNode {
public:
  // Null for a record of none.
  static std::shared_ptr<HiveRecordNode> Create(HiveHeader* hive, uint32_t record);

  uint32_t GetRecord() const { return m_record; }
  HiveKey GetKey() const override { return Image().GetKey(m_record); }
  std::u16string GetType() const override { return Image().GetFieldText(m_record, kHiveRecType); }
  std::u16string GetText() const override { return Image().GetFieldText(m_record, kHiveRecText); }
  // The Name (when the record has one), then the stored pairs.
  uint32_t GetAttributeCount() const override;
  std::u16string GetAttributeName(uint32_t index) const override;
  std::u16string GetAttributeText(uint32_t index) const override;
  std::shared_ptr<HiveSourceNode> GetParent() const override { return Link(kHiveRecParent); }
  std::shared_ptr<HiveSourceNode> GetFirstChild() const override { return Link(kHiveRecFirstChild); }
  std::shared_ptr<HiveSourceNode> GetNextSibling() const override { return Link(kHiveRecNext); }
  std::shared_ptr<HiveSourceNode> GetPrevSibling() const override { return Link(kHiveRecPrev); }

private:
  HiveRecordNode(HiveHeader* hive, uint32_t record) : m_hive(hive), m_record(record) {}
  const HiveImage& Image() const { return m_hive->GetImage(); }
  bool HasName() const { return Image().GetField(m_record, kHiveRecName) != kHiveNone; }
  std::shared_ptr<HiveSourceNode> Link(uint32_t field) const {
    return Create(m_hive.Get(), Image().GetField(m_record, field));
  }

  Ref<HiveHeader> m_hive;
  uint32_t m_record;
};
