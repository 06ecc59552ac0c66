# The data set, the text data file and the CSV export. CSV files are read
# back by Python's csv module; the comma-locale cases run under a de_DE
# locale that a fixture compiles into the build tree (no root, no change to
# the system).
find_program(WQ_PYTHON3 python3)
find_program(WQ_LOCALEDEF localedef)
wq_add_test(datafile_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LoggerDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriteTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataFileClockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TqvFileHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CsvFileHandlerTest.cpp
  LABELS datafiles)
target_compile_definitions(datafile_text_tests PRIVATE WQ_PYTHON3="${WQ_PYTHON3}")

set(WQ_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
file(MAKE_DIRECTORY ${WQ_LOCALE_DIR})
add_test(NAME datafiles_de_locale
  COMMAND ${WQ_LOCALEDEF} -i de_DE -f UTF-8 ${WQ_LOCALE_DIR}/de_DE.UTF-8)
set_tests_properties(datafiles_de_locale PROPERTIES FIXTURES_SETUP de_locale LABELS datafiles)
get_property(WQ_TEXT_CASES DIRECTORY PROPERTY TESTS)
list(FILTER WQ_TEXT_CASES INCLUDE REGEX "^(Csv|Tqv)CommaLocale\\.")
set_tests_properties(${WQ_TEXT_CASES} PROPERTIES FIXTURES_REQUIRED de_locale ENVIRONMENT "LOCPATH=${WQ_LOCALE_DIR}")
