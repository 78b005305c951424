// Macro expansion: "{name}" and "{name=format}" placeholders in configured
// texts (folders, file names, message templates, date stamps) are replaced by
// built-in values (program and folder names, application attributes,
// settings, date parts) or by a caller's resolver, formatted printf-style
// ("%s" when no format is given).
//
// Expansion never fails: a placeholder nothing resolves becomes empty, or
// stays as written when the context asks to keep it. A value that itself
// holds "{" is expanded again, at most kMacroMaxDepth levels deep, so a value
// that names itself ends instead of looping.
#pragma once

#include <cstdint>

#include "core/DT_String.h"
#include "values/DT_DateTime.h"

class NodeId;

// How deep resolved values are expanded again.
constexpr int kMacroMaxDepth = 8;

struct MacroContext {
  NodeId* scope = nullptr;          // node from which the application is found; may be null
  const DateTime* date = nullptr;   // date for date parts; null: the current local time
  bool keep = false;                // keep placeholders that nothing resolves
};

class MacroExpander {
public:
  virtual ~MacroExpander() = default;

  // The caller's value for a name; the base answers nothing.
  virtual String Resolve(const String& name, const String& format);

  // The date whose parts plain built-in names give when the context names none;
  // null means the current local time.
  virtual const DateTime* DefaultDate() const { return nullptr; }

  // Whether a resolved value that holds "{" is expanded again. Expanders
  // that substitute outside values (SQL templates) answer false.
  virtual bool ExpandsValues() const { return true; }

  // Expands the text (null gives the empty text).
  String Expand(const char16_t* text, const MacroContext* context = nullptr);
  String Expand(const String& text, const MacroContext* context = nullptr) { return Expand(text.GetWChars(), context); }

  // The built-in value of a name, empty when the name is not built in.
  static String ResolveBuiltin(const String& name, const String& format, const MacroContext* context);

private:
  String ExpandAt(const char16_t* text, const MacroContext* context, int depth);
};

// Resolves names from (name, value) pairs ended by a null name, compared with
// case; a text value formats with %s, a number with the placeholder's format.
struct MacroArg {
  const char16_t* name;
  FormatValue value;
};
class NamedArgResolver : public MacroExpander {
public:
  explicit NamedArgResolver(const MacroArg* args) : m_args(args) {}
  String Resolve(const String& name, const String& format) override;

private:
  const MacroArg* m_args;
};

// A date part of the date (null: the current local time) formatted with the
// format; empty for an invalid date or a name that is no date part.
String FormatDatePart(const DateTime* date, const String& part, const String& format);

// What the built-in names need from the parts of the runtime that own the
// answers (application host, settings, date values). Each hook answers false
// when it has no value; a missing hook gives no value.
struct MacroHooks {
  // The start-up application folder that applies to the node (null: the
  // running application): the "_appdir" command-line value, or the
  // executable's folder when start-up was told to use it.
  bool (*appDirArgument)(NodeId* node, String& out) = nullptr;
  // The folder of the application node found from the scope (null scope: the
  // running application's node); false when there is no application node.
  bool (*appDirectory)(NodeId* scope, String& out) = nullptr;
  // "app." names: the application's attribute (settingdir, logdir, name) found from the scope.
  bool (*appAttribute)(NodeId* scope, const String& attribute, String& out) = nullptr;
  // The directory of the "ComponentLibrary" node found from the scope.
  bool (*componentDirectory)(NodeId* scope, String& out) = nullptr;
  // "setting." names: the setting's value in the scope's application (null scope: common scope).
  bool (*setting)(NodeId* scope, const String& key, String& out) = nullptr;
};
void SetMacroHooks(const MacroHooks& hooks);
const MacroHooks& GetMacroHooks();

// Formats a built-in value the way the expander does: the integer conversions
// (c C d i o u x X) take the value as a 32-bit integer, every other format
// takes it as text.
String FormatMacroValue(const String& value, const String& format);

// Resolves "{name=format}" placeholders of the macro expander from a date's
// named parts, formatted as a Var with the placeholder's format; an unknown
// name gives the empty text.
class DateMacroResolver : public MacroExpander {
public:
  explicit DateMacroResolver(const DateTime& date) : m_date(date) {}
  String Resolve(const String& name, const String& format) override;
  const DateTime* DefaultDate() const override { return &m_date; }

private:
  DateTime m_date;
};
