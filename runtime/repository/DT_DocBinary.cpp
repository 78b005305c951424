// The binary form of nodes and documents on typed streams.
//
// Node form: name (string form), attribute count and attributes (each a name
// in string form and a value in the binary value form), text (string form),
// child count, then each child's node form. Document form: 1 and the root's
// node form, or 0 when there is no root. Integers go through the stream's
// 32-bit writer (network order unless the stream says native).
//
// The reader trusts nothing: every count and length is checked against the
// limits below and against what the stream still delivers, nesting is bounded,
// and a failed read leaves the status set and the node without children read
// so far. Strings are read in pieces, so a length prefix larger than the
// stream never leads to a large allocation.
#include <bit>
#include <cstring>

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_Document.h"

namespace {

constexpr int32_t kMaxChildren = 1 << 24;
constexpr int32_t kMaxTextBytes = 0x7FFFFFFE;

void Corrupt(const char16_t* what) {
  if (Status::IsOK()) Status::SetError(u"DT_ERR_INVALID_ARG", what, 1);
}

}  // namespace

// Reads and writes the binary form with bounds on every length and depth.
struct DocBinaryReader {
  // Reads exactly count bytes; false when the stream ends first.
  static bool ReadExact(InputStream& in, void* data, size_t count) {
    auto* p = static_cast<uint8_t*>(data);
    while (count > 0) {
      int got = in.Read(p, int(count));
      if (got <= 0) return false;
      p += got;
      count -= size_t(got);
    }
    return true;
  }

  // A 32-bit integer in the stream's byte order; false when the stream ends.
  static bool ReadInt32(InputStream& in, int32_t& value) {
    uint8_t b[4];
    if (!ReadExact(in, b, 4)) return false;
    uint32_t v;
    if (in.InputIsNative())
      std::memcpy(&v, b, 4);
    else
      v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    value = int32_t(v);
    return true;
  }

  static bool ReadCount(InputStream& in, int32_t& count, int32_t limit, const char16_t* what) {
    if (!ReadInt32(in, count)) {
      Corrupt(u"Binary document ends early");
      return false;
    }
    if (count < 0 || count > limit) {
      Corrupt(what);
      return false;
    }
    return true;
  }

  static bool ReadString(InputStream& in, String& out) {
    int32_t bytes = 0;
    if (!ReadCount(in, bytes, kMaxTextBytes, u"Binary document holds a bad text length")) return false;
    if (bytes % 2 != 0) {
      Corrupt(u"Binary document holds a bad text length");
      return false;
    }
    out.Empty();
    char16_t chunk[4096];
    int32_t left = bytes / 2;
    while (left > 0) {
      int32_t n = left < 4096 ? left : 4096;
      if (!ReadExact(in, chunk, size_t(n) * 2)) {
        Corrupt(u"Binary document ends early");
        return false;
      }
      if constexpr (std::endian::native != std::endian::little)
        for (int32_t i = 0; i < n; ++i) chunk[i] = char16_t((chunk[i] >> 8) | (chunk[i] << 8));
      out.Append(chunk, n);
      left -= n;
    }
    return true;
  }

  static void WriteString(OutputStream& out, const String& s) { (void)s.Write(out); }
};

// --- Attributes --------------------------------------------------------------

void Attribute_XML::SerializeOut(OutputStream& out) const {
  DocBinaryReader::WriteString(out, m_name);
  (void)m_value.Serialize(out);
}

void Attribute_XML::SerializeIn(InputStream& in) { (void)Read(in); }

bool Attribute_XML::Read(InputStream& in) {
  if (!DocBinaryReader::ReadString(in, m_name)) return false;
  if (!m_value.Deserialize(in)) {
    Corrupt(u"Binary document holds a bad attribute value");
    return false;
  }
  return true;
}

void AttributeSet_XML::SerializeOut(OutputStream& out) const {
  out.WriteInt32(int32_t(Count()));
  for (size_t i = 0, n = Count(); i < n; ++i) CopyAt(i).SerializeOut(out);
}

bool AttributeSet_XML::SerializeIn(InputStream& in) {
  RemoveAll();
  m_flag = false;
  int32_t count = 0;
  if (!DocBinaryReader::ReadCount(in, count, MaxSerializedAttributes, u"Binary document holds a bad attribute count"))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!Append().Read(in)) {
      DropLast();  // the half-read attribute goes; those read whole stay
      return false;
    }
  }
  return true;
}

// --- Nodes ---------------------------------------------------------------------

void Node::SerializeOut(OutputStream& out) const {
  DocBinaryReader::WriteString(out, m_name);
  AttributeSet_XML::SerializeOut(out);
  DocBinaryReader::WriteString(out, m_text);
  int32_t count = 0;
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) ++count;
  out.WriteInt32(count);
  for (Node* c = m_firstChild.Get(); c; c = c->m_nextSibling.Get()) c->SerializeOut(out);
}

bool Node::SerializeIn(InputStream& in) { return ReadBody(in, 0); }

bool Node::ReadBody(InputStream& in, int32_t depth) {
  if (depth >= MaxDocumentDepth) {
    Corrupt(u"Binary document is nested too deeply");
    return false;
  }
  String name, text;
  if (!DocBinaryReader::ReadString(in, name)) return false;
  m_name = name;
  if (!AttributeSet_XML::SerializeIn(in)) return false;
  if (!DocBinaryReader::ReadString(in, text)) return false;
  m_text = text;
  RemoveAllChildren();
  int32_t count = 0;
  if (!DocBinaryReader::ReadCount(in, count, kMaxChildren, u"Binary document holds a bad child count")) return false;
  for (int32_t i = 0; i < count; ++i) {
    Ref<Node> child = Create();
    child->m_document = m_document;
    if (!child->ReadBody(in, depth + 1)) return false;
    (void)InsertChild(child.Get(), nullptr, true);
  }
  return true;
}

// --- Documents -------------------------------------------------------------------

void Document::SerializeOut(OutputStream& out) const {
  if (!m_root) {
    out.WriteInt32(0);
    return;
  }
  out.WriteInt32(1);
  m_root->SerializeOut(out);
}

bool Document::SerializeIn(InputStream& in) {
  int32_t present = 0;
  if (!DocBinaryReader::ReadInt32(in, present)) {
    Corrupt(u"Binary document ends early");
    return false;
  }
  if (present != 1) {
    SetRoot(nullptr);
    return true;
  }
  Ref<Node> root = Node::Create();
  root->m_document = this;
  if (!root->SerializeIn(in)) {
    root->SetDocument(nullptr);
    return false;
  }
  SetRoot(root.Get());
  return true;
}
