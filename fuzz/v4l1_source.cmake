# The reader of recorded frame sources of the Video4Linux 1 layer, and a
# device that serves what it read.
if(TARGET vfl)
  zel_add_fuzzer(v4l1_source_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/v4l1_source_fuzz.cpp LIBS vfl)
endif()
