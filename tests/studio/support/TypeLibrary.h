// The studio's type library read in its tree form and made the process's
// type information, as the studio reads it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "HiveBuild.h"
#include "types/DT_TypeLookup.h"

namespace studiodb {

// False with the reason in *error when the library cannot be read.
inline bool LoadTypeLibrary(std::string* error) {
  std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  auto tree = ReadHiveXml(text.str(), "typelib.xml", error);
  return tree && InitTypeInfoFromTree(tree);
}

}  // namespace studiodb
