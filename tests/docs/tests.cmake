# The writer's output is checked with xmllint, which the tests run.
find_program(MORVANE_XMLLINT xmllint REQUIRED)
