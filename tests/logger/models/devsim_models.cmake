wq_add_test(devsim_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevsimModelsTest.cpp
  LABELS models sim pty
  SERIAL)
add_dependencies(devsim_model_tests devsim)
