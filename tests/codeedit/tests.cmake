# The code editor is a library of its own, outside the runtime; its tests
# share the window-system tests' helpers (pump, recorder, private X server).
target_link_libraries(${test_target} PRIVATE mrv_platform_codeedit)
target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../ui/Fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/../ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../ui)
