# The reader of remake units' "%k=v" item texts and the unit it makes.
if(TARGET vok_objects)
  zel_add_fuzzer(remake_items_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remake_items_fuzz.cpp LIBS vok_objects
                 INCLUDES ${CMAKE_SOURCE_DIR}/platform/libvok/src)
endif()
