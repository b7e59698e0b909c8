# Tests of the graphics units: on the private Xvfb with real XTest events.
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
find_program(ZEL_GS gs)

zel_add_gtest(vok_gunits_x11_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/gunits_x11_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_test_util.cpp
  LIBS vok X11::X11 X11::Xtst PNG::PNG
  DEFINES ZEL_GS="${ZEL_GS}"
  NEEDS X11)
# It moves the pointer on the shared display.
set_tests_properties(vok_gunits_x11_test PROPERTIES RUN_SERIAL TRUE)
