# The corpus replay runs in every test run and keeps the harness compiling
# with the normal compiler; the libFuzzer targets need clang and -DFUZZ=ON.
wq_add_test(firmware_fuzz_replay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FirmwareFuzzHarness.cpp
  LABELS fuzz-replay LIBS wqfirmwarefixtures)
target_compile_definitions(firmware_fuzz_replay PRIVATE WQ_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus")

if(FUZZ)
  foreach(target s19 hex container)
    add_executable(fuzz_firmware_${target}
      ${CMAKE_CURRENT_LIST_DIR}/fuzz_${target}.cpp ${CMAKE_CURRENT_LIST_DIR}/FirmwareFuzzHarness.cpp)
    target_link_libraries(fuzz_firmware_${target} PRIVATE wqfirmwarefixtures)
    target_compile_options(fuzz_firmware_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_firmware_${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
