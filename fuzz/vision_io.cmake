# The image file readers: MTX, GIPL, ERDAS LAN, the ".Z" decoder and TIFF pages.
if(TARGET zelvision_core)
  foreach(f mtx gipl lan lzw tiff)
    zel_add_fuzzer(vision_${f}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vision_${f}_fuzz.cpp LIBS zelvision_core)
  endforeach()
endif()
