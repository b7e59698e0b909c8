# The editor's option file and folder files, and the runtime's position records.
if(TARGET zelcore)
  zel_add_fuzzer(zel_options_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_options_fuzz.cpp LIBS zelcore_objects)
  zel_add_fuzzer(zel_folder_file_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zel_folder_file_fuzz.cpp
                 LIBS zelcore_objects)
endif()
if(TARGET vok)
  zel_add_fuzzer(vok_posinfo_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vok_posinfo_fuzz.cpp LIBS vok)
endif()
