/*
 * Stateless helpers that turn unusable input into a null node, an empty text or the value
 * unchanged, so callers test the result.
 */
#include "studio/AP_Common.h"

#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"

int32_t RoundToMultiple(int32_t value, int32_t step) {
  if (step <= 0)
    return value;
  // With step 8, 12 gives (12 + 4) / 8 = 2, so 16, and -12 mirrors it to -16; 64 bits keep the
  // addition from overflowing.
  int64_t half = step / 2;
  int64_t v = value;
  int64_t q = v >= 0 ? (v + half) / step : -((-v + half) / step);
  return int32_t(q * step);
}

void SnapToGrid(int32_t& x, int32_t& y, int32_t gridX, int32_t gridY) {
  x = RoundToMultiple(x, gridX);
  y = RoundToMultiple(y, gridY);
}

Ref<NodeId> NodeIdFromGuidText(const String& text) {
  if (text.IsEmpty())
    return nullptr;
  NodeGuid id;
  id.Parse(text);
  if (id.IsNull())
    return nullptr;
  return Repository::FindById(id);
}

String GuidTextOf(NodeId* node) {
  if (!node || node->GetGuid().IsNull())
    return String();
  return node->GetGuid().ToString();
}

String MakeSafeIdentifier(const String& name) {
  String out = name;
  // Different names can meet: "a b" and "a-b" both become "a_b".
  for (const char16_t* u = u" `!.[]\"\\/-:*?<>|"; *u; ++u)
    out.ReplaceChar(*u, u'_');
  return out;
}

String MakeRelativePath(const String& path, const String& folder) {
  if (folder.IsEmpty())
    return path;
  String prefix = folder;
  // Without the closing slash, folder "/a/b" would also match "/a/bc/x".
  if (prefix.GetWChars()[prefix.Length() - 1] != u'/')
    prefix += u'/';
  if (path.Length() > prefix.Length() && path.Left(prefix.Length()) == prefix)
    return path.Mid(prefix.Length());
  return path;
}
