add_library(wqflashwrightfixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/FlashwrightImages.cpp)
target_link_libraries(wqflashwrightfixtures PUBLIC wqfirmwarefixtures)

wq_add_test(flashwright_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpgradeRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KeptIdentitiesTest.cpp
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
# The longest case of the file starts early, beside the rest of the suite.
set_tests_properties(LoggerUpgradeTest.ScenariosByModelModeBootLoaderAndForm PROPERTIES COST 25)

wq_add_test(flashwright_screen_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlashwrightScreenTest.cpp
  LABELS flashwright gui sim pty
  LIBS wqflashwright wqflashwrightfixtures wqguitest
  SERIAL)
target_compile_definitions(flashwright_screen_tests PRIVATE WQ_BIN_DIR="${WQ_BIN_DIR}")
add_dependencies(flashwright_screen_tests flashwright_image_files)

# The demo's synthetic boot images and upgrade images (scripts/demo).
add_executable(flashwright_demo_images ${CMAKE_CURRENT_LIST_DIR}/MakeDemoImages.cpp)
target_link_libraries(flashwright_demo_images PRIVATE wqflashwrightfixtures)

wq_add_test(flashwright_smoke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlashwrightSmokeTest.cpp
  LABELS flashwright gui smoke realtime
  LIBS wqflashwright wqflashwrightfixtures wqguitest
  SERIAL)
target_compile_definitions(flashwright_smoke_tests PRIVATE WQ_BIN_DIR="${WQ_BIN_DIR}")
add_dependencies(flashwright_smoke_tests flashwright_image_files devsim)

wq_add_test(flashwright_handheld_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HandheldUpgradeTest.cpp
  LABELS flashwright gui sim pty
  LIBS wqflashwright wqflashwrightfixtures wqguitest)
target_compile_definitions(flashwright_handheld_tests PRIVATE WQ_BIN_DIR="${WQ_BIN_DIR}")
add_dependencies(flashwright_handheld_tests flashwright_image_files)
