# Fuzzer of the code-line language over hostile dialog texts.
if(TARGET zelcore)
  zel_add_fuzzer(zel_codegen_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_codegen_fuzz.cpp LIBS zelcore_objects)
endif()
