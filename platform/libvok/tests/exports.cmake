# The dynamic symbols of libvok.so against the names its public headers export.
zel_add_gtest(vok_exports_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/exports_test.cpp
  DEFINES VOK_LIBRARY="$<TARGET_FILE:vok>" VOK_INCLUDE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/include")
add_dependencies(vok_exports_test vok)
