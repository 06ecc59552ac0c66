wq_add_test(logger_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerCommandTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoggerFirmwareTest.cpp
  LABELS logger)
