# Tests of the window layer. The recording back end needs no display; the
# others run on the private Xvfb with real events from XTest.
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
find_program(ZEL_GS gs)

zel_add_gtest(vok_window_record_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_record_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_test_util.cpp
  LIBS vok PNG::PNG
  DEFINES ZEL_GS="${ZEL_GS}")

zel_add_gtest(vok_window_x11_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_x11_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_test_util.cpp
  LIBS vok X11::X11 X11::Xtst PNG::PNG
  DEFINES ZEL_GS="${ZEL_GS}"
  NEEDS X11)
