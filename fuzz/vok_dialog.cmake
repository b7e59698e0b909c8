# Fuzzers of the dialog module: format language and expressions.
if(TARGET vok)
  zel_add_fuzzer(vok_dialog_format_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vok_dialog_format_fuzz.cpp
                 LIBS vok_objects INCLUDES ${CMAKE_SOURCE_DIR}/platform/libvok/dialog)
  zel_add_fuzzer(vok_dialog_expr_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vok_dialog_expr_fuzz.cpp LIBS vok)
endif()
