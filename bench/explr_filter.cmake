# eye_filter of the eye-model folder against OpenCV's filter2D. OpenCV is only
# a speed reference: nothing else links it.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND AND TARGET vok_explr AND TARGET vok)
  zel_add_benchmark(explr_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/explr_filter.cpp LIBS vok_explr vok ${OpenCV_LIBS}
                    INCLUDES ${OpenCV_INCLUDE_DIRS})
elseif(TARGET vok_explr)
  message(STATUS "bench/explr_filter: OpenCV not found, benchmark not built")
endif()
