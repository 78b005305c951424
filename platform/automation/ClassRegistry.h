// The automation class registry: classes found by programmatic name (ProgID)
// or by class id, and created as automation objects.
//
// Built-in classes register a factory at start-up. A class that is not built
// in may come from a plug-in library listed in the registry store's classes
// root: "<ProgID>\CLSID" holds the class id text as its default value, and
// "CLSID\{class id}\InprocServer32" the library's path. The library exports
//   extern "C" int32_t MorvaneCreateAutoObject(const uint8_t classId[16], plat::AutoObject** out);
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/AutoObject.h"

namespace plat {

struct ClassId {
  uint8_t bytes[16] = {};
  bool operator==(const ClassId& other) const;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, either case).
bool ParseClassId(const char16_t* text, ClassId* out);
std::u16string FormatClassId(const ClassId& id);  // with braces, upper case

// Where an object may be created; built-in and plug-in classes run in process.
enum AutoContext : uint32_t {
  AC_INPROC = 0x1,
  AC_LOCAL_SERVER = 0x4,
  AC_ALL = 0x17,
};

// Makes a new object with its count at 1; null on failure.
using AutoFactory = AutoObject* (*)();

// Registers a built-in class; false when the ProgID or class id is taken.
bool RegisterAutoClass(const char16_t* progId, const ClassId& classId, AutoFactory factory);
void UnregisterAutoClass(const ClassId& classId);

// The class id registered for the ProgID (built in, then the registry store);
// AR_CLASSNOTREG when there is none.
int32_t ClassIdFromProgId(const char16_t* progId, ClassId* out);

// Creates an object of the class in one of the contexts. There are no
// out-of-process servers: a context without AC_INPROC finds no class.
// AR_CLASSNOTREG when the class is unknown, AR_FAIL when a plug-in library
// cannot be loaded or refused, AR_POINTER for a null out.
int32_t CreateAutoObject(const ClassId& classId, uint32_t context, AutoObject** out);

// The default value of a key of the registry store's classes root as text;
// false when the key or the value is missing or empty.
bool ReadClassesRootDefault(const std::u16string& path, std::u16string* out);
// A path read from the store as the system takes it (UTF-8).
std::string NarrowPath(const std::u16string& path);
// The exported function of a plug-in library the store names, loading the
// library (and keeping it loaded); null when either is missing.
void* LoadPluginSymbol(const std::u16string& library, const char* name);

}  // namespace plat
