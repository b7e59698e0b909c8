# Loading a circuit file into the editor: N icons and N wires.
if(TARGET zelcore)
  zel_add_benchmark(zel_load SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_load.cpp LIBS zelcore_objects)
endif()
