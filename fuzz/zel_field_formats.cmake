# Field formats: the definitions walk and the rewriting of new formats for a
# field (interface lines of circuit files feed both).
if(TARGET zelmodel)
  zel_add_fuzzer(zel_field_formats_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_field_formats_fuzz.cpp
    LIBS zelmodel)
endif()
