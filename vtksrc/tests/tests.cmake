# Tests of the render engines; all of them render, so all run on the private Xvfb.
zel_add_gtest(vtk_offscreen_test
  SOURCES tests/offscreen_window_test.cpp tests/vtk_test_util.cpp
  LIBS zelvtk_core
  NEEDS X11)
