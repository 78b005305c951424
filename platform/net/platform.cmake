# The network layer calls the reliable-UDP library (Enet.cpp).
target_link_libraries(${platform_target} PRIVATE PkgConfig::ENET)
