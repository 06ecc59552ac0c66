wq_add_test(ng_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TQ_NGSettingsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TQ_NGLogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/NGPetiteOemTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DQ_NGTest.cpp
  LABELS models)

wq_add_test(ng_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NGSimTest.cpp
  LABELS models sim pty
  SERIAL)
# The real-time case is this road's smoke test.
set_tests_properties(NGRealTime.ShortDownloadWithTheRealPauses PROPERTIES LABELS "sim pty smoke")
