# The editor's circuit file reader (circuit, data and position sections).
if(TARGET zelcore)
  zel_add_fuzzer(zel_circuit_reader_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_circuit_reader_fuzz.cpp
                 LIBS zelcore_objects)
endif()
