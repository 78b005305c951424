# Script binding sources: the engine's headers warn about unused parameters
# and shadowed names that are theirs, not ours.
set_source_files_properties(
  ${CMAKE_CURRENT_SOURCE_DIR}/DT_ScriptEngine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DT_ScriptModule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DT_ScriptObject.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DT_ScriptValue.cpp
  PROPERTIES COMPILE_OPTIONS "-Wno-unused-parameter;-Wno-invalid-offsetof")
