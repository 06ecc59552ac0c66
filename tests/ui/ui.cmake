wq_add_test(ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShowErrTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UserPromptsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceTextTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceFailureTest.cpp
  LABELS ui
  LIBS wqguitest)
wq_add_test(ui_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaitDialogTest.cpp
  LABELS ui gui
  LIBS wqguitest)
wq_add_test(ui_screen_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaitDialogScreenTest.cpp
  LABELS ui gui
  LIBS wqguitest
  SERIAL)
