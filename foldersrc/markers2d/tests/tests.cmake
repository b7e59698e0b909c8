# Tests of markers2d. The table tests link the library's objects with the
# runtime; the others import markers2d.so as programs do.
set(_m2d_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)

zel_add_gtest(markers2d_set_test
  SOURCES ${_m2d_tests}/marker_set_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
zel_add_gtest(markers2d_callbacks_test
  SOURCES ${_m2d_tests}/callbacks_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
zel_add_gtest(markers2d_mouse_test
  SOURCES ${_m2d_tests}/marker_set_mouse_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})

zel_add_gtest(markers2d_import_test
  SOURCES ${_m2d_tests}/import_test.cpp
  LIBS vok ${CMAKE_DL_LIBS}
  DEFINES M2D_DIR="$<TARGET_FILE_DIR:markers2d>")
add_dependencies(markers2d_import_test markers2d)

if(TARGET zelcore)
  # In the editor on the private display, with the window and callback units
  # of the small folder library m2dwin.
  find_package(X11 REQUIRED)
  zel_add_plugin(zel_m2dwin SOURCES ${_m2d_tests}/m2d_folder.c LIBS zel_plugin_api)
  zel_add_gtest(markers2d_editor_x11_test
    SOURCES ${_m2d_tests}/editor_x11_test.cpp ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_test_util.cpp
            ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_x11_util.cpp
    LIBS zelcore_objects X11::X11 X11::Xtst Threads::Threads
    INCLUDES ${CMAKE_SOURCE_DIR}/zelsrc/tests ${CMAKE_CURRENT_SOURCE_DIR}
    DEFINES M2D_DIR="$<TARGET_FILE_DIR:markers2d>" M2D_FOLDER="$<TARGET_FILE:zel_m2dwin>"
            ZEL_TESTFOLDER="$<TARGET_FILE:zel_ztest>" ZEL_PROGRAM="$<TARGET_FILE:zel>"
    NEEDS X11 TIMEOUT 180)
  add_dependencies(markers2d_editor_x11_test markers2d zel_m2dwin zel_ztest zel)
  # It moves the pointer and clicks on the shared display.
  set_tests_properties(markers2d_editor_x11_test PROPERTIES RUN_SERIAL TRUE)
endif()

zel_add_gtest(markers2d_kinds_test
  SOURCES ${_m2d_tests}/kinds_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
zel_add_gtest(markers2d_spline_test
  SOURCES ${_m2d_tests}/spline_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
zel_add_gtest(markers2d_polynomial_test
  SOURCES ${_m2d_tests}/polynomial_test.cpp $<TARGET_OBJECTS:markers2d_objects>
  LIBS vok INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})

if(TARGET zelcore)
  zel_add_gtest(markers2d_polynomial_x11_test
    SOURCES ${_m2d_tests}/polynomial_x11_test.cpp ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_test_util.cpp
            ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_x11_util.cpp
    LIBS zelcore_objects X11::X11 X11::Xtst Threads::Threads
    INCLUDES ${CMAKE_SOURCE_DIR}/zelsrc/tests ${CMAKE_CURRENT_SOURCE_DIR}
    DEFINES M2D_DIR="$<TARGET_FILE_DIR:markers2d>" M2D_FOLDER="$<TARGET_FILE:zel_m2dwin>"
            ZEL_TESTFOLDER="$<TARGET_FILE:zel_ztest>" ZEL_PROGRAM="$<TARGET_FILE:zel>"
    NEEDS X11 TIMEOUT 180)
  add_dependencies(markers2d_polynomial_x11_test markers2d zel_m2dwin zel_ztest zel)
  set_tests_properties(markers2d_polynomial_x11_test PROPERTIES RUN_SERIAL TRUE)
endif()
