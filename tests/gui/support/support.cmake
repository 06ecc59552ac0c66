# Window-test harness: the wx application of a test process and the test
# stand-ins for ui/'s seams. Window tests link it with LIBS wqguitest.
file(GLOB WQ_GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(wqguitest STATIC ${WQ_GUI_TEST_SOURCES})
target_include_directories(wqguitest PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# GLib directly: the harness takes over its message handler. X11 directly:
# smoke tests find a program's window and ask it to close.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WQ_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
find_package(X11 REQUIRED)
target_link_libraries(wqguitest PUBLIC wqui wqtestsupport GTest::gtest PkgConfig::WQ_GLIB X11::X11)
