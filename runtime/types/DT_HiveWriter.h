// HiveWriter: builds a hive image from repository node trees. Roots are laid
// out as they are added; Build writes the sections in order and, with data,
// runs each node's compile hooks (its type's "~comp" natives) to produce the
// data blocks. A failing hook costs only that node its data block and is
// announced as "HiveBuildError"; each data block written is announced as
// "HiveBuildInfo". Both events carry "Msg" and "NodeId" (the node's identity
// in text form).
#pragma once

#include <memory>

#include "repository/DT_Dispatch.h"
#include "repository/DT_HiveImage.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Event.h"

class OutputStream;

// A repository node seen as a source node of the hive builder and of the
// type-information layer.
std::shared_ptr<HiveSourceNode> MakeNodeIdSource(NodeId* node);

class HiveWriter : public DispatchObject, public EventSource {
  DT_OBJECT(HiveWriter, DispatchObject)

public:
  HiveWriter();
  ~HiveWriter() override;

  // 0 (none) or 4; set before the first root.
  void SetAlignment(uint32_t alignment) { m_builder.SetAlignment(alignment); }
  // 0 or 2: UTF-16 items; 1: 8-bit items.
  void SetStringMode(uint32_t mode) { m_builder.SetStringMode(mode); }

  // Lays the node (and with recurse its descendants) out; false with
  // DT_ERR_INVALID_ARG when an identity of the tree is already laid out.
  bool AddRoot(NodeId* node, bool recurse);
  // Writes the image into the stream; false with DT_ERR_FILE_WRITE when the
  // stream does not take it all.
  bool Build(OutputStream& out, bool withData);

  // Called for a "TypeInfo" node whose type has no type information: a
  // derived writer may write the node's compiled library into data and
  // answer true (such a node must be added without its descendants).
  virtual bool TypeInfoHook(NodeId* node, std::vector<uint8_t>& data);

private:
  friend class HiveWriterHooks;
  HiveImageBuilder m_builder;
};

// A writer that compiles a type library ("TypeInfo" node) into its block.
class TypeLibHiveWriter : public HiveWriter {
  DT_OBJECT(TypeLibHiveWriter, HiveWriter)

public:
  bool TypeInfoHook(NodeId* node, std::vector<uint8_t>& data) override;
};
