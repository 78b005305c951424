# The stub builder is the studio's.
target_link_libraries(fuzz_${name} PRIVATE mrv_studio)
