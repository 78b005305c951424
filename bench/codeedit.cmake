# The code editor is a library outside the runtime.
target_link_libraries(bench_codeedit PRIVATE mrv_platform_codeedit)
