// The data-link chooser ("DataLinks"): PromptNew asks through the installed
// prompt (the window layer's data-source dialog, owned by the window put into
// HWND), listing the data sources
// unixODBC knows, and answers a new connection whose ConnectionString names
// the chosen source and login for the ODBC provider; nothing when the user
// cancels. The password travels only inside that string: nothing here
// writes it anywhere else.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ado/AdoOdbc.h"
#include "platform/automation/ado/AdoSupport.h"
#include <atomic>

namespace plat::ado {

namespace {

std::atomic<DataSourcePrompt> g_prompt{nullptr};

// A value written so that the link reads it back whole: quoted (the quote
// doubled inside) when it holds a separator, a quote, a brace or blanks at
// its ends.
std::u16string LinkValue(const std::u16string& value) {
  bool plain = value.find_first_of(u";\"'{}=") == std::u16string::npos &&
               (value.empty() || (value.front() != u' ' && value.back() != u' '));
  if (plain)
    return value;
  std::u16string quoted = u"\"";
  for (char16_t c : value) {
    if (c == u'"')
      quoted += u'"';
    quoted += c;
  }
  return quoted + u"\"";
}

class DataLinks final : public AdoObject {
public:
  const char16_t* ClassName() const override { return u"DataLinks"; }
  int32_t Answer(const char16_t* name, uint32_t kind, const AutoValue* args, size_t argc,
                 AutoValue* result) override {
    if (NameIs(name, u"hWnd")) {
      if (kind & AI_PROPERTYPUT) {
        int64_t handle = 0;
        if (!ToInt(Arg(args, argc, argc ? argc - 1 : 0), &handle))
          return AR_TYPEMISMATCH;
        m_owner = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
        return AR_OK;
      }
      if (result)
        result->SetI8(static_cast<int64_t>(reinterpret_cast<intptr_t>(m_owner)));
      return AR_OK;
    }
    if (NameIs(name, u"PromptNew"))
      return PromptNew(result);
    return AR_UNKNOWNNAME;
  }

private:
  int32_t PromptNew(AutoValue* result) {
    DataSourcePrompt prompt = g_prompt.load();
    if (!prompt)
      return Fail(u"DataLinks", u"No data-link dialog is available.");
    DataSourceLogin choice;
    if (!prompt(m_owner, OdbcDataSources(), &choice) || choice.source.empty()) {
      if (result)
        result->Clear();
      return AR_OK;
    }
    std::u16string link = u"Provider=MSDASQL.1;DSN=" + LinkValue(choice.source) + u";UID=" + LinkValue(choice.user) +
                          u";PWD=" + LinkValue(choice.password);
    ClassId connectionClass;
    AutoObject* connection = nullptr;
    if (ClassIdFromProgId(u"ADODB.Connection", &connectionClass) != AR_OK ||
        CreateAutoObject(connectionClass, AC_INPROC, &connection) != AR_OK || !connection)
      return Fail(u"DataLinks", u"The connection object could not be made.");
    AutoValue text;
    text.SetBstr(link.data(), static_cast<uint32_t>(link.size()));
    int32_t rc = connection->Invoke(u"ConnectionString", AI_PROPERTYPUT, &text, 1, nullptr);
    if (rc == AR_OK)
      PutObject(result, connection);
    connection->Release();
    return rc;
  }

  void* m_owner = nullptr;
};

}  // namespace

AutoObject* NewDataLinks() { return new DataLinks; }

}  // namespace plat::ado

namespace plat {

void SetDataSourcePrompt(DataSourcePrompt prompt) { ado::g_prompt.store(prompt); }

}  // namespace plat
