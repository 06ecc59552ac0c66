wq_add_test(gui_harness_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuiHarnessTest.cpp
  LABELS gui
  LIBS wqguitest)
