# The specification parser of remake units and the unit it makes.
if(TARGET vok_objects)
  zel_add_fuzzer(remake_spec_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remake_spec_fuzz.cpp LIBS vok_objects
                 INCLUDES ${CMAKE_SOURCE_DIR}/platform/libvok/src)
endif()
