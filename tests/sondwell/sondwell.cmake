wq_add_test(sondwell_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SelfTestRowsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DiagLabelsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MAPIMailTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReportTextsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HexDumpSplitTest.cpp
  LABELS sondwell
  LIBS wqsondwell)
wq_add_test(sondwell_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiagnosticMainTest.cpp
  LABELS sondwell gui
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_gui_tests sondwell_image_files)
wq_add_test(sondwell_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RunDiagnosticsTest.cpp
  LABELS sondwell gui sim pty
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_run_tests sondwell_image_files)
wq_add_test(sondwell_smoke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SondwellSmokeTest.cpp
  LABELS sondwell gui smoke realtime
  LIBS wqsondwell wqguitest
  SERIAL)
add_dependencies(sondwell_smoke_tests sondwell_image_files devsim)
wq_add_test(update_checker_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp
  LABELS sondwell
  LIBS wqupdatechecker)
wq_add_test(sondwell_update_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateLinksTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp
  LABELS sondwell gui
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_update_link_tests sondwell_image_files)
wq_add_test(sondwell_start_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SondwellStartTest.cpp
  LABELS sondwell gui
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_start_tests sondwell_image_files)
wq_add_test(sondwell_dump_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryDumpTest.cpp
  LABELS sondwell gui sim pty
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_dump_tests sondwell_image_files)
wq_add_test(sondwell_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportDialogsTest.cpp
  LABELS sondwell gui
  LIBS wqsondwell wqguitest)
wq_add_test(sondwell_report_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportsTest.cpp
  LABELS sondwell gui sim pty
  LIBS wqsondwell wqguitest)
add_dependencies(sondwell_report_tests sondwell_image_files)
