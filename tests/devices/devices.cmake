wq_add_test(logger_manager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerIdentifyTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerOperationsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerRoadsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ManagerDevice.cpp
  LABELS devices sim pty)
