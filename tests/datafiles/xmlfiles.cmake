# The XML layer and the two XML formats. The written files are also checked
# by outside parsers: xmllint (libxml2-utils) and Python's xml.etree.
find_program(WQ_XMLLINT xmllint)
find_program(WQ_PYTHON3 python3)
wq_add_test(xmlfiles_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlCommonTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DftFileHandlerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/XmlCommaLocaleTest.cpp
  LABELS datafiles)
target_compile_definitions(xmlfiles_tests PRIVATE WQ_XMLLINT="${WQ_XMLLINT}" WQ_PYTHON3="${WQ_PYTHON3}")

wq_add_test(xmldata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlFileHandlerTest.cpp
  LABELS datafiles)
target_compile_definitions(xmldata_tests PRIVATE WQ_XMLLINT="${WQ_XMLLINT}" WQ_PYTHON3="${WQ_PYTHON3}"
  WQ_XML_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden/level_two_channels.xtq")

# The comma-locale cases use the de_DE locale that the text files' fixture
# compiles into the build tree.
get_property(WQ_XML_CASES DIRECTORY PROPERTY TESTS)
list(FILTER WQ_XML_CASES INCLUDE REGEX "^XmlCommaLocale\\.")
set_tests_properties(${WQ_XML_CASES} PROPERTIES FIXTURES_REQUIRED de_locale ENVIRONMENT "LOCPATH=${WQ_LOCALE_DIR}")
