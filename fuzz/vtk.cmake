# The 3-D folder's callback texts and the data block of its render unit.
if(TARGET vok_vtk)
  zel_add_fuzzer(vtk_callback_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vtk_callback_fuzz.cpp LIBS vok_vtk vok)
  zel_add_fuzzer(vtk_render_data_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vtk_render_data_fuzz.cpp LIBS vok_vtk vok)
endif()
