# Tests of the dialog module (format language, expressions, dialog units, widgets).
set(_vok_dialog_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/dialog)
zel_add_gtest(vok_dialog_format_test
  SOURCES ${_vok_dialog_dir}/format_test.cpp
  LIBS vok
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/dialog
  DEFINES VOK_DIALOG_TEST_DATA="${_vok_dialog_dir}")
zel_add_gtest(vok_dialog_expr_test
  SOURCES ${_vok_dialog_dir}/expr_test.cpp
  LIBS vok)
