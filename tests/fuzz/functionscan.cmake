# The function scanner is the studio's library.
target_link_libraries(fuzz_${name} PRIVATE mrv_studio_codescan)
