wq_add_test(first_gen_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TQBlockTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TQLogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TQChannelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FreeMemoryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ReadingCapacityTest.cpp
  LABELS models)

wq_add_test(first_gen_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FirstGenSimTest.cpp
  LABELS models sim pty
  SERIAL)
# The real-time case is the road's smoke test.
set_tests_properties(FirstGenRealTime.ShortDownloadWithTheRealPauses PROPERTIES LABELS "sim pty smoke")
