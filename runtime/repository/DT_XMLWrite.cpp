// Writing a node tree as XML text in the application document layout.
//
// Layout: the declaration line <?xml version="1.0"?> (no encoding: the bytes
// are UTF-8, or UTF-16 little-endian without a byte order mark when the stream
// is in UTF-16 mode), CR LF line ends, four spaces of indentation per level
// (none when the indent is -1), attributes with an empty value left out, an
// element without children and text written as an empty-element tag, and an
// element with text but no children on one line. Names are written as stored
// (local names; prefixes and namespace declarations are never written).
// White space that ends a text (a script's last line end, say) comes back:
// inside a CDATA section as it stands, in escaped text its last character
// as a character reference, since the reader trims white space that ends
// an element's text unless it was written so. Comments and processing
// instructions the document kept as read stand on lines of their own where
// they stood: before an element, at the end of its content (an element
// holding one is not written as an empty-element tag), after the root.
//
// The text is gathered in memory and handed to the stream in large pieces.
#include <cerrno>
#include <cstring>
#include <string>

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_Document.h"
#include "platform/kernel/ReplaceFile.h"
#include "system/DT_Path.h"

namespace {

using Text = std::u16string;

const char16_t kLineEnd[] = u"\r\n";

// What a reader would change is written as a character reference: a
// carriage return anywhere (line ends are read as line feeds), and in
// attribute values tabs and line feeds too (they are read as blanks).
enum class Escape { Plain, Text, Attribute };

void AppendEscaped(Text& out, const char16_t* s, int n, Escape how = Escape::Plain) {
  for (int i = 0; i < n; ++i) {
    switch (char16_t c = s[i]) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\r': out += how == Escape::Plain ? u"\r" : u"&#13;"; break;
      case u'\t': out += how == Escape::Attribute ? u"&#9;" : u"\t"; break;
      case u'\n': out += how == Escape::Attribute ? u"&#10;" : u"\n"; break;
      default: out += c;
    }
  }
}

// The text, escaped, with a final white space character as a character
// reference.
void AppendEscapedText(Text& out, const String& text) {
  const char16_t* t = text.GetWChars();
  int n = text.Length();
  char16_t last = n > 0 ? t[n - 1] : 0;
  if (last != u' ' && last != u'\t' && last != u'\n' && last != u'\r') {
    AppendEscaped(out, t, n, Escape::Text);
    return;
  }
  AppendEscaped(out, t, n - 1, Escape::Text);
  out += u"&#";
  out += last == u' ' ? u"32" : last == u'\t' ? u"9" : last == u'\n' ? u"10" : u"13";
  out += u';';
}

bool HasNonSpace(const String& text) {
  const char16_t* t = text.GetWChars();
  for (int i = 0, n = text.Length(); i < n; ++i)
    if (!(t[i] == u' ' || (t[i] >= u'\t' && t[i] <= u'\r'))) return true;
  return false;
}

void Append(Text& out, const String& s) { out.append(s.GetWChars(), size_t(s.Length())); }

// Sends UTF-16 text to the stream: as UTF-16 little-endian units in UTF-16
// mode, else as UTF-8. Flushes in pieces to bound the temporary buffer.
void Flush(OutputStream& out, Text& text) {
  if (text.empty()) return;
  if (out.OutputIsUtf16()) {
    out.Write(text.data(), int(text.size() * sizeof(char16_t)));
  } else {
    StringA utf8 = String(text.data(), int(text.size())).ToUtf8();
    out.Write(utf8.GetChars(), utf8.Length());
  }
  text.clear();
}

// CDATA text as one or more sections that read back as written: a carriage
// return stands between two sections as a character reference (inside a
// section it would be read as a line feed), and "]]>" is split across two
// sections.
void AppendCdata(Text& out, const String& text) {
  const char16_t* t = text.GetWChars();
  out += u"<![CDATA[";
  for (int i = 0, n = text.Length(); i < n; ++i) {
    if (t[i] == u'\r') {
      out += u"]]>&#13;<![CDATA[";
    } else if (t[i] == u']' && i + 2 < n && t[i + 1] == u']' && t[i + 2] == u'>') {
      out += u"]]]]><![CDATA[>";
      i += 2;
    } else {
      out += t[i];
    }
  }
  out += u"]]>";
}

// Comments and processing instructions kept as read, one per line at the
// indentation given; their own line ends are written as the writer's.
void AppendMarkup(Text& out, const std::vector<String>& markup, size_t indentWidth) {
  for (const String& item : markup) {
    out.append(indentWidth, u' ');
    const char16_t* t = item.GetWChars();
    for (int i = 0, n = item.Length(); i < n; ++i) {
      if (t[i] == u'\n')
        out += kLineEnd;
      else
        out += t[i];
    }
    out += kLineEnd;
  }
}

const Document::KeptMarkup* KeptMarkupOf(const Node& node) {
  const Document* document = node.GetDocument();
  return document ? document->KeptMarkupOf(&node) : nullptr;
}

void WriteNode(const Node& node, Text& out, int32_t indent, bool skipEmpty, OutputStream& stream) {
  size_t indentWidth = indent < 0 ? 0 : size_t(indent);
  const Document::KeptMarkup* kept = KeptMarkupOf(node);
  if (kept) AppendMarkup(out, kept->before, indentWidth);
  const bool markupAtEnd = kept && !kept->atEnd.empty();
  out.append(indentWidth, u' ');
  out += u'<';
  Append(out, node.GetName());
  for (size_t i = 0, n = size_t(node.GetCount()); i < n; ++i) {
    String value = node.ValueStringAt(i);
    if (skipEmpty && value.IsEmpty()) continue;
    out += u' ';
    Append(out, node.NameAt(i));
    out += u"=\"";
    AppendEscaped(out, value.GetWChars(), value.Length(), Escape::Attribute);
    out += u'"';
  }
  const String& text = node.GetText();
  if (!node.FirstChild() && text.IsEmpty() && !markupAtEnd) {
    out += u"/>";
    out += kLineEnd;
    return;
  }
  out += u'>';
  if (HasNonSpace(text)) {
    if (node.IsCDATA()) {
      AppendCdata(out, text);
    } else {
      AppendEscapedText(out, text);
    }
  }
  if (node.FirstChild() || markupAtEnd) {
    out += kLineEnd;
    for (const Node* c = node.FirstChild(); c; c = c->NextSibling())
      WriteNode(*c, out, indent < 0 ? -1 : indent + 4, skipEmpty, stream);
    if (markupAtEnd) AppendMarkup(out, kept->atEnd, indent < 0 ? 0 : indentWidth + 4);
    if (out.size() > (1u << 20)) Flush(stream, out);
    out.append(indentWidth, u' ');
  }
  out += u"</";
  Append(out, node.GetName());
  out += u'>';
  out += kLineEnd;
}

const char16_t kDeclaration[] = u"<?xml version=\"1.0\"?>\r\n";

// The first character of the text that an XML file cannot carry, even as a
// character reference (control characters other than tab, line feed and
// carriage return; U+FFFE, U+FFFF; a surrogate without its partner), or -1.
int32_t UnwritableChar(const String& text) {
  const char16_t* t = text.GetWChars();
  for (int i = 0, n = text.Length(); i < n; ++i) {
    char16_t c = t[i];
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return c;
    if (c == 0xFFFE || c == 0xFFFF) return c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return c;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return c;
  }
  return -1;
}

// Refuses a tree that would be written as a file the parser cannot read back
// as it is: a character XML cannot carry.
bool CheckWritable(const Node& node) {
  auto refuse = [&](const String& where, int32_t c) {
    String code;
    code.Format(u"%04X", c);
    DT_SET_ERROR(DT_ERR_XML_UNWRITABLE, {u"node", node.GetName()}, {u"where", where}, {u"char", code});
    return false;
  };
  int32_t c = UnwritableChar(node.GetName());
  if (c >= 0) return refuse(u"its name", c);
  for (size_t i = 0, n = size_t(node.GetCount()); i < n; ++i) {
    if ((c = UnwritableChar(node.NameAt(i))) >= 0 || (c = UnwritableChar(node.ValueStringAt(i))) >= 0)
      return refuse(String(u"attribute ") + node.NameAt(i), c);
  }
  if ((c = UnwritableChar(node.GetText())) >= 0) return refuse(u"its text", c);
  for (const Node* child = node.FirstChild(); child; child = child->NextSibling())
    if (!CheckWritable(*child)) return false;
  return true;
}

}  // namespace

String XmlEscape(const String& text) {
  Text out;
  AppendEscaped(out, text.GetWChars(), text.Length());
  return String(out.data(), int(out.size()));
}

void Node::WriteXml(OutputStream& out, int32_t indent, bool skipEmptyAttributes) const {
  Text text;
  WriteNode(*this, text, indent, skipEmptyAttributes, out);
  Flush(out, text);
}

void WriteXmlDeclaration(OutputStream& out) {
  Text text(kDeclaration);
  Flush(out, text);
}

namespace {
class TextOutput final : public OutputStream {
public:
  TextOutput() { SetOutputMode(StreamNativeOrder | StreamTextUtf16); }
  int Write(const void* data, int bytes) override {
    m_text.append(static_cast<const char16_t*>(data), size_t(bytes) / 2);
    return bytes;
  }
  Text m_text;
};
}  // namespace

void WriteXmlAfterRoot(OutputStream& out, const Document& document) {
  if (document.KeptAfterRoot().empty()) return;
  Text text;
  AppendMarkup(text, document.KeptAfterRoot(), 0);
  Flush(out, text);
}

String Document::GetXmlText() const {
  if (!m_root) return String();
  TextOutput out;
  m_root->WriteXml(out, 0, true);
  WriteXmlAfterRoot(out, *this);
  return String(out.m_text.data(), int(out.m_text.size()));
}

void Document::Write(OutputStream& out, bool format) const {
  WriteXmlDeclaration(out);
  // A document without a root is written as its declaration line alone.
  if (m_root) {
    m_root->WriteXml(out, format ? 0 : -1, true);
    WriteXmlAfterRoot(out, *this);
  }
}

namespace {

// An output stream into a file being replaced. The replacement remembers the
// first write failure (errno), so the caller reports it once at the end.
class ReplacingOutputStream final : public OutputStream {
public:
  explicit ReplacingOutputStream(plat::ReplacingFile& file) : m_file(file) {
    SetOutputMode(StreamNativeOrder | StreamText8Bit);
  }
  int Write(const void* data, int bytes) override {
    if (bytes <= 0) return 0;
    return m_file.Write(data, size_t(bytes)) == 0 ? bytes : 0;
  }

private:
  plat::ReplacingFile& m_file;
};

void RecordFileError(const char16_t* id, int err, const String& path) {
  String text(strerror(err));
  Status::SetErrorAt(id, FormatErrorMessage(id, {{u"err", text}, {u"file", path}}), 1, err, __FILE__, __LINE__);
}

}  // namespace

bool Document::Save(const String& path, bool format) {
  Status::ClearError();
  // A document that cannot come back as it is is refused before any file is touched.
  if (m_root && !CheckWritable(*m_root)) return false;
  // The old file stays whole until the new one is complete on disk.
  std::string native;
  if (!ToNativePath(path, &native))
    return false;
  plat::ReplacingFile file;
  if (int err = file.Open(native.c_str())) {
    RecordFileError(u"DT_ERR_FILE_OPEN", err, path);
    return false;
  }
  ReplacingOutputStream out(file);
  Write(out, format);
  if (int err = file.Commit()) {
    RecordFileError(u"DT_ERR_FILE_WRITE", err, path);
    return false;
  }
  m_path = path;
  return true;
}
