// HiveHeader: one hive image attached for reading, wherever it lives (the
// runtime's built-in hive, a block of memory handed to start-up, or a file),
// with the image's two indexed searches. The image is checked in full before
// it is accepted (see DT_HiveImage.h), except the built-in one, which the
// build checked (see HiveTrust); it is never copied (a file is read
// once into memory the header owns) and never written.
#pragma once

#include <vector>

#include "repository/DT_Dispatch.h"
#include "repository/DT_HiveImage.h"
#include "repository/DT_NodeGuid.h"

class HiveHeader : public DispatchObject {
  DT_OBJECT(HiveHeader, DispatchObject)

public:
  enum Mode : int32_t { ModeNone = 0, ModeMemory = 1, ModeFile = 2 };

  HiveHeader();
  ~HiveHeader() override;

  // Accepts an image in memory that outlives the header. An image with the
  // wrong magic, version or string mode is refused without an error; a hive
  // that breaks its layout is refused with DT_ERR_HIVE_CORRUPT.
  bool Attach(const void* image, size_t size);
  // The hive built into the runtime from its resources.
  bool LoadBuiltin();
  // Reads a hive file; false with the file error or DT_ERR_HIVE_CORRUPT.
  bool LoadFile(const String& path);

  int32_t GetMode() const { return m_mode; }
  const String& GetPath() const { return m_path; }
  const HiveImage& GetImage() const { return m_image; }

  // The record of the identity, or none.
  uint32_t FindById(const NodeGuid& id) const;
  // The first record of the name (case ignored) of the type (when given)
  // that is the scope node or lies below it (null scope: anywhere).
  uint32_t FindByName(const String& name, const NodeGuid* scope, const String& type) const;

private:
  bool Accept(const uint8_t* image, size_t size, const String& where);

  String m_path;
  int32_t m_mode = ModeNone;
  HiveImage m_image;
  std::vector<uint8_t> m_file;
};

// The built-in hive's image and size.
const uint8_t* GetBuiltinHiveData(size_t* size);

// BuiltIn for bytes that lie wholly inside the built-in hive (the hive and the
// type-information block in it, both checked when the build made them); Check
// for any others, a copy of the built-in bytes included.
HiveTrust GetHiveTrust(const void* bytes, size_t size);

HiveKey HiveKeyFromGuid(const NodeGuid& id);
NodeGuid GuidFromHiveKey(const HiveKey& key);
