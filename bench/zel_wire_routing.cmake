# Re-routing of the wires of N wired icons, as Alt-, and move-with-wires do it.
if(TARGET zelcore_objects)
  zel_add_benchmark(zel_wire_routing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_wire_routing.cpp LIBS zelcore_objects)
endif()
