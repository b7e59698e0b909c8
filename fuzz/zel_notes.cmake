# Fuzzer of the editor's notes block reader.
if(TARGET zelcore)
  zel_add_fuzzer(zel_notes_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_notes_fuzz.cpp LIBS zelcore_objects)
endif()
