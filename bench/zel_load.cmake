# The editor's whole Load of a generated circuit (the zel process).
if(TARGET zelcore AND TARGET zel)
  zel_add_benchmark(zel_load SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_load.cpp LIBS zelcore_objects)
  target_compile_definitions(zel_load PRIVATE ZEL_BINARY="$<TARGET_FILE:zel>")
  add_dependencies(zel_load zel)
endif()
