# Exchange of unit contents, corresponding pins, deferred redraws, method paths.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_swap_test.cpp)
  zel_add_gtest(vok_core_swap_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/core_swap_test.cpp
    INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/dialog
    LIBS vok_objects)
endif()
