// Macro expansion.
#include "types/DT_Macro.h"

#include "core/DT_Status.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

MacroHooks& Hooks() {
  static MacroHooks hooks;
  return hooks;
}

bool StartsWithNoCase(const String& text, const char16_t* prefix) {
  int n = TextLength(prefix);
  return text.Length() >= n && CompareNoCase(text.GetWChars(), prefix, n) == 0;
}

// The conversion character of a printf-style format, or 0.
char16_t Conversion(const String& format) {
  const char16_t* p = format.GetWChars();
  while (*p && *p != u'%')
    ++p;
  if (!*p)
    return 0;
  ++p;
  while (*p && (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0'))
    ++p;
  while (*p && ((*p >= u'0' && *p <= u'9') || *p == u'.'))
    ++p;
  while (*p && (*p == u'h' || *p == u'l' || *p == u'L'))
    ++p;
  return *p;
}

// A text read the way atol reads it, wrapped to 32 bits.
int32_t TextToInt32(const String& text) {
  StringA narrow = text.ToUtf8();
  return static_cast<int32_t>(std::strtol(narrow.GetChars(), nullptr, 10));
}

// The build date of the program: "Mmm dd, yyyy@hh:mm".
String BuildDateText() {
  const char* date = __DATE__;  // "Mmm dd yyyy"
  const char* time = __TIME__;  // "hh:mm:ss"
  char text[32];
  std::snprintf(text, sizeof text, "%.6s, %.4s@%.5s", date, date + 7, time);
  return String(text);
}

// The runtime's version stays fixed: stored applications test it.
constexpr const char* kVersionStamp = "1.0.0.33";

String ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return String();
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash)
    return String();
  slash[1] = 0;
  return String::FromUtf8(path);
}

String TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  String dir = String::FromUtf8(env && *env ? env : "/tmp");
  if (dir.GetAt(dir.Length() - 1) != u'/')
    dir += u'/';
  return dir;
}

// "{appdir}": the start-up application folder when it applies (the
// "_appdir" argument, or the executable's folder when start-up was told to
// use it), else the folder of the application's document: the application
// found from the scope, or, without a scope, the running application. With
// neither there is no folder (the executable's is no stand-in for it).
String AppDirectory(NodeId* scope) {
  const MacroHooks& hooks = Hooks();
  String out;
  if (hooks.appDirArgument && hooks.appDirArgument(scope, out) && !out.IsEmpty())
    return out;
  if (hooks.appDirectory && hooks.appDirectory(scope, out) && !out.IsEmpty())
    return out;
  return String();
}

String AppAttribute(NodeId* scope, const char16_t* attribute) {
  String out;
  if (Hooks().appAttribute && Hooks().appAttribute(scope, String(attribute), out))
    return out;
  return String();
}

String DatePart(const MacroContext* context, const String& part, const String& format) {
  return FormatDatePart(context ? context->date : nullptr, part, format);
}

}  // namespace

void SetMacroHooks(const MacroHooks& hooks) {
  Hooks() = hooks;
}

const MacroHooks& GetMacroHooks() {
  return Hooks();
}

String FormatMacroValue(const String& value, const String& format) {
  char16_t c = Conversion(format);
  if (c == u'c' || c == u'C' || c == u'd' || c == u'i' || c == u'o' || c == u'u' || c == u'x' || c == u'X') {
    FormatValue number{FormatValue::Int, TextToInt32(value), 0, nullptr};
    if (c == u'o' || c == u'u' || c == u'x' || c == u'X')
      number.i = static_cast<uint32_t>(number.i);
    return FormatValueText(format.GetWChars(), number);
  }
  // Every other conversion, floating-point ones included, takes the value as text.
  return FormatValueText(format.GetWChars(), FormatValue{FormatValue::Text, 0, 0, value.GetWChars()});
}

String FormatDatePart(const DateTime* date, const String& part, const String& format) {
  DateTime when = date ? *date : DateTime::Now();
  Var value;
  if (!when.IsValid() || part.IsEmpty() || !when.GetPart(part.GetWChars(), value))
    return String();
  String out;
  if (!value.Format(out, format.GetWChars())) {
    Status::ClearError();
    return value.GetStringW();
  }
  return out;
}

namespace {

// The user's folder of that kind for this system ("$XDG_..._HOME/morvane/",
// else under the home folder), with a final "/".
String UserFolder(const char* variable, const char* homeSubfolder) {
  const char* base = getenv(variable);
  if (base && *base)
    return String::FromUtf8(base) + u"/morvane/";
  const char* home = getenv("HOME");
  return String::FromUtf8(home ? home : ".") + String::FromUtf8(homeSubfolder) + u"/morvane/";
}

}  // namespace

String MacroExpander::Resolve(const String&, const String&) {
  return String();
}

String MacroExpander::ResolveBuiltin(const String& nameIn, const String& format, const MacroContext* context) {
  String name = nameIn;
  NodeId* scope = context ? context->scope : nullptr;
  bool dotted = name.FindChar(u'.');
  if (dotted && StartsWithNoCase(name, u"w4.")) {
    name = name.Mid(3);
    dotted = false;
  }
  String value;
  if (dotted) {
    if (name.EqualsNoCase(u"app.settingdir")) {
      value = AppAttribute(scope, u"SettingDir");
      if (value.IsEmpty())
        value = UserFolder("XDG_CONFIG_HOME", "/.config");
    } else if (name.EqualsNoCase(u"app.logdir")) {
      value = AppAttribute(scope, u"logdir");
      if (value.IsEmpty())
        value = UserFolder("XDG_STATE_HOME", "/.local/state");
    } else if (name.EqualsNoCase(u"app.Name")) {
      value = AppAttribute(scope, u"Name");
    } else if (StartsWithNoCase(name, u"setting.")) {
      String out;
      if (Hooks().setting && Hooks().setting(scope, name.Mid(8), out))
        value = out;
    } else if (StartsWithNoCase(name, u"this.")) {
      return DatePart(context, name.Mid(5), format);
    }
    return value.IsEmpty() ? value : FormatMacroValue(value, format);
  }
  if (name.EqualsNoCase(u"BuildDate")) {
    value = BuildDateText();
  } else if (name.EqualsNoCase(u"VersionStamp")) {
    value = String(kVersionStamp);
  } else if (name.EqualsNoCase(u"exedir")) {
    value = ExecutableDirectory();
  } else if (name.EqualsNoCase(u"appdir")) {
    value = AppDirectory(scope);
  } else if (name.EqualsNoCase(u"comdir")) {
    String out;
    if (Hooks().componentDirectory && Hooks().componentDirectory(scope, out))
      value = out;
  } else if (name.EqualsNoCase(u"tmpdir")) {
    value = TempDirectory();
  } else {
    return DatePart(context, name, format);
  }
  return value.IsEmpty() ? value : FormatMacroValue(value, format);
}

String MacroExpander::Expand(const char16_t* text, const MacroContext* context) {
  if (!text)
    return String();
  return ExpandAt(text, context, 0);
}

String MacroExpander::ExpandAt(const char16_t* text, const MacroContext* context, int depth) {
  MacroContext dated;
  if ((!context || !context->date) && DefaultDate()) {
    if (context)
      dated = *context;
    dated.date = DefaultDate();
    context = &dated;
  }
  String out;
  const char16_t* p = text;
  while (*p) {
    if (*p != u'{') {
      const char16_t* start = p;
      while (*p && *p != u'{')
        ++p;
      out.Append(start, static_cast<int>(p - start));
      continue;
    }
    // A placeholder: the name runs to "=" or "}", the format from "=" to "}".
    const char16_t* open = p++;
    const char16_t* nameStart = p;
    while (*p && *p != u'=' && *p != u'}')
      ++p;
    String name(nameStart, static_cast<int>(p - nameStart));
    String format(u"%s");
    if (*p == u'=') {
      const char16_t* formatStart = ++p;
      while (*p && *p != u'}')
        ++p;
      format = String(formatStart, static_cast<int>(p - formatStart));
    }
    if (!*p)
      break;  // an unterminated placeholder is dropped
    ++p;
    String value = ResolveBuiltin(name, format, context);
    if (value.IsEmpty())
      value = Resolve(name, format);
    if (value.IsEmpty()) {
      if (context && context->keep)
        out.Append(open, static_cast<int>(p - open));
      continue;
    }
    // A value may hold placeholders of its own; past the depth bound it is used as it stands.
    if (ExpandsValues() && value.FindChar(u'{') && depth < kMacroMaxDepth)
      value = ExpandAt(value.GetWChars(), context, depth + 1);
    out.Append(value);
  }
  return out;
}

String NamedArgResolver::Resolve(const String& name, const String& format) {
  for (const MacroArg* arg = m_args; arg && arg->name; ++arg) {
    if (CompareText(arg->name, name.GetWChars()) == 0)
      return FormatValueText(format.GetWChars(), arg->value);
  }
  return String();
}

String DateMacroResolver::Resolve(const String& name, const String& format) {
  String out;
  if (!ResolveDatePart(&m_date, name, format, out))
    return String();
  return out;
}
