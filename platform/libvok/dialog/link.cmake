# Link needs of the dialog module: Xlib for the widget back end.
find_package(X11 REQUIRED)
target_link_libraries(vok_objects PUBLIC X11::X11)
# The dialog units stand on the core (src/); without it only the format
# language and the expressions are built.
file(GLOB _vok_core_sources ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
if(NOT _vok_core_sources)
  get_target_property(_vok_srcs vok_objects SOURCES)
  list(FILTER _vok_srcs EXCLUDE REGEX "/dialog/(core_glue|dialog_unit|editor|model|script|x11)\\.cpp$")
  set_property(TARGET vok_objects PROPERTY SOURCES ${_vok_srcs})
  set(VOK_DIALOG_UNITS OFF)
else()
  set(VOK_DIALOG_UNITS ON)
endif()
