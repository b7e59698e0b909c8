# The learning library's file readers: dataset files and object records, MAT
# export files, the matrix text file and the archive records (serialize2).
if(TARGET mlbase)
  foreach(f dataset mat matrix_text archive)
    zel_add_fuzzer(mlbase_${f}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mlbase_${f}_fuzz.cpp LIBS mlbase)
    if(f STREQUAL "dataset" OR f STREQUAL "archive")
      # Item records make their vectors through the factory plug-ins.
      add_dependencies(${ZEL_FUZZ_TARGET} CDenseVectorFactory CSparseVectorFactory)
    endif()
  endforeach()
endif()
