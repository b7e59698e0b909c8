# Execution overhead of the libvok core per trivial unit.
if(TARGET vok)
  zel_add_benchmark(exec_overhead SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exec_overhead.cpp LIBS vok)
endif()
