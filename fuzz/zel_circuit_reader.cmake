# The editor's circuit file reader (circuit, data and position sections).
if(TARGET zelcore)
  zel_add_fuzzer(zel_circuit_reader_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_circuit_reader_fuzz.cpp
                 LIBS zelcore_objects)
endif()
if(TARGET zelcore AND TARGET zel_zelvision)
  target_compile_definitions(${ZEL_FUZZ_TARGET} PRIVATE ZEL_VISION_LIBRARY="$<TARGET_FILE:zel_zelvision>")
  add_dependencies(${ZEL_FUZZ_TARGET} zel_zelvision)
endif()
