# The X11 clipboard test talks to the server as another program would.
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
