// The debug panels' texts and rows.
#include "studio/run/AP_DebugPanels.h"

#include "core/DT_OutStreams.h"
#include "types/DT_Macro.h"
#include "values/DT_DateTime.h"

#include <charconv>
#include <string>

namespace {

// Bits of field 0 of a property entry. Without kIsObject the row is a plain value and field 3, the
// object id, is not read; without kHasProperties an object row gets no rows from Fill and so
// causes no request.
constexpr uint32_t kIsObject = 0x40;
constexpr uint32_t kHasProperties = 0x100;

// A number with the fewest digits that read back as the same double.
String TextOf(const Var* value) {
  if (value && value->GetType() == VarTypeDouble) {
    char text[32];
    auto done = std::to_chars(text, text + sizeof text, value->GetDouble());
    // to_chars writes no terminating zero, so the text is bounded by done.ptr. The shortest form
    // of a double needs at most 24 characters, so the 32 are enough.
    return String::FromUtf8(std::string(text, done.ptr).c_str());
  }
  return value ? CutDebugText(value->GetStringW()) : String();
}

String TypeName(const Var& value) {
  switch (value.GetType()) {
    case VarTypeUninit:
      return u"Void";
    case VarTypeNull:
      return u"Null";
    case VarTypeStringA:
    case VarTypeStringW:
      return u"String";
    case VarTypeInt32:
      return u"Int";
    case VarTypeDouble:
      return u"Double";
    case VarTypeBool:
      return u"Boolean";
  }
  return u"<Unknown>";
}

// One step of the path Fill is on: the id of the object whose list is being walked, and the name
// of the row in that list being entered. The name therefore belongs to the next object down, not
// to id.
struct Ancestor {
  uint32_t id;
  String name;
};

struct RowBuilder {
  const PropertyCache& cache;
  const ExpandedObjects& expanded;
  std::vector<VariableRow>& rows;
  int64_t* request;
  std::vector<Ancestor> stack;

  bool IsExpanded(uint32_t id) const {
    auto found = expanded.find(id);
    return found != expanded.end() && found->second;
  }

  // Adds the rows of one object depth first, so a parent's row comes before its children.
  // Collapsed objects are walked too, if cached; their state only ends up in the row. The
  // recursion ends because an object already on the stack is not entered again.
  void Fill(uint32_t id, int32_t parent) {
    auto found = cache.find(ObjectKey(id));
    if (found == cache.end()) {
      // A collapsed object that is not cached still gets the "Loading..." row, so there is
      // something below it to expand, but it is not requested until it is expanded.
      if (IsExpanded(id)) {
        DebugStream().PrintLineF(u"Demand loading: %s", ObjectKey(id).GetWChars());
        *request = id;
      }
      VariableRow loading;
      loading.name = u"Loading...";
      loading.parent = parent;
      rows.push_back(loading);
      return;
    }
    Ref<VarArray> list = found->second.AsArray();
    for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
      const Var& entry = list->GetValue(i);
      const Var* flagsValue = DebugItem(entry, 0);
      uint32_t flags = flagsValue ? flagsValue->GetUInt32() : 0;
      VariableRow row;
      row.name = TextOf(DebugItem(entry, 1));
      row.value = TextOf(DebugItem(entry, 2));
      row.parent = parent;
      // The index is kept instead of a reference, because the rows added by Fill can move the
      // vector's storage.
      int32_t at = int32_t(rows.size());
      if (!(flags & kIsObject)) {
        const Var* value = DebugItem(entry, 2);
        row.type = value ? TypeName(*value) : String(u"Void");
        rows.push_back(row);
        continue;
      }
      const Var* idValue = DebugItem(entry, 3);
      uint32_t child = idValue ? idValue->GetUInt32() : 0;
      row.type = u"Object";
      row.isObject = true;
      row.objectId = child;
      rows.push_back(row);
      // Pushed before the search so that an object holding itself is found as well. Every path
      // from here must reach the pop below.
      stack.push_back({id, row.name});
      int64_t seen = -1;
      for (int64_t k = int64_t(stack.size()) - 1; k >= 0; --k)
        if (stack[size_t(k)].id == child) {
          seen = k;
          break;
        }
      // Example: root 1 has a = object 2, which has b = object 3, which has c = object 2. The
      // stack is {1,a}, {2,b}, {3,c}; the search for 2 stops at index 1, and entry 0 supplies the
      // name: "(see a)".
      if (seen >= 0) {
        // Already shown above: name where, instead of going round again.
        // The entry below the found one named the object where it was shown.
        const Ancestor& shown = stack[size_t(seen > 0 ? seen - 1 : seen)];
        VariableRow see;
        see.name.Format(u"(see %s)", shown.name.GetWChars());
        see.parent = at;
        rows.push_back(see);
      } else if (flags & kHasProperties) {
        Fill(child, at);
        rows[size_t(at)].expanded = IsExpanded(child);
      }
      stack.pop_back();
    }
  }
};

}  // namespace

const Var* DebugItem(const Var& list, int32_t index) {
  Ref<VarArray> array = list.AsArray();
  // Points at the array's own element, so use the result before the list is changed. Null covers a
  // value that is no array, a negative index and one past the end.
  return array && index >= 0 && index < array->GetValueCount() ? &array->GetValue(index) : nullptr;
}

String CutDebugText(const String& text) { return text.Length() > kMaxDebugText ? text.Left(kMaxDebugText) : text; }

String ObjectKey(uint32_t id) {
  String key;
  // Id 255 gives "000000ff". The cache is searched by this exact text, so it has to match the
  // names the application sends its lists under.
  key.Format(u"%08x", id);
  return key;
}

void BuildVariableRows(const PropertyCache& cache, const ExpandedObjects& expanded, uint32_t root,
                       std::vector<VariableRow>& rows, int64_t* request) {
  rows.clear();
  *request = -1;
  RowBuilder builder{cache, expanded, rows, request, {}};
  builder.Fill(root, -1);
}

String CallStackRowText(const Var& frame) {
  String function = TextOf(DebugItem(frame, FrameField::Function));
  return TextOf(DebugItem(frame, FrameField::Path)) + u"." + (function.IsEmpty() ? String(u"<initialize>") : function);
}

String ErrorCaption(const Var& error, const String& scriptLabel) {
  String label = scriptLabel.IsEmpty() ? String(u"(unknown)") : scriptLabel;
  // The caption counts lines from 1: a stored Line of 41 is shown as 42.
  int32_t line = error.GetElementInt32(u"Line", 0) + 1;
  int32_t number = error.GetElementInt32(u"Num", 0);
  String description = CutDebugText(error.GetElementStringW(u"Desc", u""));
  String caption;
  if (number != 0)
    caption.Format(u"%s(%d) : error %d: %s", label.GetWChars(), line, number, description.GetWChars());
  else
    caption.Format(u"%s(%d) : %s", label.GetWChars(), line, description.GetWChars());
  return caption;
}

String ErrorReport(const Var& error, const std::vector<ReportNode>& scriptChain, const ReportNode& application,
                   const DateTime& when) {
  const char16_t kStars[] = u"**************************************************************\r\n";
  DateMacroResolver dates(when);
  String date = dates.Expand(u"{ShortMonth} {DayNum}, {YearNum} {Hour24=%02d}:{Minute=%02d}:{Second=%02d}");
  String text = kStars;
  String line;
  line.Format(u"*** Morvane Application Error Dump - %s ***\r\n", date.GetWChars());
  text += line;
  text += kStars;
  text += u"\r\nApplication Context\r\n-------------------\r\n";
  if (!scriptChain.empty()) {
    for (size_t i = 0; i < scriptChain.size(); ++i) {
      String indent;
      // Three spaces for each level: the third node of the chain is indented by six.
      for (size_t k = 0; k < i * 3; ++k)
        indent += u" ";
      const ReportNode& node = scriptChain[i];
      if (i + 1 < scriptChain.size())
        line.Format(u"%s (%s)\r\n", node.label.GetWChars(), node.guid.GetWChars());
      else
        line.Format(u"%s (%s), Line %d\r\n", node.label.GetWChars(), node.guid.GetWChars(),
                    error.GetElementInt32(u"Line", 0));
      text += indent + line;
    }
    text += u"\r\n";
  } else {
    line.Format(u"%s (%s)\r\n\r\n", application.label.GetWChars(), application.guid.GetWChars());
    text += line;
  }
  line.Format(u"Error\r\n-----\r\n%s (%d)\r\n\r\n", CutDebugText(error.GetElementStringW(u"Desc", u"")).GetWChars(),
              error.GetElementInt32(u"Num", 0));
  return text + line;
}
