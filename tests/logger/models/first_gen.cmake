wq_add_test(first_gen_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TQBlockTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TQLogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TQChannelTest.cpp
  LABELS models)
