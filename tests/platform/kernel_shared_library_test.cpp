// Libraries loaded when first used: every function the runtime calls in each
// of them exists in the installed library, and the first call through an
// entry loads its library and arrives with its arguments intact.
#include "platform/kernel/SharedLibrary.h"

#include "Shell.h"
#include <cairo-pdf.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

using plat::SharedLibrary;

TEST(SharedLibraries, EveryFunctionTheRuntimeCallsIsInItsLibrary) {
  for (size_t i = 0; i < size_t(SharedLibrary::Count); ++i) {
    SharedLibrary library = SharedLibrary(i);
    SCOPED_TRACE(plat::SharedLibraryFile(library));
    std::string error;
    EXPECT_TRUE(plat::LoadSharedLibrary(library, &error)) << error;
    EXPECT_TRUE(plat::SharedLibraryLoaded(library));
    void* handle = dlopen(plat::SharedLibraryFile(library), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    int functions = 0;
    std::pair<void*, int*> context(handle, &functions);
    plat::ForEachSharedLibraryFunction(
        library,
        [](const char* name, void* context) {
          auto* h = static_cast<std::pair<void*, int*>*>(context);
          EXPECT_NE(dlsym(h->first, name), nullptr) << name;
          ++*h->second;
        },
        &context);
    EXPECT_GT(functions, 0);
    dlclose(handle);
  }
}

TEST(SharedLibraries, AFirstCallLoadsTheLibraryAndPassesItsArguments) {
  // ctest runs each test in a process of its own, where nothing has drawn yet.
  const bool fresh = !plat::SharedLibraryLoaded(SharedLibrary::Cairo);
  char tmpl[] = "/tmp/mrv_shared_lib_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/page.pdf";
  // A pointer and two doubles: the entry's first call goes through the path
  // that binds the library, which must hand on the vector registers too.
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 216.5, 108.25);
  if (fresh) EXPECT_TRUE(plat::SharedLibraryLoaded(SharedLibrary::Cairo));
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream pdf;
  pdf << in.rdbuf();
  EXPECT_NE(pdf.str().find("/MediaBox [ 0 0 216.5 108.25 ]"), std::string::npos) << pdf.str().substr(0, 2000);
  testshell::System(("rm -rf '" + dir + "'").c_str());
}
