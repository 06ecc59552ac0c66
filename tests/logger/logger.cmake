wq_add_test(logger_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerCommandTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoggerFirmwareTest.cpp
  LABELS logger)

wq_add_test(secret_scan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SecretScanTest.cpp
  LABELS logger platform)
target_compile_definitions(secret_scan_tests PRIVATE WQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

wq_add_test(logger_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerSimTest.cpp
  LABELS logger pty sim
  SERIAL)
add_dependencies(logger_sim_tests devsim)
