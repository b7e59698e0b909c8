# Readers of the markers2d text records: the marker base, the marker set and
# the polynomial.
if(TARGET markers2d_objects)
  zel_add_fuzzer(markers2d_base_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markers2d_base_fuzz.cpp
    $<TARGET_OBJECTS:markers2d_objects> LIBS vok INCLUDES ${CMAKE_SOURCE_DIR}/foldersrc/markers2d)
  zel_add_fuzzer(markers2d_set_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markers2d_set_fuzz.cpp
    $<TARGET_OBJECTS:markers2d_objects> LIBS vok INCLUDES ${CMAKE_SOURCE_DIR}/foldersrc/markers2d)
  zel_add_fuzzer(markers2d_poly_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markers2d_poly_fuzz.cpp
    $<TARGET_OBJECTS:markers2d_objects> LIBS vok INCLUDES ${CMAKE_SOURCE_DIR}/foldersrc/markers2d)
endif()
