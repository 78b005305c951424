# The code editor is a library outside the runtime; the function scanner is
# the studio's.
target_link_libraries(bench_codeedit PRIVATE mrv_platform_codeedit mrv_studio_codescan)
