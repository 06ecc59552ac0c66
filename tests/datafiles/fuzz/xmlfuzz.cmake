# The corpus replay of the XML fuzz targets runs in every test run and keeps
# the harness compiling with the normal compiler; the libFuzzer targets need
# clang and -DFUZZ=ON.
wq_add_test(xml_fuzz_replay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlFuzzReplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/XmlFuzzHarness.cpp
  LABELS fuzz-replay)
target_compile_definitions(xml_fuzz_replay PRIVATE WQ_XML_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus")

if(FUZZ)
  foreach(target dft xml)
    add_executable(fuzz_datafiles_${target}
      ${CMAKE_CURRENT_LIST_DIR}/fuzz_${target}.cpp ${CMAKE_CURRENT_LIST_DIR}/XmlFuzzHarness.cpp)
    target_link_libraries(fuzz_datafiles_${target} PRIVATE wqtestsupport)
    target_compile_options(fuzz_datafiles_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_datafiles_${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
