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
