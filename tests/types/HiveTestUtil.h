// Helpers shared by the hive tests: identities, small trees and images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repository/DT_HiveImage.h"
#include "repository/DT_HiveTree.h"

// An identity whose GUID bytes are all `fill` except the last, which is `last`.
inline HiveKey MakeKey(uint8_t last, uint32_t instance = 0, uint8_t fill = 0x11) {
  HiveKey key;
  for (auto& b : key.guid)
    b = fill;
  key.guid[15] = last;
  key.instance = instance;
  return key;
}

inline std::shared_ptr<HiveTreeNode> MakeNode(const std::u16string& type, uint8_t id, const std::u16string& name = u"") {
  auto node = HiveTreeNode::Create(type, MakeKey(id));
  if (!name.empty())
    node->SetAttribute(u"Name", name);
  return node;
}

// Builds an image from the given roots (each added with its descendants).
inline std::vector<uint8_t> BuildImage(const std::vector<std::shared_ptr<HiveTreeNode>>& roots,
                                       HiveBuildHooks* hooks = nullptr, uint32_t alignment = 0) {
  HiveImageBuilder builder;
  builder.SetAlignment(alignment);
  builder.SetStringMode(2);
  for (const auto& root : roots)
    builder.AddRoot(root, true);
  std::vector<uint8_t> image;
  builder.Build(image, hooks);
  return image;
}

inline uint32_t U32At(const std::vector<uint8_t>& image, size_t offset) {
  return HiveReadU32(image.data() + offset);
}

inline void PutU32(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
  image[offset + 2] = static_cast<uint8_t>(value >> 16);
  image[offset + 3] = static_cast<uint8_t>(value >> 24);
}
