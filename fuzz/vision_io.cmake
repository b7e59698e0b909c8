# The image file readers: MTX, GIPL, ERDAS LAN and the ".Z" decoder.
if(TARGET zelvision_core)
  foreach(f mtx gipl lan lzw)
    zel_add_fuzzer(vision_${f}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vision_${f}_fuzz.cpp LIBS zelvision_core)
  endforeach()
endif()
