# Rebuilding a container of N icons joined in a chain by N - 1 wires.
if(TARGET zelcore)
  zel_add_benchmark(zel_derive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_derive.cpp LIBS zelcore_objects)
endif()
