# Fuzzer of the command-note parser and the runner of its list.
if(TARGET zelcore)
  zel_add_fuzzer(zel_note_commands_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_note_commands_fuzz.cpp
    LIBS zelcore_objects)
endif()
