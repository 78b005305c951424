// Type information of automation classes: what a class implements and what
// its interfaces offer, grouped in type libraries.
//
// A type library has a GUID, a version (major.minor) and a name, and holds
// type infos: classes, which list the interfaces they implement with flags
// (AIF_DEFAULT, AIF_SOURCE for the interface whose events the class raises),
// and interfaces, which list their members by name, id and kind. A class's
// implemented types are reached by reference numbers: GetRefTypeOfImplType
// gives the number, GetRefTypeInfo the type info it stands for.
//
// Registered libraries. Built-in classes register their library in code
// (RegisterAutoTypeLib). Others come from the registry store's classes root:
//   "TypeLib\{guid}\<major>.<minor>"          default value: the library's name
//   "TypeLib\{guid}\<major>.<minor>\0\linux"  default value: the plug-in library
// The plug-in library exports, beside MorvaneCreateAutoObject,
//   extern "C" int32_t MorvaneGetTypeLib(const uint8_t libId[16], uint16_t major,
//                                        uint16_t minor, plat::AutoTypeLib** out);
// LoadRegTypeLib loads no library that the store does not name.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"

namespace plat {

constexpr int32_t AR_LIBNOTREGISTERED = int32_t(0x8002801D);
constexpr int32_t AR_ELEMENTNOTFOUND = int32_t(0x8002802B);
constexpr int32_t AR_CANTLOADLIBRARY = int32_t(0x80029C4A);

enum AutoTypeKind : uint32_t {
  ATK_INTERFACE = 3,
  ATK_DISPATCH = 4,
  ATK_COCLASS = 5,
};

enum AutoImplTypeFlags : int32_t {
  AIF_DEFAULT = 0x1,
  AIF_SOURCE = 0x2,
};

struct AutoTypeAttr {
  ClassId guid;
  uint32_t kind = ATK_INTERFACE;
  uint16_t implTypeCount = 0;  // for classes
  uint16_t memberCount = 0;    // for interfaces
};

// One member of an interface: kind is an AutoInvokeKind.
struct AutoMemberDesc {
  std::u16string name;
  int32_t id = AUTO_ID_UNKNOWN;
  uint32_t kind = AI_METHOD;
};

class AutoTypeLib;

// Counted like automation objects: a new one's count is 1.
class AutoTypeInfo : public AutoUnknown {
public:
  // The attributes, for ReleaseTypeAttr to free.
  virtual int32_t GetTypeAttr(AutoTypeAttr** out) = 0;
  virtual void ReleaseTypeAttr(AutoTypeAttr* attr) = 0;
  virtual int32_t GetName(std::u16string* out) = 0;
  // A class's implemented types.
  virtual int32_t GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;
  virtual int32_t GetRefTypeOfImplType(uint32_t index, uint32_t* refType) = 0;
  virtual int32_t GetRefTypeInfo(uint32_t refType, AutoTypeInfo** out) = 0;
  // An interface's members.
  virtual int32_t GetMemberDesc(uint32_t index, AutoMemberDesc* out) = 0;
};

class AutoTypeLib : public AutoUnknown {
public:
  virtual int32_t GetLibAttr(ClassId* guid, uint16_t* major, uint16_t* minor) = 0;
  virtual int32_t GetName(std::u16string* out) = 0;
  virtual uint32_t GetTypeInfoCount() = 0;
  virtual int32_t GetTypeInfo(uint32_t index, AutoTypeInfo** out) = 0;
  // AR_ELEMENTNOTFOUND when no type info has the GUID.
  virtual int32_t GetTypeInfoOfGuid(const ClassId& guid, AutoTypeInfo** out) = 0;
};

// --- Describing a library --------------------------------------------------------------------------

struct AutoImplSpec {
  uint32_t type;  // index of the implemented interface among the library's types
  int32_t flags;  // AutoImplTypeFlags
};

struct AutoTypeSpec {
  std::u16string name;
  ClassId guid;
  uint32_t kind = ATK_DISPATCH;
  std::vector<AutoMemberDesc> members;  // interfaces
  std::vector<AutoImplSpec> implemented;  // classes
};

struct AutoTypeLibSpec {
  std::u16string name;
  ClassId guid;
  uint16_t major = 1;
  uint16_t minor = 0;
  std::vector<AutoTypeSpec> types;
};

// A library made from the description (count 1); null when an implemented
// type's index is out of range.
AutoTypeLib* CreateAutoTypeLib(const AutoTypeLibSpec& spec);

// --- Registered libraries ----------------------------------------------------------------------------

// Registers a built-in library; false when its GUID and version are taken.
bool RegisterAutoTypeLib(const AutoTypeLibSpec& spec);
void UnregisterAutoTypeLib(const ClassId& guid, uint16_t major, uint16_t minor);

// The registered library of that GUID and version: built in, else named in
// the registry store and answered by its plug-in library. AR_LIBNOTREGISTERED
// when neither has it, AR_CANTLOADLIBRARY when the plug-in cannot be loaded
// or lacks MorvaneGetTypeLib, else what the plug-in answers. lcid is
// accepted for the callers' sake; libraries have one language.
int32_t LoadRegTypeLib(const ClassId& guid, uint16_t major, uint16_t minor, uint32_t lcid, AutoTypeLib** out);

// Names the registered library of a built-in class (false when the class
// has one already). GetAutoClassTypeLib answers it as the texts the registry
// store holds for other classes under "CLSID\{class id}": "Typelib" (the
// library's GUID) and "Version" ("major.minor"); false for a class that
// registered none.
bool RegisterAutoClassTypeLib(const ClassId& classId, const ClassId& libId, uint16_t major, uint16_t minor);
bool GetAutoClassTypeLib(const ClassId& classId, std::u16string* libText, std::u16string* version);

}  // namespace plat
