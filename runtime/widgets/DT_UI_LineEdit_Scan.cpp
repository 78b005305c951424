// The caret-context scan: walks back from the caret over the chain of names
// being typed ("app.forms.ma") and out of the argument lists it stands in
// ("foo.bar(1, x"), skipping comments, strings and nested calls. Names go
// to "Scope" while the caret's own chain is read and to "FuncScope" once the
// scan has left the call around the caret, each at the index of its dot
// counted from the caret. The text is read back in windows of at most 201
// bytes; every byte is looked at once.
#include "widgets/DT_UI_LineEdit_Win32.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWindow = 201;

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '[' ||
         c == ']';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsOperator(char c) {
  for (const char* o = "+-/*><&=%|~^!"; *o; ++o)
    if (*o == c)
      return true;
  return false;
}
bool IsSkippedStyle(int32_t style) { return style == 1 || style == 2 || style == 3 || style == 6; }

// The text before a position, read back window by window.
class BackReader {
public:
  explicit BackReader(CaretContextSource& source) : m_source(source) {}
  char At(int32_t pos) {
    if (pos < m_start || pos >= m_start + int32_t(m_text.size())) {
      m_start = pos + 1 > kWindow ? pos + 1 - kWindow : 0;
      m_text = m_source.Range(m_start, pos + 1);
    }
    const int32_t i = pos - m_start;
    return i >= 0 && i < int32_t(m_text.size()) ? m_text[size_t(i)] : '\0';
  }

private:
  CaretContextSource& m_source;
  std::string m_text;
  int32_t m_start = 0;
};

struct Triple {
  int32_t argIndex = 0;
  int32_t dotIndex = 0;
  bool expectName = true;
};

}  // namespace

bool ScanCaretContext(CaretContextSource& source, int32_t p, Var& out) {
  out.Clear();
  out.Coerce(VarTypeJSObj);
  const int32_t length = source.Length();
  if (p > length)
    p = length;
  if (p < 0)
    p = 0;
  BackReader text(source);
  out[u"Scope"].GetArray();
  out[u"FuncScope"].GetArray();
  out[u"ArgIndex"].SetInt32(0);
  out[u"Filter"].SetBool(p > 0 && IsNameByte(text.At(p - 1)));
  out[u"Pos"].SetInt32(p);
  bool named = false;
  std::vector<Triple> stack(1);
  Triple cur;
  bool afterName = false;
  int32_t pos = p - 1;
  while (pos >= 0) {
    const char c = text.At(pos);
    if (IsSkippedStyle(source.StyleAt(pos)) || IsBlank(c) || IsOperator(c)) {
      --pos;
      continue;
    }
    if (c == ';')
      break;
    if (c == ',') {
      ++cur.argIndex;
      cur.dotIndex = 0;
      cur.expectName = true;
      afterName = false;
      --pos;
      continue;
    }
    if (c == '.') {
      ++cur.dotIndex;
      cur.expectName = true;
      afterName = false;
      --pos;
      continue;
    }
    if (c == ')' && !afterName) {
      stack.push_back(cur);
      cur = Triple();
      --pos;
      continue;
    }
    if (c == '(') {
      if (stack.empty())
        break;
      const int32_t counted = cur.argIndex;
      cur = stack.back();
      stack.pop_back();
      if (stack.empty())
        out[u"ArgIndex"].SetInt32(counted);
      afterName = false;
      --pos;
      continue;
    }
    if (!IsNameByte(c) || !cur.expectName || afterName)
      break;
    // The name's bytes are gathered on the way back, so the text is read
    // backwards only.
    std::string name;
    for (char b; pos >= 0 && IsNameByte(b = text.At(pos)); --pos)
      name.push_back(b);
    if (cur.argIndex == 0 && stack.size() <= 1) {
      std::reverse(name.begin(), name.end());
      out[stack.empty() ? u"FuncScope" : u"Scope"][cur.dotIndex].SetStringW(String::FromUtf8(name.c_str(), int(name.size())));
      named = true;
    }
    cur.expectName = false;
    afterName = true;
  }
  return named;
}
