wq_add_test(ng_memory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NGMemoryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LogCompressorTest.cpp
  LABELS models)
