# The webcam grabber's conversion of planar YUV 4:2:0 frames (layout 0)
# against OpenCV's I420 conversion. OpenCV is only a speed reference.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND AND TARGET zelvision_core)
  zel_add_benchmark(usb_convert SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_convert.cpp
                    LIBS zelvision_core ${OpenCV_LIBS} INCLUDES ${OpenCV_INCLUDE_DIRS})
elseif(TARGET zelvision_core)
  message(STATUS "bench/usb_convert: OpenCV not found, benchmark not built")
endif()
