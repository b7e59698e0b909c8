# Group copy of N selected icons joined in a chain by N - 1 wires.
if(TARGET zelcore)
  zel_add_benchmark(zel_group_copy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_group_copy.cpp LIBS zelcore_objects)
endif()
