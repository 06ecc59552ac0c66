wq_add_test(core_record_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WQFuncTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Float24Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MmfHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CQUtilityTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UntrustedInputTest.cpp
  LABELS core)
