# Tests of the program interpreter and class-library import.
set(_vok_prog_dir ${CMAKE_CURRENT_SOURCE_DIR}/prog)

# A small class library that the tests import: vtest.so.
zel_add_plugin(vtest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_testlib.cpp)
target_include_directories(vtest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)

# White-box tests (the interpreter's own headers) link the runtime's objects;
# the one that imports vtest.so exports them to it, as the editor exports libvok.
zel_add_gtest(vok_prog_lang_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_lang_test.cpp
  LIBS vok_objects
  INCLUDES ${_vok_prog_dir})

zel_add_gtest(vok_prog_classlib_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_classlib_test.cpp
  LIBS vok_objects ${CMAKE_DL_LIBS}
  INCLUDES ${_vok_prog_dir}
  DEFINES VTEST_DIR="$<TARGET_FILE_DIR:vtest>")
set_target_properties(vok_prog_classlib_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(vok_prog_classlib_test vtest)

zel_add_gtest(vok_prog_unit_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_unit_test.cpp
  LIBS vok ${CMAKE_DL_LIBS}
  DEFINES VTEST_DIR="$<TARGET_FILE_DIR:vtest>")
add_dependencies(vok_prog_unit_test vtest)

zel_add_gtest(vok_prog_callbacks_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_callbacks_test.cpp
  LIBS vok ${CMAKE_DL_LIBS}
  DEFINES VTEST_DIR="$<TARGET_FILE_DIR:vtest>")
add_dependencies(vok_prog_callbacks_test vtest)

find_package(X11 REQUIRED)
zel_add_gtest(vok_prog_x11_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/prog_x11_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/vok_event_pump.cpp
  LIBS vok X11::X11 X11::Xtst
  DEFINES VTEST_DIR="$<TARGET_FILE_DIR:vtest>"
  NEEDS X11)
add_dependencies(vok_prog_x11_test vtest)
# XTest moves the one pointer and keyboard focus of the shared display: no
# other test may run beside it.
set_tests_properties(vok_prog_x11_test PROPERTIES RUN_SERIAL TRUE)
