# The shipped programs started as child processes on the test's display.
wq_add_test(program_start_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramStartTest.cpp
  LABELS gui smoke
  LIBS wqguitest)
add_dependencies(program_start_tests sondwell flashwright)
