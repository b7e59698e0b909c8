# A circuit through the input FIFO against the same circuit loaded from its file.
if(TARGET zelcore_objects)
  zel_add_benchmark(zel_fifo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_fifo.cpp LIBS zelcore_objects)
endif()
