add_library(wqfirmwarefixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/FirmwareFixtures.cpp)
target_include_directories(wqfirmwarefixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(wqfirmwarefixtures PUBLIC wqtestsupport)

wq_add_test(firmware_cipher_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlowfishTest.cpp
  LABELS firmware)
wq_add_test(firmware_container_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContainerTest.cpp
  LABELS firmware LIBS wqfirmwarefixtures)
# The shipped defaults and the containers enciphered with their phrases.
target_compile_definitions(firmware_container_tests PRIVATE WQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
wq_add_test(firmware_s19_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/S19ReaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FirmwareImageTextTest.cpp
  LABELS firmware LIBS wqfirmwarefixtures)
wq_add_test(firmware_hex_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HexReaderTest.cpp
  LABELS firmware LIBS wqfirmwarefixtures)
