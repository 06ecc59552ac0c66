wq_add_test(protocol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProtocolTest.cpp
  LABELS link protocol)
wq_add_test(serial_pty_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SerialPtyTest.cpp
  LABELS link serial pty
  SERIAL)
wq_add_test(port_list_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortListTest.cpp
  LABELS link serial)
wq_add_test(link_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkSimTest.cpp
  LABELS link sim pty protocol
  SERIAL)
wq_add_test(link_realtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkRealtimeTest.cpp
  LABELS link realtime sim pty
  SERIAL)
wq_add_test(devsim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevsimTest.cpp
  LABELS link sim pty)
