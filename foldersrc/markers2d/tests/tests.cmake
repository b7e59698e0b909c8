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
