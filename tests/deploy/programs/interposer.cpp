// A loading program that defines the runtime's own symbols (the built-in
// hive, the error list) with other contents, then loads the runtime library
// and runs a hive file through its Entrypoint. The library must keep using
// its own: the program's definitions are never called.
//
//   deploy_interposer LIBRARY HIVE
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

// A hive that is no hive, and an error list of one wrong text.
static const uint8_t kNotAHive[16] = {1, 2, 3, 4};
const uint8_t* GetBuiltinHiveData(size_t* size) {
  fputs("interposed hive used\n", stderr);
  *size = sizeof kNotAHive;
  return kNotAHive;
}
extern const char16_t* const g_mrvErrorIds[] = {u"DT_ERR_FILE_OPEN"};
extern const char16_t* const g_mrvErrorTexts[] = {u"the loading program's text"};
extern const unsigned g_mrvErrorCount = 1;

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using EntrypointFn = int32_t (*)(const void*, const char*, bool, const void*);
  using GetReturnCodeFn = int32_t (*)();
  auto entrypoint = reinterpret_cast<EntrypointFn>(dlsym(library, "Entrypoint"));
  auto getReturnCode = reinterpret_cast<GetReturnCodeFn>(dlsym(library, "GetReturnCode"));
  if (!entrypoint || !getReturnCode)
    return 2;
  entrypoint(nullptr, argv[2], false, nullptr);
  int code = getReturnCode();
  fflush(nullptr);
  _exit(code);
}
