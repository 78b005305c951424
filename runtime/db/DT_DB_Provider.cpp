// The provider registry, report helpers and the statement-template filler.
//
// The registry is one process-wide list filled while static objects are
// initialised ("DTSQL", "KVSQL", later "ADO") and read on the main thread; it
// is never shrunk until FreeProviderRegistry at shutdown.
#include "db/DT_DB_Provider.h"

#include "core/DT_StaticRegistry.h"
#include "core/DT_Status.h"
#include "host/DT_HostSteps.h"

#include <cstdarg>
#include <string>

namespace {

using ProviderRegistry = StaticRegistry<ProviderFactory>;

// What registered itself while static objects were initialised; kept for the
// life of the process, so a runtime started again in the same process (tests,
// the studio running an application) finds its providers again.
ProviderRegistry& Registrations() {
  static ProviderRegistry registrations("database providers");
  return registrations;
}

// The live registry: made from the registrations on first use, released at shutdown.
ProviderRegistry*& Registry() {
  static ProviderRegistry* registry = nullptr;
  return registry;
}

// Fills templates from named arguments without expanding what it substituted.
class TemplateFiller : public NamedArgResolver {
public:
  using NamedArgResolver::NamedArgResolver;
  bool ExpandsValues() const override { return false; }
};

}  // namespace

void Provider::FillRowPrefix(Var& row, int32_t dataOffset, const Var* rowPrefix) {
  Ref<VarArray> prefix = rowPrefix ? rowPrefix->AsArray() : Ref<VarArray>();
  if (!prefix) return;
  int32_t count = prefix->GetValueCount() < dataOffset ? prefix->GetValueCount() : dataOffset;
  for (int32_t i = 0; i < count; ++i) row.ElementAt(i) = prefix->GetValue(i);
}

void RegisterProvider(const char16_t* name, ProviderFactory factory) {
  // A name registered again keeps its first factory, the one a lookup finds.
  Registrations().Add(name, factory);
  if (Registry())
    Registry()->Add(name, factory);
}

void EnsureProviderRegistry() {
  if (!Registry())
    Registry() = new ProviderRegistry(Registrations());
}

Ref<Provider> CreateProvider(const String& driver) {
  EnsureProviderRegistry();
  ProviderFactory factory = Registry()->Find(driver);
  if (!factory)
    return nullptr;
  Ref<Provider> provider = factory();
  if (!Status::IsOK())
    return nullptr;
  return provider;
}

void FreeProviderRegistry() {
  delete Registry();
  Registry() = nullptr;
}

DT_SHUTDOWN_STEP(Providers, "FreeProviderRegistry", &FreeProviderRegistry);

NullReportStream& NoReport() {
  static NullReportStream stream;
  return stream;
}

void ReportLine(OutputStream& report, const char16_t* format, ...) {
  if (!report.CanWrite())
    return;
  va_list args;
  va_start(args, format);
  String line;
  line.FormatV(format, args);
  va_end(args);
  report.PrintLine(line.GetWChars(), line.Length());
}

// --- Statement kinds ---------------------------------------------------------------

namespace {

// The first word of a statement and what it does besides rows.
struct StatementWord {
  const char16_t* word;
  uint32_t effects;
  bool query;  // a query, which makes a table when it has INTO
};
constexpr StatementWord kStatementWords[] = {
    {u"SELECT", 0, true},     {u"WITH", 0, true},   {u"VALUES", 0, false},
    {u"INSERT", 0, false},    {u"UPDATE", 0, false}, {u"DELETE", 0, false},
    {u"BEGIN", 0, false},     {u"START", 0, false},  {u"COMMIT", 0, false},
    {u"END", 0, false},       {u"SAVEPOINT", 0, false}, {u"RELEASE", 0, false},
    {u"ROLLBACK", StatementRollsBack, false},
};

bool IsSqlWordChar(char16_t c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

uint32_t StatementEffects(const String& sql) {
  const char16_t* p = sql.GetWChars();
  const char16_t* end = p + sql.Length();
  uint32_t effects = 0;
  bool atStart = true;  // the next word begins a statement
  bool query = false;   // inside a query
  while (p < end) {
    char16_t c = *p;
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++p;
    } else if (c == u'-' && p + 1 < end && p[1] == u'-') {
      while (p < end && *p != u'\n') ++p;
    } else if (c == u'/' && p + 1 < end && p[1] == u'*') {
      p += 2;
      while (p + 1 < end && !(p[0] == u'*' && p[1] == u'/')) ++p;
      p = end - p > 2 ? p + 2 : end;
    } else if (c == u';') {
      atStart = true;
      query = false;
      ++p;
    } else if (atStart && c == u'(') {
      ++p;  // a parenthesised query
    } else if (atStart) {
      const char16_t* word = p;
      while (p < end && IsSqlWordChar(*p)) ++p;
      const StatementWord* known = nullptr;
      const size_t length = size_t(p - word);
      for (const StatementWord& entry : kStatementWords)
        if (std::char_traits<char16_t>::length(entry.word) == length && CompareNoCase(word, entry.word, int(length)) == 0)
          known = &entry;
      if (!known) return effects | StatementMayChangeSchema;
      effects |= known->effects;
      query = known->query;
      atStart = false;
    } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
      // Quoted text or a quoted name: a doubled quote closes and opens again.
      const char16_t close = c == u'[' ? u']' : c;
      ++p;
      while (p < end && *p != close) ++p;
      if (p < end) ++p;
    } else if (IsSqlWordChar(c)) {
      const char16_t* word = p;
      while (p < end && IsSqlWordChar(*p)) ++p;
      if (query && p - word == 4 && CompareNoCase(word, u"INTO", 4) == 0) return effects | StatementMayChangeSchema;
    } else {
      ++p;
    }
  }
  return effects;
}

bool IsPlainWord(const String& name) {
  if (name.IsEmpty() || (name.GetAt(0) >= u'0' && name.GetAt(0) <= u'9')) return false;
  for (int i = 0; i < name.Length(); ++i) {
    char16_t c = name.GetAt(i);
    if (!(c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
      return false;
  }
  return true;
}

String FormatNamed(const char16_t* text, std::initializer_list<MacroArg> args) {
  std::vector<MacroArg> list(args);
  list.push_back(MacroArg{nullptr, FormatValue{FormatValue::Int, 0, 0, nullptr}});
  TemplateFiller filler(list.data());
  return filler.Expand(text);
}
