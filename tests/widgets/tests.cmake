# The widget tests stand on the forms tests' fixture (a headless display, the
# event system and the open-form registry).
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms/FormFixture.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms)
