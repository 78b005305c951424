# The studio's editing model, in-process: the history, the node actions and
# the insertion and deletion of nodes over documents in the repository. The
# type library is read in its tree form, as the studio reads it.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
