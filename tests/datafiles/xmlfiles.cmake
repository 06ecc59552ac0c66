# The XML layer and the two XML formats. The written files are also checked
# by outside parsers: xmllint (libxml2-utils) and Python's xml.etree.
find_program(WQ_XMLLINT xmllint)
find_program(WQ_PYTHON3 python3)
wq_add_test(xmlfiles_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlCommonTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DftFileHandlerTest.cpp
  LABELS datafiles)
target_compile_definitions(xmlfiles_tests PRIVATE WQ_XMLLINT="${WQ_XMLLINT}" WQ_PYTHON3="${WQ_PYTHON3}")

wq_add_test(xmldata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlFileHandlerTest.cpp
  LABELS datafiles)
target_compile_definitions(xmldata_tests PRIVATE WQ_XMLLINT="${WQ_XMLLINT}" WQ_PYTHON3="${WQ_PYTHON3}"
  WQ_XML_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden/level_two_channels.xtq")
