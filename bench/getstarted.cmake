# Linked as morvane-studio is: the studio whole (its handlers register
# themselves while static objects are initialised) with its built-in image in
# place of the runtime's.
set_property(TARGET bench_getstarted PROPERTY LINK_LIBRARIES benchmark::benchmark
             "$<LINK_LIBRARY:WHOLE_ARCHIVE,mrv_studio>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,mrv_studio_hive>")
