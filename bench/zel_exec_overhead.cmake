# The editor's executor against the runtime's exec_unit on trivial units.
if(TARGET zelcore)
  zel_add_benchmark(zel_exec_overhead SOURCES ${CMAKE_CURRENT_LIST_DIR}/zel_exec_overhead.cpp LIBS zelcore_objects)
endif()
