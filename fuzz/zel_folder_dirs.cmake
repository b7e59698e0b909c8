# Fuzzers of the folder directories' synopsis reader and icon-file header reader.
if(TARGET zelcore)
  zel_add_fuzzer(zel_synopsis_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_synopsis_fuzz.cpp LIBS zelcore_objects)
  zel_add_fuzzer(zel_icon_header_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_icon_header_fuzz.cpp
                 LIBS zelcore_objects)
endif()
