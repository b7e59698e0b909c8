# Generating the C source of a circuit of N icons and N wires.
if(TARGET zelcore)
  zel_add_benchmark(zel_codegen SOURCES ${CMAKE_CURRENT_LIST_DIR}/zel_codegen.cpp LIBS zelcore_objects)
endif()
