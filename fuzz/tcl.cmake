# The head parser of Tcl unit scripts and the window-status reader of Tcl
# units, on plain Tcl interpreters.
if(TARGET tcl_prog_aux AND TARGET vok)
  zel_add_fuzzer(tcl_head_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tcl_head_fuzz.cpp LIBS tcl_prog_aux vok)
  zel_add_fuzzer(tcl_window_status_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tcl_window_status_fuzz.cpp
                 LIBS tcl_prog_aux vok)
endif()
