wq_add_test(datafile_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LoggerDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriteTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataFileClockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TqvFileHandlerTest.cpp
  LABELS datafiles)
