wq_add_test(firmware_cipher_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlowfishTest.cpp
  LABELS firmware)
