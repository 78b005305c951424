# The shared-library test calls a drawing function through its entry, as the
# drawing layer does: it sees cairo's header without linking cairo.
morvane_headers_of(${test_target} PkgConfig::CAIRO)
