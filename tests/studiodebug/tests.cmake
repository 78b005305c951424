# The studio's run and debug session: its state machine in-process, and the
# studio program debugging applications the real compiler builds.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
