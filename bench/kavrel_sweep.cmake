# Time per dynamics sweep of the layer-wise networks, full and sparse support.
if(TARGET kavrel_model)
  zel_add_benchmark(kavrel_sweep SOURCES ${CMAKE_CURRENT_LIST_DIR}/kavrel_sweep.cpp LIBS kavrel_model)
endif()
