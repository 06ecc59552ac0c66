wq_add_test(ng_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TQ_NGSettingsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TQ_NGLogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/NGPetiteOemTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DQ_NGTest.cpp
  LABELS models)
