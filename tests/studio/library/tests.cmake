# The studio's library panel and SOAP client wizard: in-process over the
# studio's sources, applications run by the morvane program against the SOAP
# test service of tests/http (Python's standard library only), and
# examples/soapwizard finished in morvane-studio under a private X server,
# then run by morvane against the example's service.
set(studio_peer_dir ${MORVANE_ROOT}/tests/http)
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/types)
target_compile_definitions(${test_target} PRIVATE STUDIO_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
                           STUDIO_IMAGES="$<TARGET_FILE_DIR:morvane-studio>/images")
