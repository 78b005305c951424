// The system libraries that only some applications need (drawing, fonts,
// images, the X11 display, SQLite, ODBC, native calls) are loaded when first
// used, not when the program starts: a console application never maps them.
//
// The programs do not link them. Each function the runtime calls in one of
// them has a small entry of ours under the library's own name; the first call
// of any entry loads the library and binds all of its entries, and later
// calls jump straight to the library. A caller that can report an error asks
// for the library first (LoadSharedLibrary) and reports the loader's message;
// an entry reached without that, in a library that cannot be loaded, ends the
// process with a message naming the library, since it cannot return.
#pragma once

#include <string>

namespace plat {

enum class SharedLibrary : unsigned char {
  Cairo,
  Pango,
  PangoCairo,
  GdkPixbuf,
  GObject,
  GLib,
  X11,
  Xext,
  Sqlite,
  Odbc,
  Ffi,
  Count,
};

// The file the library is loaded from ("libcairo.so.2").
const char* SharedLibraryFile(SharedLibrary library);

// Loads the library and binds every entry of it (once; later calls answer at
// once). False, with the loader's message in `error`, when the library or one
// of the functions the runtime calls in it cannot be found.
bool LoadSharedLibrary(SharedLibrary library, std::string* error = nullptr);

// Whether the library is loaded in this process (by an entry's first call or
// by LoadSharedLibrary).
bool SharedLibraryLoaded(SharedLibrary library);

// The address of a data object the library exports (libffi's type
// descriptions), loading the library first. Null, with the message in
// `error`, when it cannot be loaded or has no such object.
void* SharedLibraryData(SharedLibrary library, const char* name, std::string* error = nullptr);

// The names of the functions the runtime calls in the library, as bound by
// its entries: for the check that every one of them exists in it.
void ForEachSharedLibraryFunction(SharedLibrary library, void (*visit)(const char* name, void* context),
                                  void* context);

}  // namespace plat
