find_program(WQ_SREC_CAT srec_cat)
wq_add_test(image_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HexFileHandlerTest.cpp
  LABELS image datafiles)
target_compile_definitions(image_tests PRIVATE WQ_SREC_CAT="${WQ_SREC_CAT}")
