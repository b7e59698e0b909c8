# 10,000 data rows as sphere glyphs by the 3-D folder's poly data and glyphs
# in its off-screen engine, against a plain VTK glyph pipeline drawing the
# same picture. Runs on a display (an Xvfb started by hand).
if(TARGET zelvtk_core)
  find_package(VTK 9.1 REQUIRED COMPONENTS CommonCore FiltersCore FiltersSources RenderingCore RenderingOpenGL2)
  zel_add_benchmark(vtk_glyphs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vtk_glyphs.cpp LIBS zelvtk_core)
  if(TARGET vtk_glyphs)
    vtk_module_autoinit(TARGETS vtk_glyphs MODULES ${VTK_LIBRARIES})
  endif()
endif()
