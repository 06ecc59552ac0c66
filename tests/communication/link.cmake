wq_add_test(protocol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProtocolTest.cpp
  LABELS link protocol)
