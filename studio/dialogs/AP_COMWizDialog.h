// The ActiveX control wizard (frmWizCOM): lists the automation classes the
// registry store's classes root registers (controls only, or all), shows the
// chosen class's ProgID, class id and server, and answers the identifiers a
// ui-COMControl needs. The store is only read: browsing never makes a key.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class EventRecord;
class Grid;
class Object;

// One listed class.
struct COMClassRecord {
  String classId;  // the class key's name, the braced class id
  String progId;
  String name;  // the full user type name
  String toolboxPath;
  int32_t toolboxIndex = -1;  // with toolboxPath: set only when "path,index"
  String typeLib;
  String server;
  String version;
  String typeLibName;
};

// The component category of controls.
constexpr const char16_t* kControlCategory = u"{40FC6ED4-2438-11CF-A3DB-080036F12502}";

// Reads "path,index" (the index decimal, leading blanks allowed); false and
// both left as they are when the text holds no ",".
bool ParseToolboxBitmap(const String& text, String& path, int32_t& index);

// The registered classes that qualify, ordered by name without case (one
// record per name; a later class of the same name replaces the earlier).
std::vector<COMClassRecord> EnumerateCOMClasses(bool controlsOnly, bool listAll);
// One row per record (name, type library name); the ProgID's row (any case)
// selected.
void FillCOMClassList(Grid* grid, const std::vector<COMClassRecord>& classes, const String& progId);
// The class's default interface and default event interface from its
// registered type library, as braced ids; each empty when not found.
void ReadDefaultInterfaces(const String& classId, String& defaultIID, String& eventsIID);

// Runs the wizard over the owner. True when closed with OK on a class; the
// four out values are then set. progId is also the class to preselect.
bool ShowCOMWizard(Object* owner, bool controlsOnly, bool listAll, String& progId, String& classId,
                   String& defaultIID, String& eventsIID);

// The handlers of frmWizCOM: "AfterOpen" fills the list, the grid's
// "SelectionChanged" shows the class's details.
void OnCOMWizardOpened(EventRecord& event);
void OnCOMWizardSelection(EventRecord& event);

