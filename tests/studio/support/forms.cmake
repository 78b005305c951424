# Studio forms shown in-process on the forms tests' headless fixture, with the
# code-editing control registered.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms/FormFixture.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms)
target_link_libraries(${test_target} PRIVATE mrv_platform_codeedit)
