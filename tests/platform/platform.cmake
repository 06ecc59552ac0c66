wq_add_test(platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp
  LABELS platform core)
wq_add_test(time_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimeTest.cpp
  LABELS platform core link)
wq_add_test(tty_line_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TtyLineTest.cpp
  LABELS platform link serial)
wq_add_test(bulk_allocator_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BulkAllocatorTest.cpp
  LABELS platform core)
wq_add_test(locked_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LockedFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RegularFileTest.cpp
  LABELS platform core)
