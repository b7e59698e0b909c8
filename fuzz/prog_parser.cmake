# Program compiler of libvok.
if(TARGET vok)
  zel_add_fuzzer(prog_parser_fuzzer
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prog_parser.cpp
    LIBS vok
    INCLUDES ${ZEL_ROOT}/platform/libvok/prog)
endif()
