# Tests of the render engines; all of them render, so all run on the private Xvfb.
find_program(ZEL_GM gm)
# The runtime's event pump, shared with its own display tests.
set(ZEL_VOK_PUMP ${CMAKE_SOURCE_DIR}/platform/libvok/tests/vok_event_pump.cpp)
set(ZEL_VOK_PUMP_DIR ${CMAKE_SOURCE_DIR}/platform/libvok/tests)
zel_add_gtest(vtk_offscreen_test
  SOURCES tests/offscreen_window_test.cpp tests/vtk_test_util.cpp
  LIBS zelvtk_core
  NEEDS X11)
zel_add_gtest(vtk_engine_offscreen_test
  SOURCES tests/engine_offscreen_test.cpp tests/vtk_test_util.cpp
  LIBS zelvtk_core vok
  DEFINES ZEL_GM="${ZEL_GM}"
  NEEDS X11)
zel_add_gtest(vtk_engine_onscreen_test
  SOURCES tests/engine_onscreen_test.cpp tests/vtk_test_util.cpp ${ZEL_VOK_PUMP}
  INCLUDES ${ZEL_VOK_PUMP_DIR}
  LIBS zelvtk_core vok X11::Xtst
  NEEDS X11)
zel_add_plugin(vtk_test_callback_lib SOURCES tests/callback_lib.c)
zel_add_gtest(vtk_pick_callback_test
  SOURCES tests/pick_callback_test.cpp
  LIBS zelvtk_core vok ${CMAKE_DL_LIBS}
  DEFINES ZEL_CALLBACK_LIB="$<TARGET_FILE:vtk_test_callback_lib>")
add_dependencies(vtk_pick_callback_test vtk_test_callback_lib)
# A function the program exports is still not called by a callback.
set_target_properties(vtk_pick_callback_test PROPERTIES ENABLE_EXPORTS ON)
zel_add_gtest(vtk_scene_objects_test
  SOURCES tests/scene_objects_test.cpp tests/vtk_test_util.cpp
  LIBS zelvtk_core
  DEFINES ZEL_GM="${ZEL_GM}")
zel_add_gtest(vtk_scene_render_test
  SOURCES tests/scene_render_test.cpp tests/vtk_test_util.cpp
  LIBS zelvtk_core
  DEFINES ZEL_GM="${ZEL_GM}"
  NEEDS X11)
zel_add_gtest(vtk_scene_onscreen_test
  SOURCES tests/scene_onscreen_test.cpp tests/vtk_test_util.cpp ${ZEL_VOK_PUMP}
  INCLUDES ${ZEL_VOK_PUMP_DIR}
  LIBS zelvtk_core vok X11::Xtst
  NEEDS X11)
zel_add_gtest(vtk_units_test
  SOURCES tests/units_test.cpp tests/vtk_test_util.cpp ${ZEL_VOK_PUMP}
  INCLUDES ${ZEL_VOK_PUMP_DIR}
  LIBS vok_vtk vok X11::Xtst
  NEEDS X11 TIMEOUT 180)
if(TARGET zelcore)
  # In the editor: the folder loaded, its icons made, circuits run by the program.
  zel_add_gtest(vtk_folder_test
    SOURCES tests/folder_test.cpp tests/vtk_test_util.cpp ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_test_util.cpp
    LIBS zelcore_objects zelvtk_core ${CMAKE_DL_LIBS}
    INCLUDES ${CMAKE_SOURCE_DIR}/zelsrc/tests ${CMAKE_SOURCE_DIR}/zelsrc ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests
    DEFINES ZEL_VTK_FOLDER="$<TARGET_FILE:zel_vtk>" ZEL_TESTFOLDER="" ZEL_PROGRAM="$<TARGET_FILE:zel>"
    NEEDS X11 TIMEOUT 240)
  add_dependencies(vtk_folder_test zel zel_vtk)
endif()
# The class library vtk: zel_vtk.so imported by the programs of program units.
zel_add_gtest(vtk_prog_test
  SOURCES tests/prog_test.cpp ${ZEL_VOK_PUMP}
  LIBS vok VTK::RenderingAnnotation X11::X11 ${CMAKE_DL_LIBS}
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR} ${ZEL_VOK_PUMP_DIR}
  DEFINES ZEL_VTK_DIR="$<TARGET_FILE_DIR:zel_vtk>"
  NEEDS X11 TIMEOUT 180)
add_dependencies(vtk_prog_test zel_vtk)
set_target_properties(vtk_prog_test PROPERTIES ENABLE_EXPORTS ON)
if(TARGET zelcore)
  zel_add_gtest(vtk_prog_editor_test
    SOURCES tests/prog_editor_test.cpp ${CMAKE_SOURCE_DIR}/zelsrc/tests/zel_test_util.cpp
    LIBS zelcore_objects ${CMAKE_DL_LIBS}
    INCLUDES ${CMAKE_SOURCE_DIR}/zelsrc/tests ${CMAKE_SOURCE_DIR}/zelsrc
    DEFINES ZEL_VTK_FOLDER="$<TARGET_FILE:zel_vtk>" ZEL_TESTFOLDER="" ZEL_PROGRAM="$<TARGET_FILE:zel>"
    NEEDS X11 TIMEOUT 240)
  add_dependencies(vtk_prog_editor_test zel zel_vtk)
endif()
