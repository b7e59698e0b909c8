# The 3-D folder's off-screen engine against a plain VTK off-screen pipeline
# rendering the same scene. Runs on a display (an Xvfb started by hand).
if(TARGET zelvtk_core)
  find_package(VTK 9.1 REQUIRED COMPONENTS CommonCore FiltersSources RenderingCore RenderingOpenGL2)
  zel_add_benchmark(vtk_engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vtk_engine.cpp LIBS zelvtk_core)
  if(TARGET vtk_engine)
    vtk_module_autoinit(TARGETS vtk_engine MODULES ${VTK_LIBRARIES})
  endif()
endif()
