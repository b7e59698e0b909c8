# The learning library's file readers: dataset files and object records, MAT
# export files and the matrix text file.
if(TARGET mlbase)
  foreach(f dataset mat matrix_text)
    zel_add_fuzzer(mlbase_${f}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mlbase_${f}_fuzz.cpp LIBS mlbase)
    if(f STREQUAL "dataset")
      # Item records make their vectors through the factory plug-ins.
      add_dependencies(${ZEL_FUZZ_TARGET} CDenseVectorFactory CSparseVectorFactory)
    endif()
  endforeach()
endif()
