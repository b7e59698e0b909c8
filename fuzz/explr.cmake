# The eye-model folder's text reader of stscan.
if(TARGET vok_explr AND TARGET vok)
  zel_add_fuzzer(explr_stscan_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/explr_stscan_fuzz.cpp LIBS vok_explr vok)
endif()
