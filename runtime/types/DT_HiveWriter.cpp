// HiveWriter: repository node trees into hive images.
#include "types/DT_HiveWriter.h"

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "types/DT_TypeInfoBlockFormat.h"
#include "types/DT_TypeLookup.h"

namespace {

// The length is passed on, so the copy does not end at a zero character inside the text.
std::u16string ToU16(const String& text) {
  return std::u16string(text.GetWChars(), static_cast<size_t>(text.Length()));
}

String FromU16(const std::u16string& text) {
  return String(text.c_str(), static_cast<int>(text.size()));
}

// A repository node as a source node.
class NodeIdSource : public HiveSourceNode {
public:
  // The attribute set is fetched once here, so the count and the indexed reads below work on the
  // same set object for the life of this source.
  explicit NodeIdSource(NodeId* node) : m_node(node), m_attributes(node->GetAttributes()) {}
  NodeId* GetNode() const { return m_node.Get(); }

  HiveKey GetKey() const override {
    HiveKey key;
    m_node->GetGuid().GetBytes(key.guid);
    key.instance = m_node->GetGuid().instance;
    return key;
  }
  std::u16string GetType() const override { return ToU16(m_node->GetType()); }
  std::u16string GetText() const override { return ToU16(m_node->GetText()); }
  uint32_t GetAttributeCount() const override { return m_attributes ? uint32_t(m_attributes->GetCount()) : 0; }
  // The index must be below GetAttributeCount, which is 0 when the node has no set; m_attributes
  // is not tested here. An empty slot gives empty text, so the other indices keep their places.
  std::u16string GetAttributeName(uint32_t index) const override {
    Attribute* a = m_attributes->GetAt(int32_t(index));
    return a ? ToU16(a->GetName()) : std::u16string();
  }
  std::u16string GetAttributeText(uint32_t index) const override {
    Attribute* a = m_attributes->GetAt(int32_t(index));
    return a ? ToU16(a->GetValueString()) : std::u16string();
  }
  std::shared_ptr<HiveSourceNode> GetParent() const override { return Wrap(m_node->GetParent()); }
  std::shared_ptr<HiveSourceNode> GetFirstChild() const override { return Wrap(m_node->GetFirstChild()); }
  std::shared_ptr<HiveSourceNode> GetNextSibling() const override { return Wrap(m_node->GetNextSibling()); }
  std::shared_ptr<HiveSourceNode> GetPrevSibling() const override { return Wrap(m_node->GetPrevSibling()); }

private:
  // Each step through the tree makes a new source object, so the same node reached twice has two
  // addresses; compare sources by GetKey, not by pointer. Null ends a walk.
  static std::shared_ptr<HiveSourceNode> Wrap(const Ref<NodeId>& node) {
    return node ? std::make_shared<NodeIdSource>(node.Get()) : nullptr;
  }
  Ref<NodeId> m_node;
  Ref<AttributeSet> m_attributes;
};

// Collects what compile hooks write.
class VectorStream : public OutputStream {
public:
  explicit VectorStream(std::vector<uint8_t>& out) : m_out(out) { SetOutputMode(StreamNativeOrder); }
  // Appends to the caller's vector, which must outlive the stream. A count of zero or less adds
  // nothing.
  int Write(const void* data, int bytes) override {
    if (bytes <= 0)
      return 0;
    auto* p = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + bytes);
    return bytes;
  }

private:
  std::vector<uint8_t>& m_out;
};

}  // namespace

std::shared_ptr<HiveSourceNode> MakeNodeIdSource(NodeId* node) {
  return node ? std::make_shared<NodeIdSource>(node) : nullptr;
}

// Runs the compile hooks of each node's type and announces the results.
class HiveWriterHooks : public HiveBuildHooks {
public:
  explicit HiveWriterHooks(HiveWriter& writer) : m_writer(writer) {}

  // The cast relies on every source in the builder being a NodeIdSource: AddRoot wraps the roots,
  // and Wrap makes their relatives. A type with an interface goes through its hooks; only a
  // "typeinfo" node without one reaches the writer's TypeInfoHook.
  bool Compile(const HiveSourceNode& source, std::vector<uint8_t>& out, std::u16string& error) override {
    NodeId* node = static_cast<const NodeIdSource&>(source).GetNode();
    String type = node->GetType();
    Ref<InterfaceTI> ti = FindInterfaceTI(nullptr, type);
    if (ti) {
      // RunCompHooks returns nothing, so failure shows only in Status. An error left from earlier
      // work would otherwise be blamed on this node.
      Status::ClearError();
      VectorStream stream(out);
      ti->RunCompHooks(node, &stream);
      if (!Status::IsOK()) {
        error = ToU16(Status::GetErrorText());
        // The text is copied first, then the error is cleared, so one failed node does not leave
        // Status set for the code that follows.
        Status::ClearError();
        return false;
      }
      return true;
    }
    if (type.EqualsNoCase(u"typeinfo"))
      m_writer.TypeInfoHook(node, out);
    // A node with nothing to compile is no error: it succeeds with out unchanged.
    return true;
  }

  void OnBuildInfo(const HiveSourceNode& source, uint32_t length) override {
    NodeId* node = static_cast<const NodeIdSource&>(source).GetNode();
    String message;
    // For a node named "Main" with 120 bytes the text is "Main compiled, 120 bytes."; without a
    // Name it starts at the space.
    message.Format(u"%s compiled, %d bytes.", node->GetAttribute(u"Name", String()).GetWChars(), int(length));
    Fire(u"HiveBuildInfo", message, node);
  }

  void OnBuildError(const HiveSourceNode& source, const std::u16string& error) override {
    Fire(u"HiveBuildError", FromU16(error), static_cast<const NodeIdSource&>(source).GetNode());
  }

private:
  void Fire(const char16_t* name, const String& message, NodeId* node) {
    Var args;
    args[u"Msg"].SetStringW(message);
    args[u"NodeId"].SetStringW(node->GetGuid().ToString());
    m_writer.FireEvent(String(name), args, 0, false);
  }
  HiveWriter& m_writer;
};

HiveWriter::HiveWriter() = default;
HiveWriter::~HiveWriter() = default;

bool HiveWriter::AddRoot(NodeId* node, bool recurse) {
  std::string error;
  if (!node || !m_builder.AddRoot(MakeNodeIdSource(node), recurse, &error))
    DT_FAIL(false, DT_ERR_INVALID_ARG);
  return true;
}

// The whole image is built in memory first, so a failure in the builder leaves the stream
// untouched. Without data the builder gets no hooks, so no node is compiled and no event is fired.
bool HiveWriter::Build(OutputStream& out, bool withData) {
  std::vector<uint8_t> image;
  HiveWriterHooks hooks(*this);
  std::string error;
  if (!m_builder.Build(image, withData ? &hooks : nullptr, &error))
    DT_FAIL(false, DT_ERR_INVALID_ARG);
  size_t done = 0;
  while (done < image.size()) {
    // Pieces of at most 1 MiB keep the size within an int: 2,500,000 bytes go out as 1,048,576,
    // 1,048,576 and 402,848.
    int piece = static_cast<int>(std::min<size_t>(image.size() - done, 1 << 20));
    int written = out.Write(image.data() + done, piece);
    if (written <= 0)
      DT_FAIL(false, DT_ERR_FILE_WRITE, {u"err", u"short write"}, {u"file", u"(hive)"});
    // The stream may take less than it was offered; the next piece starts where it stopped.
    done += static_cast<size_t>(written);
  }
  return true;
}

bool HiveWriter::TypeInfoHook(NodeId*, std::vector<uint8_t>&) {
  return false;
}

bool TypeLibHiveWriter::TypeInfoHook(NodeId* node, std::vector<uint8_t>& data) {
  std::shared_ptr<HiveSourceNode> library = MakeNodeIdSource(node);
  return library && WriteTypeInfoBlock(*library, data);
}
