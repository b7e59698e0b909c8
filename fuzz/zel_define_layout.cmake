# User dialog formats of circuit files: their layout texts and the parse of
# edited layouts back into formats.
if(TARGET zelmodel)
  zel_add_fuzzer(zel_define_layout_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_define_layout_fuzz.cpp
    LIBS zelmodel)
endif()
