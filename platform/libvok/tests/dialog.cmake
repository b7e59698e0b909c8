# Tests of the dialog module (format language, expressions, dialog units, widgets).
set(_vok_dialog_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/dialog)
# White-box tests (the module's own headers) link the runtime's objects.
zel_add_gtest(vok_dialog_format_test
  SOURCES ${_vok_dialog_dir}/format_test.cpp
  LIBS vok_objects
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/dialog
  DEFINES VOK_DIALOG_TEST_DATA="${_vok_dialog_dir}")
zel_add_gtest(vok_dialog_expr_test
  SOURCES ${_vok_dialog_dir}/expr_test.cpp
  LIBS vok)
if(VOK_DIALOG_UNITS)
  zel_add_gtest(vok_dialog_unit_test
    SOURCES ${_vok_dialog_dir}/unit_test.cpp
    LIBS vok_objects
    INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/dialog)
endif()
if(VOK_DIALOG_UNITS)
  find_package(X11 REQUIRED)
  zel_add_gtest(vok_dialog_x11_test
    SOURCES ${_vok_dialog_dir}/x11_test.cpp
    LIBS vok_objects X11::X11 X11::Xtst
    INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/dialog
    NEEDS X11 TIMEOUT 60)
endif()
