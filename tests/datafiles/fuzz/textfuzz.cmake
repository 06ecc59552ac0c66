# The corpus replay of the text data file's fuzz target runs in every test
# run and keeps the harness compiling with the normal compiler; the
# libFuzzer target needs clang and -DFUZZ=ON.
wq_add_test(text_fuzz_replay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFuzzReplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TextFuzzHarness.cpp
  LABELS fuzz-replay)
target_compile_definitions(text_fuzz_replay PRIVATE WQ_TEXT_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus/tqv")

if(FUZZ)
  add_executable(fuzz_textfiles_tqv ${CMAKE_CURRENT_LIST_DIR}/fuzz_tqv.cpp ${CMAKE_CURRENT_LIST_DIR}/TextFuzzHarness.cpp)
  target_link_libraries(fuzz_textfiles_tqv PRIVATE wqtestsupport)
  target_compile_options(fuzz_textfiles_tqv PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_textfiles_tqv PRIVATE -fsanitize=fuzzer)
endif()
