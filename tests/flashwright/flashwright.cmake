add_library(wqflashwrightfixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/FlashwrightImages.cpp)
target_link_libraries(wqflashwrightfixtures PUBLIC wqfirmwarefixtures)

wq_add_test(flashwright_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpgradeRulesTest.cpp
  LABELS flashwright
  LIBS wqflashwright)
wq_add_test(flashwright_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlashwrightDialogTest.cpp
  LABELS flashwright gui
  LIBS wqflashwright wqflashwrightfixtures wqguitest)
target_compile_definitions(flashwright_gui_tests PRIVATE WQ_BIN_DIR="${WQ_BIN_DIR}")
add_dependencies(flashwright_gui_tests flashwright_image_files)
wq_add_test(flashwright_upgrade_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerUpgradeTest.cpp
  LABELS flashwright gui sim pty
  LIBS wqflashwright wqflashwrightfixtures wqguitest)
target_compile_definitions(flashwright_upgrade_tests PRIVATE WQ_BIN_DIR="${WQ_BIN_DIR}")
add_dependencies(flashwright_upgrade_tests flashwright_image_files)
