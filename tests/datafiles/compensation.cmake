wq_add_test(compensation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChComTest.cpp
  LABELS compensation datafiles)
