wq_add_test(datafile_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LoggerDataTest.cpp
  LABELS datafiles)
