wq_add_test(logger_manager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerIdentifyTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerOperationsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerRoadsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ManagerDevice.cpp
  LABELS devices sim pty)
wq_add_test(logger_manager_smoke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerManagerSmokeTest.cpp
  LABELS devices smoke realtime sim pty
  SERIAL)
wq_add_test(loader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoaderDriverTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoaderManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoaderTemplateTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoaderStoredLogTest.cpp
  LABELS devices sim pty
  LIBS wqfirmwarefixtures)
wq_add_test(handheld_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HandheldUnitTest.cpp
  LABELS sim pty)
wq_add_test(loader_manager_smoke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoaderManagerSmokeTest.cpp
  LABELS devices smoke realtime sim pty
  SERIAL)

# The longest parallel cases start first, so the rest of the suite runs
# beside them instead of after them (a fresh build tree has no timings yet).
set_tests_properties(LoaderManagerTest.RefreshAllSilentAtEachExchangeGivesMinus200
  PROPERTIES COST 50)
