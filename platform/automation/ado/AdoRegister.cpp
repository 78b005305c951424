// The data-access classes in the class registry, by their ProgIDs and the
// class ids that ADO publishes for them.
#include <mutex>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/ado/AdoCatalog.h"
#include "platform/automation/ado/AdoClasses.h"
#include "platform/automation/ado/AdoObjects.h"

namespace plat {

// Fills the class registry with the data-access classes, pairing a ProgID and a parsed class id
// with a factory that makes a new object. The whole table is registered inside one call_once, so
// later calls do nothing and a call racing with the first waits until the registration has
// finished.
void RegisterAdoClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char16_t* progId;
      const char16_t* classId;
      AutoFactory factory;
    };
    const Entry entries[] = {
        {u"ADODB.Connection", u"{00000514-0000-0010-8000-00AA006D2EA4}", [] {
           // The cast gives the lambda the return type AutoObject*; without it the type would be
           // deduced as a pointer to the concrete class.
           return static_cast<AutoObject*>(new ado::AdoConnection);
         }},
        {u"ADODB.Recordset", u"{00000535-0000-0010-8000-00AA006D2EA4}", [] {
           return static_cast<AutoObject*>(new ado::AdoRecordset);
         }},
        {u"ADODB.Command", u"{00000507-0000-0010-8000-00AA006D2EA4}", ado::NewCommand},
        {u"ADOX.Catalog", u"{00000602-0000-0010-8000-00AA006D2EA4}", ado::NewCatalog},
        {u"ADOX.Table", u"{00000609-0000-0010-8000-00AA006D2EA4}", ado::NewTable},
        {u"ADOX.Column", u"{0000061B-0000-0010-8000-00AA006D2EA4}", ado::NewColumn},
        {u"ADOX.Index", u"{0000061E-0000-0010-8000-00AA006D2EA4}", ado::NewIndex},
        {u"DataLinks", u"{2206CDB2-19C1-11D1-89E0-00C04FD7A829}", ado::NewDataLinks},
    };
    for (const Entry& e : entries) {
      ClassId id;
      ParseClassId(e.classId, &id);
      RegisterAutoClass(e.progId, id, e.factory);
    }
  });
}

}  // namespace plat
