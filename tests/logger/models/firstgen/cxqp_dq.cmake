wq_add_test(cxqp_dq_pieces_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalRingWalkTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RainRecordFormatTest.cpp
  LABELS models)
wq_add_test(cxqp_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CXQPTest.cpp
  LABELS models)
wq_add_test(dq_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DQTest.cpp
  LABELS models)
wq_add_test(cond_rain_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CondRainSimTest.cpp
  LABELS models sim pty
  SERIAL)
wq_add_test(cond_rain_smoke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CondRainSmokeTest.cpp
  LABELS smoke sim pty
  SERIAL)
