# Image filters of zelvision against OpenCV on the same images and kernels.
# OpenCV is only a speed reference: nothing else links it.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND AND TARGET zelvision_core)
  zel_add_benchmark(filters SOURCES filters.cpp LIBS zelvision_core ${OpenCV_LIBS} INCLUDES ${OpenCV_INCLUDE_DIRS})
elseif(TARGET zelvision_core)
  message(STATUS "bench/filters: OpenCV not found, benchmark not built")
endif()
