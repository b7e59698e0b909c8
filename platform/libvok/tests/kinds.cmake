# Tests of the built-in unit kinds (headless).
foreach(t ops data vars virtual array remake)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/kinds_${t}_test.cpp)
    zel_add_gtest(vok_kinds_${t}_test
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/kinds_${t}_test.cpp
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests
      LIBS vok)
  endif()
endforeach()

# Method calls run methods of program units: the vtest library is on the path.
zel_add_gtest(vok_kinds_method_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/kinds_method_test.cpp
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests
  LIBS vok ${CMAKE_DL_LIBS}
  DEFINES VTEST_DIR="$<TARGET_FILE_DIR:vtest>")
