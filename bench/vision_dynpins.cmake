# CImageToPins of the image folder: outputs that show the image's planes
# beside outputs that receive copies.
if(TARGET zel_zelvision AND TARGET zelcore)
  zel_add_benchmark(vision_dynpins SOURCES ${CMAKE_CURRENT_LIST_DIR}/vision_dynpins.cpp
                    LIBS zelcore_objects zelvision_core ${CMAKE_DL_LIBS})
  if(TARGET vision_dynpins)
    target_compile_definitions(vision_dynpins PRIVATE ZEL_VISION_LIBRARY="$<TARGET_FILE:zel_zelvision>")
    add_dependencies(vision_dynpins zel_zelvision)
  endif()
endif()
