target_link_libraries(fuzz_${name} PRIVATE mrv_platform_codeedit)
