// Binding functions of shared libraries that may be missing on a machine
// (device connection, scanner and keyboard drivers) by name at run time.
//
// Library names from documents and drivers are given the way the system has
// always named them ("x.dll"); such a name maps to "libx.so", or to "x.so"
// when no "libx.so" can be loaded. Other names are used as they stand.
#pragma once

#include "core/DT_String.h"

// Loads a library by its mapped names (above) and keeps it loaded; null when
// none loads, with the system loader's reason in *error (optional).
void* OpenSharedLibrary(const String& library, String* error);

// The function's address, or null with DT_ERR_NO_DLL (the library cannot be
// loaded) or DT_ERR_NO_DLL_FUNC (it lacks the function) in the status. A null
// library or function name answers null without an error. The libraries of
// the known driver table are loaded once and kept; others are loaded by each
// request (the loader counts the loads) and never unloaded.
void* LoadDllFunction(const char16_t* library, const char16_t* function);

// Records DT_ERR_NO_DLL_FUNC for callers that find a function missing by
// other means.
void ReportMissingDllFunction(const char16_t* library, const char16_t* function);

// Shutdown hook of the helpers; nothing to release.
void TermWin32Helpers();

// How many times a library has been loaded by LoadDllFunction (for tests of
// the driver table's cache).
int GetDllLoadCount(const char16_t* library);
