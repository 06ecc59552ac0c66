wq_add_test(platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp
  LABELS platform core)
