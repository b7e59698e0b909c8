# Program compiler of libvok, built from the interpreter's own sources so that
# it needs nothing else of the runtime.
set(_prog ${ZEL_ROOT}/platform/libvok/prog)
zel_add_fuzzer(prog_parser_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prog_parser.cpp
          ${_prog}/prog_lex.cpp ${_prog}/prog_parse.cpp ${_prog}/prog_check.cpp ${_prog}/prog_classlib.cpp
  LIBS ${CMAKE_DL_LIBS} vok
  INCLUDES ${_prog} ${ZEL_ROOT}/platform/libvok/include)

# The import of class-library tables, on tables made from the input.
zel_add_fuzzer(prog_classlib_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prog_classlib_fuzz.cpp
          ${_prog}/prog_lex.cpp ${_prog}/prog_parse.cpp ${_prog}/prog_check.cpp ${_prog}/prog_classlib.cpp
  LIBS ${CMAKE_DL_LIBS} vok
  INCLUDES ${_prog} ${ZEL_ROOT}/platform/libvok/include)
