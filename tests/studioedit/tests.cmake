# The studio's editing model, in-process: the history, the node actions and
# the insertion and deletion of nodes over documents in the repository.
target_link_libraries(${test_target} PRIVATE mrv_studio)
