# The input FIFO's message reader.
if(TARGET zelcore_objects)
  zel_add_fuzzer(zel_fifo_reader_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_fifo_reader_fuzz.cpp
                 LIBS zelcore_objects)
endif()
