// HiveTreeNode: a plain in-memory node tree that the hive builder can write.
// The build-time hive tool reads resource documents into it; it depends on the
// standard library only, like the byte-level hive layer.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "repository/DT_HiveImage.h"

// Holds a tree in which a parent owns its children through shared pointers while a child refers
// back weakly, so the two form no ownership cycle. Append sets the parent link and the position
// together, and the sibling getters find neighbours from that position in the parent's list. A
// caller must keep the root alive: once a parent is gone, its children answer null for parent and
// siblings.
class HiveTreeNode : public HiveSourceNode, public std::enable_shared_from_this<HiveTreeNode> {
public:
  static std::shared_ptr<HiveTreeNode> Create(const std::u16string& type, const HiveKey& key = HiveKey()) {
    // The private constructor rules out make_shared; shared ownership from the start is what lets
    // weak_from_this in Append yield a usable parent link.
    auto node = std::shared_ptr<HiveTreeNode>(new HiveTreeNode());
    node->m_type = type;
    node->m_key = key;
    return node;
  }

  // Appends a child (which must not have a parent yet) and answers it.
  std::shared_ptr<HiveTreeNode> Append(std::shared_ptr<HiveTreeNode> child) {
    child->m_parent = weak_from_this();
    // Taken before the push, so it equals the child's slot: the third child gets 2.
    child->m_index = m_children.size();
    m_children.push_back(child);
    return child;
  }

  void SetKey(const HiveKey& key) { m_key = key; }
  void SetType(const std::u16string& type) { m_type = type; }
  void SetText(const std::u16string& text) { m_text = text; }
  void AppendText(const std::u16string& text) { m_text += text; }
  void SetAttribute(const std::u16string& name, const std::u16string& value) {
    for (auto& attribute : m_attributes) {
      // Setting "name" after "Name" replaces the value but keeps the first spelling and position.
      if (HiveCompareNoCase(attribute.first, name) == 0) {
        attribute.second = value;
        return;
      }
    }
    m_attributes.emplace_back(name, value);
  }
  // The value of an attribute (case ignored), or fallback.
  std::u16string GetAttribute(const std::u16string& name, const std::u16string& fallback = u"") const {
    for (const auto& attribute : m_attributes) {
      if (HiveCompareNoCase(attribute.first, name) == 0)
        return attribute.second;
    }
    return fallback;
  }
  const std::vector<std::shared_ptr<HiveTreeNode>>& GetChildren() const { return m_children; }
  std::shared_ptr<HiveTreeNode> GetParentNode() const { return m_parent.lock(); }

  HiveKey GetKey() const override { return m_key; }
  std::u16string GetType() const override { return m_type; }
  std::u16string GetText() const override { return m_text; }
  uint32_t GetAttributeCount() const override { return static_cast<uint32_t>(m_attributes.size()); }
  std::u16string GetAttributeName(uint32_t index) const override { return m_attributes[index].first; }
  std::u16string GetAttributeText(uint32_t index) const override { return m_attributes[index].second; }
  std::shared_ptr<HiveSourceNode> GetParent() const override { return m_parent.lock(); }
  std::shared_ptr<HiveSourceNode> GetFirstChild() const override {
    return m_children.empty() ? nullptr : m_children.front();
  }
  std::shared_ptr<HiveSourceNode> GetNextSibling() const override {
    auto parent = m_parent.lock();
    // With three children, index 2 gives 3 >= 3 and ends the list; a root has no parent and so no
    // siblings.
    if (!parent || m_index + 1 >= parent->m_children.size())
      return nullptr;
    return parent->m_children[m_index + 1];
  }
  std::shared_ptr<HiveSourceNode> GetPrevSibling() const override {
    auto parent = m_parent.lock();
    // Index 0 must stop here, since m_index is unsigned and subtracting 1 would wrap.
    if (!parent || m_index == 0)
      return nullptr;
    return parent->m_children[m_index - 1];
  }

private:
  HiveTreeNode() = default;

  HiveKey m_key;
  std::u16string m_type;
  std::u16string m_text;
  std::vector<std::pair<std::u16string, std::u16string>> m_attributes;
  std::weak_ptr<HiveTreeNode> m_parent;
  size_t m_index = 0;
  std::vector<std::shared_ptr<HiveTreeNode>> m_children;
};
