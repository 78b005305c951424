# The sizing rules are the studio's.
target_link_libraries(fuzz_${name} PRIVATE mrv_studio)
